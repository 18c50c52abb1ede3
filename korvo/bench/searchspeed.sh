#!/usr/bin/env bash
# Whole-process speed of the reader's text search over every message of an echomail area
# of N messages (korvo_searchtool: the configuration loaded, the area opened through the
# reader's driver, every message read as the search command reads it, from the first up
# to the one message near the end that holds the word), against grep -c of the same word
# over the area's data files: the .sqd of Squish, the .jhr and .jdt of JAM. The search
# must take at most 3 times grep for N messages.
# Usage: searchspeed.sh BUILD_DIR [N]   (BUILD_DIR configured with -DFTN_BENCH=ON; N 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../bench/lib.sh"
build=${1:?usage: searchspeed.sh BUILD_DIR [N]}
n=${2:-100000}
tool=$build/bench-tools/korvo_searchtool
[[ -x $tool ]] || { echo "searchspeed: no $tool (configure with -DFTN_BENCH=ON)" >&2; exit 2; }
work=$(mktemp -d)
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT

word=teleconference
for type in squish jam; do
  dir=$work/$type
  mkdir -p "$dir"
  "$tool" write "$type" "$dir" "$n" "$word"
  [[ $("$tool" search "$dir" "$word" 2>/dev/null) == "$word at $(( n - 10 )) of $n" ]] ||
    { echo "searchspeed: the $type search does not find the word in message $(( n - 10 ))" >&2; exit 1; }
  if [[ $type == squish ]]; then
    files=("$dir"/area.sqd) label="Squish"
  else
    files=("$dir"/area.jhr "$dir"/area.jdt) label="JAM"
  fi
  bench_ratio 11 "" -- "$tool" search "$dir" "$word" -- grep -c "$word" "${files[@]}"
  bench_row "$label text search over $n messages" "$BENCH_RATIO" "grep -c" "<=" 3
done
bench_status
