#!/usr/bin/env bash
# A fuzzing campaign: every target (or the ones named) in turn for its share of the time, in
# libFuzzer's fork mode on J worker processes, with its dictionary and options from
# fuzz/<name>/. New inputs that add coverage are merged back into fuzz/<name>/corpus (only
# those: what is there stays); crashes, leaks and time-outs land in build/fuzz/campaign/<name>/.
# Prints a table per target: inputs run, inputs a second (all workers and per worker), edges
# before and after, findings.
#
#   fuzz/campaign.sh [-t SECONDS] [-j WORKERS] [target...]
#     -t  the whole campaign's length (default 1800), shared evenly between the targets
#     -j  worker processes (default: all cores)
# Builds the fuzz preset first unless KELDORA_NO_BUILD=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=1800
jobs=$(nproc)
while getopts "t:j:" o; do
  case $o in
    t) total=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-t seconds] [-j workers] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))

if [ "${KELDORA_NO_BUILD:-0}" != 1 ]; then
  (cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$jobs" >/dev/null)
fi
bin=$root/build/fuzz/fuzz
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for d in "$root"/fuzz/*/; do
    n=$(basename "$d")
    [ -x "$bin/$n/${n}_fuzzer" ] && targets+=("$n")
  done
fi
per=$((total / ${#targets[@]}))
[ "$per" -ge 10 ] || per=10
work=$root/build/fuzz/campaign
mkdir -p "$work"

# Flags of a target: its options file and dictionary.
flags() {
  local n=$1
  [ -f "$root/fuzz/$n/options" ] && cat "$root/fuzz/$n/options"
  [ -f "$root/fuzz/$n/dict" ] && echo "-dict=$root/fuzz/$n/dict"
  return 0
}

# Edges (libFuzzer's "cov") the corpus reaches.
edges() {
  local n=$1
  # shellcheck disable=SC2046
  "$bin/$n/${n}_fuzzer" $(flags "$n") -runs=0 "$root/fuzz/$n/corpus" 2>&1 |
    sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' | tail -1
}

table=$work/table.txt
printf '%-22s %12s %10s %10s %8s %8s %9s\n' target inputs "inputs/s" "per core" "edges" "after" findings >"$table"
for n in "${targets[@]}"; do
  echo "== $n: ${per}s on $jobs workers" >&2
  dir=$work/$n
  rm -rf "$dir"
  mkdir -p "$dir/new" "$dir/findings"
  before=$(edges "$n")
  log=$dir/fuzz.log
  # shellcheck disable=SC2046
  (cd "$dir" && "$bin/$n/${n}_fuzzer" $(flags "$n") -fork="$jobs" -ignore_crashes=1 -ignore_ooms=1 \
    -ignore_timeouts=1 -max_total_time="$per" -artifact_prefix="$dir/findings/" \
    "$dir/new" "$root/fuzz/$n/corpus" >"$log" 2>&1) || true
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
  inputs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<<"$last")
  secs=$(sed -n 's/.* time: \([0-9]*\)s.*/\1/p' <<<"$last")
  inputs=${inputs:-0}
  rate=$((inputs / ${secs:-1}))
  # Only inputs that add coverage join the kept corpus.
  # shellcheck disable=SC2046
  "$bin/$n/${n}_fuzzer" $(flags "$n") -merge=1 "$root/fuzz/$n/corpus" "$dir/new" >"$dir/merge.log" 2>&1 || true
  after=$(edges "$n")
  found=$(find "$dir/findings" -type f | wc -l)
  printf '%-22s %12s %10s %10s %8s %8s %9s\n' "$n" "$inputs" "$rate" $((rate / jobs)) "${before:-?}" "${after:-?}" \
    "$found" >>"$table"
done
cat "$table"
