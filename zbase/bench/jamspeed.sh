#!/usr/bin/env bash
# Whole-process speed of JAM areas, as ratios against plain tools on the same data:
# - writing the echomail of one packet into a JAM area through the library (zb_toss)
#   against Debian's crashmail tossing the same packet (skipped when it is not
#   installed): our rate must be at least twice crashmail's;
# - reading every header of that area through OpenAreaOfType (zb_readall) against
#   cat of the area's files: at most three times as long.
# The goals hold for N messages; at N/10 the ratios are shown, and the times of the two
# sizes show linear growth.
# Usage: jamspeed.sh BUILD_DIR [N]   (BUILD_DIR configured with -DFTN_BENCH=ON; N 100000)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../bench/lib.sh"
source "$here/zbbench.sh"
zb_bench_setup jamspeed "$@"

# crashmail's configuration: one JAM area BENCH below $work/cm.
cm=$work/cm
mkdir -p "$cm"/{in,out,tmp,pkt,bad,net,jam}
cat > "$cm/cm.prefs" <<PREFS
SYSOP "Bench"
LOGFILE "$cm/cm.log"
LOGLEVEL 1
DUPEFILE "$cm/dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "$cm/in"
OUTBOUND "$cm/out"
TEMPDIR "$cm/tmp"
CREATEPKTDIR "$cm/tmp"
PACKETDIR "$cm/out"
STATSFILE "$cm/stats"
AKA 2:200/108.7
NODE 2:200/100.0 "" ""
NETMAIL "NETMAIL" 2:200/108.7 MSG "$cm/net"
AREA "BAD" 2:200/108.7 MSG "$cm/bad"
AREA "BENCH" 2:200/108.7 JAM "$cm/jam/bench"
PREFS

# Before each timed toss: an empty area, and for crashmail the packet in its inbound
# (it deletes what it tossed) and a fresh log.
prepare_toss() {
  if [[ $BENCH_SIDE == ours ]]; then
    rm -rf "$work/ours"
  else
    rm -rf "$cm/jam" "$cm/dupes" "$cm/cm.log" "$cm/pkt"
    mkdir -p "$cm/jam" "$cm/pkt"
    cp "$packet" "$cm/pkt/00000001.pkt"
  fi
}

declare -A read_us write_us
for count in "$small" "$n"; do
  packet=$work/$count.pkt
  make_packet "$packet" "$count"
  area=$work/ours/area
  if command -v crashmail >/dev/null; then
    bench_ratio 5 prepare_toss -- "$tools/zb_toss" jam "$packet" "$area" -- \
      crashmail SETTINGS "$cm/cm.prefs" TOSSDIR "$cm/pkt" NOSECURITY
    grep -q "Imported messages: *$count\b" "$cm/cm.log" ||
      { echo "jamspeed: crashmail did not toss the packet:" >&2; tail "$cm/cm.log" >&2; exit 1; }
    rate=$(awk -v r="$BENCH_RATIO" 'BEGIN { print 1 / r }')
    if (( count == n )); then
      bench_row "JAM write $count messages" "$rate" "crashmail's rate" ">=" 2
    else
      bench_info "JAM write $count messages" "$rate" "crashmail's rate"
    fi
    write_us[$count]=$BENCH_OURS_US
  else
    echo "JAM write $count messages: crashmail is not installed, comparison skipped"
    BENCH_SIDE=ours prepare_toss
    "$tools/zb_toss" jam "$packet" "$area" >/dev/null
  fi
  # The area the last toss of ours wrote: read it back.
  [[ $("$tools/zb_readall" jam "$area") == "$count headers"* ]] ||
    { echo "jamspeed: the area does not hold $count messages" >&2; exit 1; }
  files=("$area".jhr "$area".jdt "$area".jdx "$area".jlr)
  bench_ratio 11 "" -- "$tools/zb_readall" jam "$area" -- cat "${files[@]}"
  if (( count == n )); then
    bench_row "JAM read $count headers" "$BENCH_RATIO" cat "<=" 3
  else
    bench_info "JAM read $count headers" "$BENCH_RATIO" cat
  fi
  read_us[$count]=$BENCH_OURS_US
  rm -f "$packet"
done
[[ -n ${write_us[$n]:-} ]] && bench_growth "JAM write, 10x the messages" "${write_us[$small]}" "${write_us[$n]}" 12
bench_growth "JAM read headers, 10x the messages" "${read_us[$small]}" "${read_us[$n]}" 12
bench_status
