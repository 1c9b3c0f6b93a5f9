#!/usr/bin/env bash
# Configures and builds Quillmote, its tests and benchmarks into build/.
# QM_JOBS sets the number of parallel compile jobs (default: one per core);
# ccache is used when it is installed.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
cmake --build "$top/build" -j"${QM_JOBS:-$(nproc)}"
