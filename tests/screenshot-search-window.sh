#!/usr/bin/env bash
# Screenshots of the search window in Browser and Memory mode, taken from a
# private Xvfb: look at them after changing the window or its rows.
# usage: tests/screenshot-search-window.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"

runtime="$(mktemp -d)"
chmod 700 "$runtime"
# Xvfb picks a free display and writes its number to fd 3.
exec 3<> "$runtime/display"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$runtime/display" ] && break
  sleep 0.1
done
display=":$(head -n1 "$runtime/display")"

# A desktop-like grey behind the window.
DISPLAY="$display" xsetroot -solid '#5b6770' 2>/dev/null || true
DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
  "$build/tests/jump_window_screenshot" "$out"
# The same at twice the scale.
mkdir -p "$out/2x"
DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 \
  "$build/tests/jump_window_screenshot" "$out/2x"
