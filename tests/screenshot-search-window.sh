#!/usr/bin/env bash
# Screenshots of the search window in Browser and Memory mode, taken from a
# private Xvfb: look at them after changing the window or its rows.
# usage: tests/screenshot-search-window.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
"$top/tests/screenshot-xvfb.sh" 2560x1600 "$build/tests/jump_window_screenshot" "$out"
# The same at twice the scale.
mkdir -p "$out/2x"
QT_SCALE_FACTOR=2 "$top/tests/screenshot-xvfb.sh" 2560x1600 "$build/tests/jump_window_screenshot" "$out/2x"
# Where windows are composited (the window's shadow).
mkdir -p "$out/composited"
COMPOSITED=1 "$top/tests/screenshot-xvfb.sh" 2560x1600 "$build/tests/jump_window_screenshot" "$out/composited"
