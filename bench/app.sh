#!/usr/bin/env bash
# Runs the real program under a private Xvfb with a tray (trayer) and prints
# tray_ready_ms, index_ready_ms (100000 Chrome bookmarks), rss_mb,
# shortcut_to_paint_ms and idle_cpu_percent (60 s, 10000 bookmarks), each as
# p50/p99/max, with the machine's load before and after.
# usage: bench/app.sh [BUILD_FOLDER] [extra qm-bench app options, e.g. --runs 9]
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
xwininfo -name panel >/dev/null || { echo "trayer did not start" >&2; exit 1; }

python3 "$top/bench/gen_chrome_bookmarks.py" 100000 1 >"$scratch/large.json"
python3 "$top/bench/gen_chrome_bookmarks.py" 10000 2 >"$scratch/small.json"

echo "load before: $(uptime)"
"$build/bench/qm-bench" app --program "$build/quillmote" \
  --large "$scratch/large.json" --small "$scratch/small.json" "$@"
echo "load after: $(uptime)"
