#!/usr/bin/env bash
# Runs a screenshot program on a private Xvfb with a desktop-like grey root.
# usage: [COMPOSITED=1] tests/screenshot-xvfb.sh WIDTHxHEIGHT PROGRAM [ARGUMENTS...]
set -euo pipefail
screen="$1"
shift

runtime="$(mktemp -d)"
chmod 700 "$runtime"
# Xvfb picks a free display and writes its number to fd 3.
exec 3<> "$runtime/display"
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$runtime/display" ] && break
  sleep 0.1
done
display=":$(head -n1 "$runtime/display")"

DISPLAY="$display" xsetroot -solid '#5b6770' 2>/dev/null || true
# With COMPOSITED=1 a compositing manager runs, as on most desktops.
if [ "${COMPOSITED:-0}" = 1 ]; then
  DISPLAY="$display" xcompmgr &
  compositor_pid=$!
  trap 'kill "$compositor_pid" 2>/dev/null || true; cleanup' EXIT
  # It is compositing once its own (unmapped) window named "xcompmgr" exists.
  for _ in $(seq 200); do
    DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"xcompmgr"' && break
    sleep 0.05
  done
fi
DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb "$@"
