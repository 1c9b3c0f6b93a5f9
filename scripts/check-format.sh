#!/usr/bin/env bash
# Checks that the project's own C++ files (src, tests, bench, fuzz) follow
# .clang-format. Names each file that does not and fails; `clang-format -i
# FILE` puts it right. A test of scripts/test.sh runs it.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
command -v clang-format >/dev/null || {
  echo "clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
}
mapfile -d '' files < <(find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
((${#files[@]})) || { echo "no C++ files found under $top" >&2; exit 2; }
# clang-format reports each finding as "FILE:LINE:COL: error: ..."; the
# file names are kept. Any other failure (a style it cannot read) is shown.
status=0
report="$(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 16 clang-format --dry-run -Werror 2>&1)" || status=$?
off="$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)"
if [[ -n "$off" ]]; then
  echo "Off the format of .clang-format (fix with clang-format -i):"
  echo "$off"
  exit 1
fi
if ((status)); then
  echo "$report" >&2
  exit "$status"
fi
echo "${#files[@]} files follow .clang-format"
