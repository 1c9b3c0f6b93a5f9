#!/usr/bin/env bash
# Runs the real program under a private Xvfb with a tray while 1200 slow
# start page clients (half on 127.0.0.1, half on ::1, a header line every
# 2 s each) hold on for 120 s; prints whether it lived, the time from
# `quillmote --browser` to its window (window_ms), from a copy to its record
# in the clipboard memory (clipboard_ms), each as p50/p99/max, and the time
# until the page is served again after they left (page_again_ms).
# usage: bench/flood.sh [BUILD_FOLDER] [--clients N] [--seconds S] [--interval I]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build}"
shift || true
scratch="$(mktemp -d)"
chmod 700 "$scratch"

exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
tray=""
cleanup() {
  [ -n "$tray" ] && kill "$tray" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$scratch/display")"
trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
  --transparent false >/dev/null 2>&1 &
tray=$!
for _ in $(seq 200); do xwininfo -name panel >/dev/null 2>&1 && break; sleep 0.05; done

echo "load before: $(uptime)"
python3 "$top/bench/flood_bench.py" --program "$build/quillmote" "$@"
echo "load after: $(uptime)"
