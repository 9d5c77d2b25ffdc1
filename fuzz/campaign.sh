#!/usr/bin/env bash
# A fuzzing campaign: every target (or the ones named) at the same time, in libFuzzer's fork
# mode, with its dictionary and options from fuzz/<name>/, the workers shared out by need (see
# fuzz/campaign.py). The kept corpus fuzz/<name>/corpus is then minimised over the old and the
# new inputs (hand-named seeds and regressions always stay); crashes, leaks and time-outs land in
# build/fuzz/campaign/<name>/findings/. Prints a table per target: inputs run, seconds, workers
# (on average), inputs a second (all workers, per worker, and per core: per CPU second the
# target's parents and their jobs used), edges before and after, findings;
# the table is also kept in build/fuzz/campaign/table.txt.
#
#   fuzz/campaign.sh [-t SECONDS] [-j WORKERS] [-n INPUTS] [target...]
#     -t  the campaign's length (default 1800); the edges before and the merges after come on top
#     -j  worker processes (default: all cores)
#     -n  goal: each target runs until it has run this many inputs or the time is up, and hands
#         its workers to the others when it gets there (default 0: no goal, workers shared evenly)
# Builds the fuzz preset first unless KELDORA_NO_BUILD=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
total=1800
jobs=$(nproc)
goal=0
while getopts "t:j:n:" o; do
  case $o in
    t) total=$OPTARG ;;
    j) jobs=$OPTARG ;;
    n) goal=$OPTARG ;;
    *) echo "usage: $0 [-t seconds] [-j workers] [-n inputs] [target...]" >&2; exit 2 ;;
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
exec python3 "$root/fuzz/campaign.py" "$root" "$total" "$jobs" "$goal" "${targets[@]}"
