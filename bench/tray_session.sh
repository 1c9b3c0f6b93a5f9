# Sourced by the benches that watch the real program: a private Xvfb (its
# display number read back through -displayfd) with a tray (trayer). The
# caller makes $scratch, a private folder, and calls stop_tray_session when
# it ends; start_tray_session sets DISPLAY, xvfb and tray.
xvfb="" tray=""

start_tray_session() {
  exec 3>"$scratch/display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset >"$scratch/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$scratch/display")"
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --transparent false >/dev/null 2>&1 &
  tray=$!
  for _ in $(seq 200); do xwininfo -name panel >/dev/null 2>&1 && break; sleep 0.05; done
  xwininfo -name panel >/dev/null 2>&1 || { echo "trayer did not start" >&2; return 1; }
}

stop_tray_session() {
  if [ -n "$tray" ]; then kill "$tray" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}
