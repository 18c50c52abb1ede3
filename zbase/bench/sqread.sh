#!/usr/bin/env bash
# Whole-process speed of reading every header of a Squish area through OpenAreaOfType
# (bench-tools/zbheaders, as a reader builds its message list), beside `cat` of the
# area's two files, for 10,000 and 100,000 messages; each figure is the median of 11
# alternating runs. Under LockBase (no other process can change a frame meanwhile, so
# frames and headers are read in blocks) the reader must take at most 3 times cat, and
# its time must grow linearly. Without a lock each header is read from the file (one
# system call a message), so that changes by other processes are seen at once; that
# figure is shown beside it.
# Usage: sqread.sh BUILD_DIR   (BUILD_DIR configured with -DFTN_BENCH=ON)
set -euo pipefail
build=${1:?usage: sqread.sh BUILD_DIR}
tool=$build/bench-tools/zbheaders
[[ -x $tool ]] || { echo "sqread: no $tool (configure with -DFTN_BENCH=ON)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# The microseconds one run of the command takes.
took() {
  local t0 t1
  t0=$(now); "$@" >/dev/null; t1=$(now)
  echo $(( (t1 - t0) / 1000 ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A locked
failed=0
# The start-ups of a process that opens an empty base and of cat of an empty file are
# taken off when the two sizes are compared: the reader's time must grow as cat's does
# (both grow a little faster than the bytes once the files outgrow the processor's
# caches).
"$tool" write squish "$work/empty" 0
starts=() catStarts=()
for _ in $(seq 11); do
  starts+=("$(took "$tool" read squish "$work/empty" locked)")
  catStarts+=("$(took cat "$work/empty.sqd" "$work/empty.sqi")")
done
start=$(printf '%s\n' "${starts[@]}" | median)
catStart=$(printf '%s\n' "${catStarts[@]}" | median)
declare -A catOf
for n in 10000 100000; do
  base=$work/area$n
  "$tool" write squish "$base" "$n"
  cat "$base.sqd" "$base.sqi" >/dev/null
  for mode in locked unlocked; do
    extra=(); [[ $mode == locked ]] && extra=(locked)
    "$tool" read squish "$base" "${extra[@]}" >/dev/null
    ratios=() times=() cats=()
    for _ in $(seq 11); do
      c=$(took cat "$base.sqd" "$base.sqi")
      r=$(took "$tool" read squish "$base" "${extra[@]}")
      cats+=("$c") times+=("$r")
      ratios+=("$(awk -v a="$r" -v b="$c" 'BEGIN { printf "%.3f", a / b }')")
    done
    ratio=$(printf '%s\n' "${ratios[@]}" | median)
    t=$(printf '%s\n' "${times[@]}" | median)
    c=$(printf '%s\n' "${cats[@]}" | median)
    if [[ $mode == locked ]]; then
      locked[$n]=$t catOf[$n]=$c
      printf 'Squish, every header of %d messages under LockBase: %d us, cat of its files %d us: %.2f times cat (goal: at most 3)\n' \
        "$n" "$t" "$c" "$ratio"
      awk -v r="$ratio" 'BEGIN { exit !(r <= 3) }' || failed=1
    else
      printf 'Squish, every header of %d messages without a lock: %d us, cat of its files %d us: %.2f times cat (one read a header)\n' \
        "$n" "$t" "$c" "$ratio"
    fi
  done
done
growth=$(awk -v a="${locked[100000]}" -v b="${locked[10000]}" -v s="$start" 'BEGIN { printf "%.1f", (a - s) / (b - s) }')
catGrowth=$(awk -v a="${catOf[100000]}" -v b="${catOf[10000]}" -v s="$catStart" 'BEGIN { printf "%.1f", (a - s) / (b - s) }')
echo "Squish under LockBase, 100000 against 10000 messages: $growth times the time, cat $catGrowth times" \
  "(start-ups of $start and $catStart us taken off; goal: linear, at most 1.5 times cat's growth)"
awk -v g="$growth" -v c="$catGrowth" 'BEGIN { exit !(g <= 1.5 * c) }' || failed=1
[[ $failed == 0 ]] || { echo "sqread: Squish header reading misses its goal" >&2; exit 1; }
