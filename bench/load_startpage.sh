#!/usr/bin/env bash
# Load on the start page server: serves an index of N marks on loopback with
# qm-bench and runs wrk against it for a bounded time at each connection
# count, printing requests_per_s and the latency median, p99 and max. When
# nginx is installed, the same page is served by nginx (one worker) as a
# static file in the same run and the ratio is printed.
#   --slow N     also: N clients send their requests a byte at a time while
#                new clients fetch the page; their time to the page
#   --flood      also: one client sends endless headers, a huge body and
#                thousands of connections; how much the server grew
#   --checks     also: 100 pipelined GETs on one connection, and a request
#                with a 2725-part Range header
#   bench/load_startpage.sh [--marks N] [--seconds S] [--connections "16 256"]
#                           [--threads T] [--slow N] [--flood] [--checks]
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bench="${QM_BENCH:-$top/build/bench/qm-bench}"
clients="$top/bench/startpage_clients.py"
marks=10000 seconds=10 connections="16 256" threads=2 slow=0 flood=0 checks=0
while [ $# -gt 0 ]; do
  case "$1" in
    --marks) marks="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --connections) connections="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --slow) slow="$2"; shift 2 ;;
    --flood) flood=1; shift ;;
    --checks) checks=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
command -v wrk >/dev/null || { echo "wrk is missing (Debian package wrk)" >&2; exit 2; }
[ -x "$bench" ] || { echo "build qm-bench first ($bench)" >&2; exit 2; }

work="$(mktemp -d)"
chmod 700 "$work"
# nginx's worker runs as an unprivileged user: its page lies in a folder
# that user can read.
www="$(mktemp -d)"
chmod 755 "$www"
server_pid="" nginx_pid=""
cleanup() {
  for pid in $server_pid $nginx_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work" "$www"
}
trap cleanup EXIT

# A port that the OS just handed out on loopback.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'; }
port="$(free_port)"

HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" \
  QT_QPA_PLATFORM=offscreen \
  "$bench" startpage --marks "$marks" --serve "$port" --seconds 3600 \
  >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1200); do
  grep -q '^listening' "$work/server.log" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done
grep -q '^listening' "$work/server.log" || { echo "server did not start" >&2; exit 1; }
python3 "$clients" fetch "$port" "$work/index.html"

nginx_port=""
if command -v nginx >/dev/null || [ -x /usr/sbin/nginx ]; then
  nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
  nginx_port="$(free_port)"
  mkdir -p "$work/nginx"
  install -m 644 "$work/index.html" "$www/index.html"
  cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $www;
    location / { try_files /index.html =404; default_type "text/html; charset=UTF-8"; }
  }
}
EOF
  "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/stderr.log" &
  nginx_pid=$!
  for _ in $(seq 100); do
    python3 "$clients" fetch "$nginx_port" "$work/nginx.html" 2>/dev/null && break
    sleep 0.1
  done
fi

# wrk's summary as figures: requests per second and the latency percentiles.
load() {
  local target_port="$1" c="$2" prefix="$3"
  wrk -t"$threads" -c"$c" -d"${seconds}s" --latency "http://127.0.0.1:$target_port/" >"$work/wrk.log"
  awk -v prefix="$prefix" '
    function ms(v) {
      if (v ~ /us$/) return substr(v, 1, length(v) - 2) / 1000
      if (v ~ /ms$/) return substr(v, 1, length(v) - 2) + 0
      if (v ~ /s$/) return substr(v, 1, length(v) - 1) * 1000
      return v
    }
    /Requests\/sec:/ { rps = $2 }
    $1 == "Latency" && !max { max = ms($4) }
    $1 == "50%" { p50 = ms($2) }
    $1 == "99%" { p99 = ms($2) }
    /Non-2xx|Socket errors/ { print "# " prefix ": " $0 }
    END {
      printf "%srequests_per_s %.3f req/s\n%sp50_ms %.3f ms\n%sp99_ms %.3f ms\n%smax_ms %.3f ms\n",
        prefix, rps, prefix, p50, prefix, p99, prefix, max
    }' "$work/wrk.log"
}

echo "marks $marks marks"
echo "page_bytes $(wc -c <"$work/index.html") bytes"
echo "load $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
for c in $connections; do
  echo "connections $c connections"
  load "$port" "$c" "" | tee "$work/ours.txt"
  if [ -n "$nginx_port" ]; then
    load "$nginx_port" "$c" "nginx_" | tee "$work/nginx.txt"
    awk 'FNR == 1 { file++ } $1 ~ /requests_per_s$/ { r[file] = $2 }
         END { if (r[2] > 0) printf "ratio_to_nginx %.3f ratio\n", r[1] / r[2] }' \
      "$work/ours.txt" "$work/nginx.txt"
  fi
done
if [ "$slow" -gt 0 ]; then python3 "$clients" slow "$port" "$slow" 200; fi
if [ "$checks" = 1 ]; then python3 "$clients" checks "$port"; fi
if [ "$flood" = 1 ]; then python3 "$clients" flood "$port" "$server_pid"; fi
