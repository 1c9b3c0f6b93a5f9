#!/usr/bin/env bash
# Runs a command against a private Xvfb (grey desktop, xcb platform, private
# runtime folder) and stops the server after.
# usage: tests/run-on-private-xvfb.sh COMMAND [ARGS...]
set -euo pipefail
runtime="$(mktemp -d)"
chmod 700 "$runtime"
# Xvfb picks a free display and writes its number to fd 3.
exec 3<> "$runtime/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$runtime/display" ] && break
  sleep 0.1
done
display=":$(head -n1 "$runtime/display")"

# A desktop-like grey behind the windows.
DISPLAY="$display" xsetroot -solid '#5b6770' 2>/dev/null || true
DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb "$@"
