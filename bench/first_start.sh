#!/usr/bin/env bash
# The first start as a new user makes it: on fresh clones of this checkout's
# HEAD, without ccache, on a private Xvfb with a tray (trayer), alternately
#   build_program_s   configure and build the program's own target by hand;
#   start_to_tray_s   `bash scripts/start.sh` from its start to the icon docked
#                     in the tray;
#   build_end_to_tray_s  the program linked (its file written) to the icon docked.
# Each figure as p50/p99/max over the runs, with the machine's load.
# usage: bench/first_start.sh [RUNS]   (QM_JOBS: compile jobs, default 4)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-1}"
jobs="${QM_JOBS:-4}"
export CCACHE_DISABLE=1 QM_JOBS="$jobs"
scratch="$(mktemp -d)"
chmod 700 "$scratch"
# shellcheck source=bench/tray_session.sh
. "$top/bench/tray_session.sh"
program=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null
  stop_tray_session
  rm -rf "$scratch"
}
trap cleanup EXIT

start_tray_session
panel_width() { xwininfo -name panel 2>/dev/null | awk '/Width:/ { print $2 }'; }
empty_width="$(panel_width)"
[ -n "$empty_width" ] || { echo "trayer did not start" >&2; exit 1; }

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f\n", b - a }'; }
clone() { rm -rf "$scratch/clone" && git clone -q "$top" "$scratch/clone"; }

build_program() {
  clone
  local started
  started="$(now)"
  (cd "$scratch/clone" &&
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build build -j"$jobs" --target quillmote >/dev/null)
  seconds "$started" "$(now)" >>"$scratch/build_program_s"
}

start_to_tray() {
  clone
  local home="$scratch/home" started linked docked
  rm -rf "$home" && mkdir -m 700 -p "$home/runtime"
  started="$(now)"
  HOME="$home" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
    bash "$scratch/clone/scripts/start.sh" >"$scratch/start.log" 2>&1 &
  local script=$!
  while :; do
    if [ "$(panel_width)" != "$empty_width" ]; then docked="$(now)"; break; fi
    if ! kill -0 "$script" 2>/dev/null && ! grep -q 'process [0-9]' "$scratch/start.log"; then
      echo "the start command failed:" >&2
      cat "$scratch/start.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  linked="$(stat -c %.9Y "$scratch/clone/build/quillmote")"
  wait "$script"
  program="$(grep -o 'process [0-9]*' "$scratch/start.log" | cut -d' ' -f2)"
  kill "$program"
  while kill -0 "$program" 2>/dev/null; do sleep 0.05; done
  program=""
  seconds "$started" "$docked" >>"$scratch/start_to_tray_s"
  seconds "$linked" "$docked" >>"$scratch/build_end_to_tray_s"
  # Let the tray take the icon away before the next run.
  for _ in $(seq 100); do [ "$(panel_width)" = "$empty_width" ] && break; sleep 0.05; done
}

figures() {
  sort -n "$scratch/$1" | awk -v name="$1" '{ v[NR] = $1 }
    END { p50 = v[int((NR + 1) / 2)]; p99 = v[int(NR * 0.99 + 0.999)]
          printf "%s p50 %.1f p99 %.1f max %.1f (%d runs)\n", name, p50, p99, v[NR], NR }'
}

echo "load before: $(uptime)"
echo "jobs: $jobs, ccache disabled, HEAD $(git -C "$top" rev-parse --short HEAD)"
for ((run = 0; run < runs; run++)); do
  build_program
  start_to_tray
done
figures build_program_s
figures start_to_tray_s
figures build_end_to_tray_s
echo "load after: $(uptime)"
