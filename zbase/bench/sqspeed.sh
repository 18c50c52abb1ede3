#!/usr/bin/env bash
# Whole-process speed of reading every header of a Squish area through OpenAreaOfType
# (zb_readall, as a reader builds its message list) against cat of the area's two
# files, on areas of N and N/10 messages that zb_toss wrote from one packet. Under
# LockBase (no other process can change a frame meanwhile, so frames and headers are
# read in blocks) the reader must take at most 3 times cat for N messages (shown for
# N/10), its time growing linearly. Without a lock each header is read from the file
# (one system call a message), so that changes by other processes are seen at once;
# that ratio is shown beside it.
# Usage: sqspeed.sh BUILD_DIR [N]   (BUILD_DIR configured with -DFTN_BENCH=ON; N 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../bench/lib.sh"
source "$here/zbbench.sh"
zb_bench_setup sqspeed "$@"

declare -A read_us
for count in "$small" "$n"; do
  packet=$work/$count.pkt
  make_packet "$packet" "$count"
  area=$work/area$count
  "$tools/zb_toss" squish "$packet" "$area" >/dev/null
  rm -f "$packet"
  [[ $("$tools/zb_readall" squish "$area" locked) == "$count headers"* ]] ||
    { echo "sqspeed: the area does not hold $count messages" >&2; exit 1; }
  files=("$area".sqd "$area".sqi)
  bench_ratio 11 "" -- "$tools/zb_readall" squish "$area" locked -- cat "${files[@]}"
  if (( count == n )); then
    bench_row "Squish read $count headers under LockBase" "$BENCH_RATIO" cat "<=" 3
  else
    bench_info "Squish read $count headers under LockBase" "$BENCH_RATIO" cat
  fi
  read_us[$count]=$BENCH_OURS_US
  bench_ratio 5 "" -- "$tools/zb_readall" squish "$area" -- cat "${files[@]}"
  bench_info "Squish read $count headers without a lock" "$BENCH_RATIO" cat
done
bench_growth "Squish read headers under LockBase, 10x the messages" "${read_us[$small]}" "${read_us[$n]}" 12
bench_status
