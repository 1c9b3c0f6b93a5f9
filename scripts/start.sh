#!/usr/bin/env bash
# Installs what is missing, builds Quillmote and starts it on this desktop.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
exec "$top/build/quillmote" "$@"
