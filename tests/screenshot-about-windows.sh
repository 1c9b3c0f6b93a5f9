#!/usr/bin/env bash
# Screenshots of the FAQ and About windows at 1x and 2x, taken from a private
# Xvfb; the About window 4 s after it was shown.
# usage: tests/screenshot-about-windows.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
for scale in 1 2; do
  QT_SCALE_FACTOR="$scale" "$top/tests/screenshot-xvfb.sh" 2000x1400 \
    "$build/tests/about_windows_screenshot" "$out" "${scale}x"
done
