#!/usr/bin/env bash
# Load on the start page server: serves an index of N marks on loopback with
# qm-bench and runs wrk against it for a bounded time. Prints requests_per_s
# and p99_ms.
#   bench/load_startpage.sh [--marks N] [--seconds S] [--connections C] [--threads T]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bench="${QM_BENCH:-$top/build/bench/qm-bench}"
marks=10000 seconds=10 connections=16 threads=2
while [ $# -gt 0 ]; do
  case "$1" in
    --marks) marks="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --connections) connections="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "wrk is missing (Debian package wrk)" >&2; exit 2; }
[ -x "$bench" ] || { echo "build qm-bench first ($bench)" >&2; exit 2; }

work="$(mktemp -d)"
chmod 700 "$work"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A port that the OS just handed out on loopback.
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')"

HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" \
  QT_QPA_PLATFORM=offscreen \
  "$bench" startpage --marks "$marks" --serve "$port" --seconds "$((seconds + 30))" \
  >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
  grep -q '^listening' "$work/server.log" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done
grep -q '^listening' "$work/server.log" || { echo "server did not start" >&2; exit 1; }

wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "http://127.0.0.1:$port/" >"$work/wrk.log"
awk -v marks="$marks" -v connections="$connections" '
  function ms(v) {
    if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
    if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
    if (v ~ /s$/) return substr(v, 1, length(v) - 1) * 1000
    return v
  }
  /Requests\/sec:/ { rps = $2 }
  $1 == "50%" { p50 = ms($2) }
  $1 == "99%" { p99 = ms($2) }
  /Non-2xx|Socket errors/ { print "# " $0 }
  END {
    printf "marks %d marks\nconnections %d connections\n", marks, connections
    printf "requests_per_s %.3f req/s\np50_ms %.3f ms\np99_ms %.3f ms\n", rps, p50, p99
  }' "$work/wrk.log"
