#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite. Tests that need
# a real X server run against a private Xvfb started here and stopped after.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"

# shellcheck source=scripts/test-display.sh
. "$top/scripts/test-display.sh"

cd "$top/build"
ctest --output-on-failure -j"$(nproc)" "$@"
