#!/usr/bin/env bash
# Builds the suites whose code runs threads (platform, collection, startpage)
# with ThreadSanitizer into build-tsan/ and runs them under a private Xvfb.
# Not part of scripts/test.sh: the instrumented build and run take several
# times the plain suites' time. QM_JOBS sets the compile jobs; arguments pass
# to ctest (e.g. -R Bookmarks).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="$top/build-tsan"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" \
  "${launcher[@]}"
helpers=(qm_crash qm_single_instance qm_memory_writer reduce_motion_reader)
cmake --build "$build" -j"${QM_JOBS:-$(nproc)}" --target test_platform test_collection test_startpage "${helpers[@]}"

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

# A race report fails the test that made it (exitcode); the suppressions
# cover only libraries built without the sanitizer, whose own locking it
# cannot see.
export DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1 suppressions=$top/scripts/tsan.supp ${TSAN_OPTIONS:-}"
cd "$build"
ctest --output-on-failure -j"${QM_TEST_JOBS:-4}" -L '^(platform|collection|startpage)$' "$@"
