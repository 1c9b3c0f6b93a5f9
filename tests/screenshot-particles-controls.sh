#!/usr/bin/env bash
# Screenshots of the particle stream and of the small controls (link label,
# spinner, colour view) at 1x and 2x, taken from a private Xvfb.
# usage: tests/screenshot-particles-controls.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
for scale in 1 2; do
  QT_SCALE_FACTOR="$scale" "$top/tests/screenshot-xvfb.sh" 1600x1000 \
    "$build/tests/particles_controls_screenshot" "$out" "${scale}x"
done
