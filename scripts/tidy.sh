#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy at the root) over the project's own sources as
# build/ compiles them (QM_BUILD_DIR names another build folder; configure it
# first, e.g. with scripts/build.sh). Arguments narrow it to files or folders
# (default: src tests bench, and fuzz when the build folder compiles it).
# Prints each finding once, headers included, and fails when there is any.
# QM_JOBS sets the parallel runs (default: one per core). Not part of
# scripts/test.sh: over the whole tree it takes several minutes per core.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${QM_BUILD_DIR:-$top/build}"
[[ -f "$build/compile_commands.json" ]] || {
  echo "no $build/compile_commands.json: configure the build first (scripts/build.sh)" >&2
  exit 2
}
command -v clang-tidy >/dev/null || {
  echo "clang-tidy is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
}
paths=("$@")
((${#paths[@]})) || paths=(src tests bench fuzz)
# The compiled files of the compile database that lie under the paths given;
# moc, uic and rcc outputs live in the build folder and are left out.
mapfile -t files < <(python3 - "$top" "$build/compile_commands.json" "${paths[@]}" <<'PY'
import json, os, sys
top, database, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
roots = [os.path.realpath(os.path.join(top, p)) for p in paths]
seen = set()
for entry in json.load(open(database)):
    f = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if f in seen or not any(f == r or f.startswith(r + os.sep) for r in roots):
        continue
    seen.add(f)
    print(f)
PY
)
((${#files[@]})) || { echo "no compiled file under: ${paths[*]}" >&2; exit 2; }
echo "clang-tidy on ${#files[@]} files..."
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
status=0
printf '%s\n' "${files[@]}" |
  xargs -d '\n' -P "${QM_JOBS:-$(nproc)}" -n 1 clang-tidy -p "$build" --quiet >"$report" 2>/dev/null ||
  status=$?
# A header is reached through src/ and through its layer's link in the build
# folder (build/layers/<layer>/<layer>/...): name it once, by its src/ path.
findings="$(grep -E ': (warning|error): ' "$report" |
  sed -E "s#^$top/##; s#^[^:]*/layers/[a-z]+/##; s#^(platform|collection|startpage|interface)/#src/\1/#" |
  sort -u)" || true
if [[ -n "$findings" ]]; then
  echo "$findings"
  echo "$(wc -l <<<"$findings") findings"
  exit 1
fi
# clang-tidy fails without a finding when it cannot compile a file.
if ((status)); then
  echo "clang-tidy failed without a finding; its output:" >&2
  cat "$report" >&2
  exit 1
fi
echo "no findings"
