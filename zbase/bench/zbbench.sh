# Shared by the message base speed scripts (sourced, bash).
#
#   zb_bench_setup NAME BUILD_DIR [N]
#     Checks that BUILD_DIR (configured with -DFTN_BENCH=ON) holds the bench tools and
#     sets tools (their folder), n (N, 100000 when not given), small (n/10) and work (a
#     scratch folder, removed at exit unless KEEP is set). NAME prefixes the messages.
#   make_packet FILE COUNT
#     Writes one type-2 packet of COUNT echomail messages of about 400 bytes each for
#     area BENCH, from 2:200/100 to 2:200/108, each with its own MSGID.
zb_bench_setup() {
  local name=$1 t
  build=${2:?usage: $name.sh BUILD_DIR [N]}
  n=${3:-100000}
  small=$(( n / 10 ))
  tools=$build/bench-tools
  for t in zb_toss zb_readall; do
    [[ -x $tools/$t ]] || { echo "$name: no $tools/$t (configure with -DFTN_BENCH=ON)" >&2; exit 2; }
  done
  work=$(mktemp -d)
  trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
}

make_packet() {
  python3 - "$1" "$2" <<'PY'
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
}
