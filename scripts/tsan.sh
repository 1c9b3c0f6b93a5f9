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

# shellcheck source=scripts/test-display.sh
. "$top/scripts/test-display.sh"

# A race report fails the test that made it (exitcode); the suppressions
# (tsan.supp) cover only libraries built without the sanitizer, whose own
# locking it cannot see. A program that faults ends by its signal, as without
# the sanitizer (handle_segv=0): the crash report tests start such programs.
# Programs are started from worker threads (QProcess forks, then execs at
# once): the child must not be stopped for the threads its parent has.
# QProcess's clone shares the parent's memory until the exec, so the
# sanitizer's after-fork code runs in the parent: the thread that started the
# program has its locks and its own accesses unwatched from then on. Tests
# start their helper programs with posix_spawn (tests/support/ChildProcess.h);
# the program's own use (the Hook importer's script runner) still blinds its
# worker thread.
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 die_after_fork=0 second_deadlock_stack=1 handle_segv=0 suppressions=$top/scripts/tsan.supp ${TSAN_OPTIONS:-}"
cd "$build"
# Left out: tests of what the sanitizer's own runtime replaces. Its
# allocator dies when an address-space limit refuses memory (operator new
# cannot throw), where the test wants std::bad_alloc turned into ENOMEM; and
# it does not keep its heap in the C library's arenas, so malloc_trim has no
# pages to hand back and the C library's heap bounds (HeapReserve) do not
# reach it.
skip='^(Files\.MemoryThatCannotBeHadGivesNoBytes|FreedMemory\..*|HeapReserve\..*)$'
ctest --output-on-failure -j"${QM_TEST_JOBS:-4}" -L '^(platform|collection|startpage)$' \
  -E "$skip" "$@"
