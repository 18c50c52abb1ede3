# Shared by the whole-process speed comparisons of `./run bench` (sourced, bash).
#
# A comparison runs our program and a plain tool on the same input as alternating
# pairs of whole processes, takes the ratio of each pair and reports the median, so
# that a busy moment of the machine spoils one pair, not the result. Only ratios are
# reported: absolute times on a shared machine mean little.
#
#   bench_ratio PAIRS PREP -- OURS... -- THEIRS...
#     Runs PAIRS pairs. Before each timed process, PREP (a shell command, or "" for
#     none) is evaluated with $BENCH_SIDE set to "ours" or "theirs", untimed: it can
#     restore the input a process consumes. Sets BENCH_RATIO to the median of
#     ours/theirs wall-clock time, BENCH_OURS_US and BENCH_THEIRS_US to the medians of
#     each side (microseconds). Fails when a process fails.
#   bench_row LABEL VALUE UNIT OP GOAL
#     Prints "LABEL: VALUEx UNIT (goal OP GOALx)" and records a miss when VALUE does
#     not satisfy OP GOAL (OP is <= or >=).
#   bench_info LABEL VALUE UNIT
#     Prints "LABEL: VALUEx UNIT (shown, no goal)": a ratio at the second size of a
#     row, whose goal is its growth.
#   bench_growth LABEL SMALL_US LARGE_US GOAL
#     Prints how much longer the ten-times larger input took, with its goal (<= GOAL).
#   bench_status
#     0 when every row met its goal, else 1 with the missed rows on standard error.

BENCH_MISSED=()

# Microseconds since the epoch into BENCH_NOW, read without a subshell.
bench_now() {
  local t=$EPOCHREALTIME
  BENCH_NOW=$(( ${t%.*} * 1000000 + 10#${t#*.} ))
}

bench_median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; m = int((NR + 1) / 2);
    if (NR % 2) print v[m]; else printf "%.6f\n", (v[m] + v[m + 1]) / 2 }'
}

# bench_time CMD...: the wall-clock time of one run in microseconds, into BENCH_US;
# the command's output is discarded, its status returned.
bench_time() {
  local t0 rc=0
  bench_now; t0=$BENCH_NOW
  "$@" >/dev/null 2>&1 || rc=$?
  bench_now
  BENCH_US=$(( BENCH_NOW - t0 ))
  return $rc
}

bench_ratio() {
  local pairs=$1 prep=$2; shift 2
  [[ ${1:-} == -- ]] || { echo "bench_ratio: -- expected" >&2; return 2; }
  shift
  local ours=() theirs=()
  while [[ $# -gt 0 && $1 != -- ]]; do ours+=("$1"); shift; done
  [[ ${1:-} == -- ]] || { echo "bench_ratio: second -- expected" >&2; return 2; }
  shift
  theirs=("$@")
  local i side a b ratios=() as=() bs=()
  for (( i = 0; i < pairs; i++ )); do
    # Alternate which side goes first, so that neither always finds a warmer machine.
    for side in $( (( i % 2 == 0 )) && echo ours theirs || echo theirs ours ); do
      BENCH_SIDE=$side; eval "$prep"
      if [[ $side == ours ]]; then
        bench_time "${ours[@]}" || { echo "bench: failed: ${ours[*]}" >&2; return 1; }
        a=$BENCH_US
      else
        bench_time "${theirs[@]}" || { echo "bench: failed: ${theirs[*]}" >&2; return 1; }
        b=$BENCH_US
      fi
    done
    (( b > 0 )) || b=1
    ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.6f", a / b }')")
    as+=("$a") bs+=("$b")
  done
  BENCH_RATIO=$(printf '%s\n' "${ratios[@]}" | bench_median)
  BENCH_OURS_US=$(printf '%s\n' "${as[@]}" | bench_median)
  BENCH_THEIRS_US=$(printf '%s\n' "${bs[@]}" | bench_median)
}

bench_row() {
  local label=$1 value=$2 unit=$3 op=$4 goal=$5 ok
  ok=$(awk -v v="$value" -v g="$goal" -v op="$op" 'BEGIN {
    v = sprintf("%.2f", v) + 0; print (op == "<=" ? v <= g : v >= g) ? 1 : 0 }')
  printf '%s: %.2fx %s (goal %s %sx)%s\n' "$label" "$value" "$unit" "$op" "$goal" "$( ((ok)) || echo '  MISSED')"
  ((ok)) || BENCH_MISSED+=("$label")
}

bench_info() {
  printf '%s: %.2fx %s (shown, no goal)\n' "$1" "$2" "$3"
}

bench_growth() {
  local label=$1 small=$2 large=$3 goal=$4
  (( small > 0 )) || small=1
  bench_row "$label" "$(awk -v a="$large" -v b="$small" 'BEGIN { printf "%.6f", a / b }')" "the time" "<=" "$goal"
}

bench_status() {
  (( ${#BENCH_MISSED[@]} == 0 )) && return 0
  printf 'bench: goal missed: %s\n' "${BENCH_MISSED[@]}" >&2
  return 1
}
