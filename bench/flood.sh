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

# shellcheck source=bench/tray_session.sh
. "$top/bench/tray_session.sh"
cleanup() {
  stop_tray_session
  rm -rf "$scratch"
}
trap cleanup EXIT
start_tray_session

echo "load before: $(uptime)"
python3 "$top/bench/flood_bench.py" --program "$build/quillmote" "$@"
echo "load after: $(uptime)"
