#!/usr/bin/env bash
# Screenshots of the preferences window at 1x and 2x scale (also right to left
# and with an access alert open), taken from a private Xvfb: look at them
# after changing the window.
# usage: tests/screenshot-prefs-window.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
for scale in 1 2; do
  QT_SCALE_FACTOR=$scale "$top/tests/screenshot-xvfb.sh" 2400x1600 \
    "$build/tests/prefs_window_screenshot" "$out" "prefs-${scale}x"
done
