#!/usr/bin/env bash
# Screenshots of the preferences window, at 1x and 2x scale, taken from a
# private Xvfb: look at them after changing the window.
# usage: tests/screenshot-prefs-window.sh [BUILD_FOLDER] [OUTPUT_FOLDER]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
out="${2:-$build/screenshots}"
mkdir -p "$out"

runtime="$(mktemp -d)"
chmod 700 "$runtime"
# Xvfb picks a free display and writes its number to fd 3.
exec 3<> "$runtime/display"
Xvfb -displayfd 3 -screen 0 2400x1600x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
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
for scale in 1 2; do
  DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
    "$build/tests/prefs_window_screenshot" "$out" "prefs-${scale}x"
done
