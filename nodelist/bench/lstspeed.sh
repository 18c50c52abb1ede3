#!/usr/bin/env bash
# Whole-process speed of the nodelist tools on generated nodelists, as ratios against
# cat of the same files: lstcheck at most 1.5 times cat on 100 MB, the time growing
# linearly from 10 MB (that ratio shown), and lstpatch on a diff over a million lines
# beside cat of its inputs (shown, no goal).
# Usage: lstspeed.sh [BUILD_DIR]   (default: build of the checkout)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../bench/lib.sh"
bin=${1:-$here/../../build}/bin
[[ -x $bin/lstcheck && -x $bin/lstpatch ]] || { echo "lstspeed: no lstcheck/lstpatch in $bin" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

header=';A FidoNet Nodelist for Friday, September 10, 2026 -- Day number 253 : 00000'
line=',1234,Station_Name,Some_City,Sysop_Name,7-095-123-4567,33600,CM,XA,V34,IBN'

# make_list FILE BYTES: a list of about BYTES bytes whose first line states its CRC.
make_list() {
  local list=$1 bytes=$2 crc
  { printf '%s\r\n' "$header"; { yes "$line"$'\r' | head -c "$bytes" || true; }; printf '\032'; } > "$list"
  # lstcheck names the CRC it found; put it into the header (same width).
  crc=$("$bin/lstcheck" "$list" 2>&1 | sed -n 's/.*the list has \([0-9]*\),.*/\1/p' || true)
  [[ -n $crc ]] || { echo "lstspeed: could not learn the list's CRC" >&2; exit 1; }
  printf '%s' "${header%00000}$(printf '%05d' "$crc")" | dd of="$list" conv=notrunc status=none
  "$bin/lstcheck" "$list" || { echo "lstspeed: lstcheck refused the generated list" >&2; exit 1; }
}

declare -A us
for mb in 10 100; do
  list=$work/NODELIST.$mb
  make_list "$list" $(( mb * 1000000 ))
  bench_ratio 11 "" -- "$bin/lstcheck" "$list" -- cat "$list"
  if (( mb == 100 )); then
    bench_row "lstcheck $mb MB" "$BENCH_RATIO" cat "<=" 1.5
  else
    bench_info "lstcheck $mb MB" "$BENCH_RATIO" cat
  fi
  us[$mb]=$BENCH_OURS_US
done
bench_growth "lstcheck, 10x the list" "${us[10]}" "${us[100]}" 12

# lstpatch: a million-line list without a CRC in the new header, a diff of copies,
# deletions and additions over all of it.
small=$work/small
mkdir -p "$small"
{ printf '%s\r\n' "$header"; { yes "$line"$'\r' | head -n 1000000 || true; }; printf '\032'; } > "$small/NODELIST.253"
awk -v h="$header" 'BEGIN {
  printf "%s\r\nD1\r\nA1\r\n;A FidoNet Nodelist -- Day number 260\r\n", h
  for (i = 0; i < 1000000; i += 1000) printf "C998\r\nD2\r\nA1\r\n,9,New_Station,City,Sysop,-Unpublished-,300,CM\r\n"
  printf "\032" }' > "$small/NODEDIFF.260"
"$bin/lstpatch" "$small/NODELIST.253" "$small/NODEDIFF.260" >/dev/null || { echo "lstspeed: lstpatch failed" >&2; exit 1; }
bench_ratio 5 "" -- "$bin/lstpatch" "$small/NODELIST.253" "$small/NODEDIFF.260" -- \
  cat "$small/NODELIST.253" "$small/NODEDIFF.260"
bench_info "lstpatch 1,000,000 lines" "$BENCH_RATIO" "cat of its inputs"
bench_status
