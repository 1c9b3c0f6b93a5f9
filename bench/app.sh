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

# shellcheck source=bench/tray_session.sh
. "$top/bench/tray_session.sh"
cleanup() {
  stop_tray_session
  rm -rf "$scratch"
}
trap cleanup EXIT
start_tray_session

python3 "$top/bench/gen_chrome_bookmarks.py" 100000 1 >"$scratch/large.json"
python3 "$top/bench/gen_chrome_bookmarks.py" 10000 2 >"$scratch/small.json"

echo "load before: $(uptime)"
"$build/bench/qm-bench" app --program "$build/quillmote" \
  --large "$scratch/large.json" --small "$scratch/small.json" "$@"
echo "load after: $(uptime)"
