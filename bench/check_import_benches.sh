#!/usr/bin/env bash
# Checks that the import benches measure something: each reads a small
# generated file of its format and prints as many marks as the file holds,
# a file without marks makes the bench fail, and the generated data looks
# like a user's (line lengths and scripts of the titles).
# usage: bench/check_import_benches.sh QM_BENCH
set -uo pipefail
bench="$1"
here="$(cd "$(dirname "$0")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
n=300
failed=0
fail() { echo "FAIL $*"; failed=1; }

# expect_marks COMMAND FILE MARKS: the bench succeeds and read MARKS marks.
expect_marks() {
  if ! "$bench" "$1" "$2" --runs 2 >"$scratch/out" 2>"$scratch/err"; then
    fail "$1: exit status non-zero: $(cat "$scratch/err")"
    return
  fi
  local got
  got="$(awk '$1 == "marks" { printf "%d", $2 }' "$scratch/out")"
  [ "$got" = "$3" ] || { fail "$1: marks '$got', expected $3"; return; }
  echo "ok   $1: $got marks"
}

python3 "$here/gen_chrome_bookmarks.py" $n 1 >"$scratch/Bookmarks" || fail "gen_chrome_bookmarks.py"
for kind in custom firefox cloudtabs safari hook; do
  python3 "$here/gen_browser_files.py" $kind $n 1 "$scratch/$kind" || fail "gen_browser_files.py $kind"
done
expect_marks import-chrome "$scratch/Bookmarks" $n
expect_marks import-custom "$scratch/custom" $n
expect_marks import-firefox "$scratch/firefox" $n
expect_marks import-cloudtabs "$scratch/cloudtabs" $n
expect_marks import-hook "$scratch/hook" $n
expect_marks import-safari "$scratch/safari" $n # the Reading List is not listed

# A file without marks measures nothing: the bench says so and fails.
: >"$scratch/empty"
if "$bench" import-custom "$scratch/empty" --runs 1 >/dev/null 2>&1; then
  fail "import-custom of an empty file succeeded"
else
  echo "ok   import-custom of an empty file fails"
fi

# The generated data: lines of about 141 bytes, about 30% of titles not
# ASCII, every script there.
python3 - "$scratch/custom" "$scratch/Bookmarks" <<'PY' || failed=1
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
names = []
def walk(node):
    if node.get("type") == "url":
        names.append(node["name"])
    for child in node.get("children", []):
        walk(child)
for root in json.load(open(sys.argv[2], encoding="utf-8"))["roots"].values():
    walk(root)
mean = sum(len(l.encode()) + 1 for l in lines) / len(lines)
share = sum(not name.isascii() for name in names) / len(names)
text = "".join(names)
scripts = {"latin": any("\u00c0" <= c <= "\u024f" for c in text),
           "cyrillic": any("\u0400" <= c <= "\u04ff" for c in text),
           "cjk": any("\u3040" <= c <= "\u9fff" or "\uac00" <= c <= "\ud7af" for c in text),
           "arabic": any("\u0600" <= c <= "\u06ff" for c in text),
           "emoji": any(ord(c) >= 0x1f300 for c in text)}
ok = 120 <= mean <= 165 and 0.2 <= share <= 0.4 and all(scripts.values())
print("%s generated files: line %.1f bytes, %.0f%% not ASCII, scripts %s"
      % ("ok  " if ok else "FAIL", mean, 100 * share, scripts))
sys.exit(0 if ok else 1)
PY

# The same for the marks the C++ benches generate.
"$bench" generated --marks 20000 >"$scratch/out" 2>&1 || fail "qm-bench generated"
awk '$1 == "line_bytes_mean" { m = $2 } $1 == "non_ascii_titles_percent" { s = $2 }
     $1 ~ /^titles_.*_percent$/ && $2 == 0 { missing = missing " " $1 }
     END { ok = m >= 120 && m <= 165 && s >= 20 && s <= 40 && missing == "";
           printf "%s generated marks: line %.1f bytes, %.0f%% not ASCII%s\n",
                  ok ? "ok  " : "FAIL", m, s, missing ? ", none of" missing : "";
           exit !ok }' "$scratch/out" || failed=1
exit $failed
