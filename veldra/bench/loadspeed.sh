#!/usr/bin/env bash
# Whole-process speed of loadConfig: a converter-like program loading a generated
# configuration of N areas, N/10 links and N/100 groups (vld_load), against wc -w of
# the same file: at most five times as long for 20,000 areas, and the time growing
# linearly to 200,000 areas (ten times as many; that ratio is shown).
# Usage: loadspeed.sh BUILD_DIR   (configured with -DFTN_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../bench/lib.sh"
build=${1:?usage: loadspeed.sh BUILD_DIR}
tool=$build/bench-tools/vld_load
[[ -x $tool ]] || { echo "loadspeed: no $tool (configure with -DFTN_BENCH=ON)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A clean configuration prints nothing; its temporary directory must exist.
export TEMP=$work
# wc counts words by the locale's characters: one locale for every run.
export LC_ALL=C.UTF-8

declare -A us
for areas in 20000 200000; do
  config=$work/config.$areas
  "$tool" write "$areas" "$config"
  [[ $("$tool" load "$config") == "$areas echo areas" ]] ||
    { echo "loadspeed: the configuration of $areas areas did not load" >&2; exit 1; }
  bench_ratio $(( areas > 100000 ? 5 : 11 )) "" -- "$tool" load "$config" -- wc -w "$config"
  label="loadConfig $areas areas, $(( areas / 10 )) links, $(( areas / 100 )) groups"
  if (( areas == 20000 )); then
    bench_row "$label" "$BENCH_RATIO" "wc -w" "<=" 5
  else
    bench_info "$label" "$BENCH_RATIO" "wc -w"
  fi
  us[$areas]=$BENCH_OURS_US
done
bench_growth "loadConfig, 10x the areas" "${us[20000]}" "${us[200000]}" 12
bench_status
