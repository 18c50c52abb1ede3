#!/bin/sh
# Whole-process speed comparison for JAM areas: the library writing N echomail
# messages (the zbase_bench binary) against crashmail tossing one packet of N
# messages of the same size into a JAM area. Prints both rates; fails when ours is
# slower. Usage: jampeer.sh bench BUILD_DIR [N]   (BUILD_DIR built with -DFTN_BENCH=ON)
set -eu
[ "${1:-}" = bench ] || { echo "usage: $0 bench BUILD_DIR [N]" >&2; exit 2; }
build=$2
n=${3:-100000}
bench="$build/bench/zbase_bench"
[ -x "$bench" ] || { echo "no $bench: configure with -DFTN_BENCH=ON" >&2; exit 2; }
command -v crashmail >/dev/null || { echo "crashmail is not installed: comparison skipped"; exit 0; }
root=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$root"' EXIT
mkdir -p "$root/in" "$root/out" "$root/tmp" "$root/pkt" "$root/bad" "$root/net" "$root/jam"
cat > "$root/cm.prefs" <<PREFS
SYSOP "Bench"
LOGFILE "$root/cm.log"
LOGLEVEL 1
DUPEFILE "$root/dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "$root/in"
OUTBOUND "$root/out"
TEMPDIR "$root/tmp"
CREATEPKTDIR "$root/tmp"
PACKETDIR "$root/out"
STATSFILE "$root/stats"
AKA 2:200/108.7
NODE 2:200/100.0 "" ""
NETMAIL "NETMAIL" 2:200/108.7 MSG "$root/net"
AREA "BAD" 2:200/108.7 MSG "$root/bad"
AREA "BENCH" 2:200/108.7 JAM "$root/jam/bench"
PREFS
# One type-2 packet of n echomail messages of about 400 bytes each.
python3 - "$root/pkt/00000001.pkt" "$n" <<'PY'
import struct, sys
path, n = sys.argv[1], int(sys.argv[2])
hdr = struct.pack('<HHHHHHHHHHHH', 100, 108, 2026, 11, 21, 21, 0, 0, 0, 2, 200, 200) + bytes(2) + bytes(8) + \
      struct.pack('<HH', 2, 2) + bytes(20)
text = ("The quick brown fox jumps over the lazy dog again and again.\r" * 6)
with open(path, 'wb') as f:
    f.write(hdr[:58].ljust(58, b'\0'))
    for k in range(n):
        f.write(struct.pack('<HHHHHHH', 2, 100, 108, 200, 200, 0, 0))
        f.write(b'21 Dec 26  21:00:00\0')
        f.write(b'Reader %d\0' % (k % 97))
        f.write(b'Bench Sender\0')
        f.write(b'Subject of message %d\0' % k)
        f.write(b'AREA:BENCH\r\x01MSGID: 2:200/100 %08x\r\x01PID: bench\r' % k)
        f.write(text.encode())
        f.write(b'SEEN-BY: 200/100 108\r\x01PATH: 200/100\r\0')
    f.write(b'\0\0')
PY
start=$(date +%s.%N)
crashmail SETTINGS "$root/cm.prefs" TOSSDIR "$root/pkt" NOSECURITY >/dev/null
grep -q "Imported messages: *$n\b" "$root/cm.log" || { echo "crashmail did not toss the packet:" >&2; tail "$root/cm.log" >&2; exit 1; }
end=$(date +%s.%N)
theirs=$(awk -v n="$n" -v a="$start" -v b="$end" 'BEGIN { printf "%f", n / (b - a) }')
ours=$("$bench" --benchmark_filter="BM_JamWrite/$n\$" --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_JamWrite/ { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9.e+]+$/) v = $i } END { print v }')
ours=${ours:-0}
printf 'JAM write, %d messages: library %.0f messages/s, crashmail toss %.0f messages/s\n' "$n" "$ours" "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a >= b) }'
