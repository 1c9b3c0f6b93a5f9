#!/usr/bin/env bash
# Screenshots of the custom bookmarks editor at normal and double scale, taken
# from a private Xvfb: look at them after changing the editor.
# usage: tests/screenshot-editor.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"
"$top/tests/screenshot-xvfb.sh" 2560x1600 "$build/tests/editor_screenshot" "$out"
QT_SCALE_FACTOR=2 "$top/tests/screenshot-xvfb.sh" 2560x1600 "$build/tests/editor_screenshot" "$out"
