#!/usr/bin/env bash
# Whole-process speed of the nodelist tools on a generated 100 MB nodelist: lstcheck against
# `cat file >/dev/null` on the same file (it must reach at least half of cat's speed), and
# lstpatch on a diff over a million lines, shown beside cat of its inputs.
# Usage: lstspeed.sh [BIN_DIR]   (default: build/bin of the checkout)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/bin}
[[ -x $bin/lstcheck && -x $bin/lstpatch ]] || { echo "lstspeed: no lstcheck/lstpatch in $bin" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# best of 5 wall-clock runs, in microseconds
best() {
  local best=0 t0 t1 d i
  for i in 1 2 3 4 5; do
    t0=$(now); "$@" >/dev/null 2>&1 || true; t1=$(now)
    d=$(( (t1 - t0) / 1000 ))
    (( best == 0 || d < best )) && best=$d
  done
  echo "$best"
}

list=$work/NODELIST.253
header=';A FidoNet Nodelist for Friday, September 10, 2026 -- Day number 253 : 00000'
line=',1234,Station_Name,Some_City,Sysop_Name,7-095-123-4567,33600,CM,XA,V34,IBN'
{ printf '%s\r\n' "$header"; { yes "$line"$'\r' | head -c 100000000 || true; }; printf '\032'; } > "$list"
# lstcheck names the CRC it found; put it into the header (same width) to get a correct list.
crc=$("$bin/lstcheck" "$list" 2>&1 | sed -n 's/.*the list has \([0-9]*\),.*/\1/p' || true)
[[ -n $crc ]] || { echo "lstspeed: could not learn the list's CRC" >&2; exit 1; }
printf '%s' "${header%00000}$(printf '%05d' "$crc")" | dd of="$list" conv=notrunc status=none
"$bin/lstcheck" "$list" || { echo "lstspeed: lstcheck refused the generated list" >&2; exit 1; }
cat "$list" >/dev/null

cat_us=$(best cat "$list")
check_us=$(best "$bin/lstcheck" "$list")
ratio=$(awk -v a="$check_us" -v b="$cat_us" 'BEGIN { printf "%.2f", a / b }')
echo "lstcheck 100 MB: ${check_us} us, cat: ${cat_us} us, lstcheck/cat = $ratio (must be <= 2)"

# lstpatch: a million-line list without a CRC in the new header, a diff of copies,
# deletions and additions over all of it.
small=$work/small
mkdir -p "$small"
{ printf '%s\r\n' "$header"; { yes "$line"$'\r' | head -n 1000000 || true; }; printf '\032'; } > "$small/NODELIST.253"
awk -v h="$header" 'BEGIN {
  printf "%s\r\nD1\r\nA1\r\n;A FidoNet Nodelist -- Day number 260\r\n", h
  for (i = 0; i < 1000000; i += 1000) printf "C998\r\nD2\r\nA1\r\n,9,New_Station,City,Sysop,-Unpublished-,300,CM\r\n"
  printf "\032" }' > "$small/NODEDIFF.260"
cat_patch=$(best cat "$small/NODELIST.253" "$small/NODEDIFF.260")
patch_us=$(best "$bin/lstpatch" "$small/NODELIST.253" "$small/NODEDIFF.260")
"$bin/lstpatch" "$small/NODELIST.253" "$small/NODEDIFF.260" || { echo "lstspeed: lstpatch failed" >&2; exit 1; }
echo "lstpatch 1,000,000 lines: ${patch_us} us, cat of its inputs: ${cat_patch} us"

awk -v r="$ratio" 'BEGIN { exit !(r <= 2.0) }' || { echo "lstspeed: lstcheck is slower than half of cat" >&2; exit 1; }
