# Sourced by the scripts that run test suites: a private Xvfb for the tests
# that need a real X server, and a private runtime folder, both removed when
# the script ends. Exports DISPLAY, XDG_RUNTIME_DIR and QT_QPA_PLATFORM.
runtime="$(mktemp -d)"
chmod 700 "$runtime"
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
for _ in $(seq 100); do
  xdpyinfo -display "$display" >/dev/null 2>&1 && break
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.1
done
export DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen
