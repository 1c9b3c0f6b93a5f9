#!/usr/bin/env bash
# Configures and builds Quillmote into build/ (or QM_BUILD_DIR): every target
# (the program, its tests and benchmarks), or only the targets named as
# arguments.
# QM_JOBS sets the number of parallel compile jobs (default: one per core);
# ccache is used when it is installed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${QM_BUILD_DIR:-$top/build}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" -j"${QM_JOBS:-$(nproc)}" "${targets[@]}"
