#!/usr/bin/env bash
# Coverage of the kept corpora: every target's replay binary, built with clang's source-based
# coverage (the "coverage" preset), runs its fuzz/<name>/corpus; the profiles are merged and
# reported for the LZH and ZIP cores and the two libraries' command layers:
#   build/coverage/report/summary.txt    lines, functions and regions per file
#   build/coverage/report/unreached.txt  per file, the functions never entered and the other
#                                        lines never run
#   build/coverage/report/long_paths.txt lines run per folder, and per path that only long inputs
#                                        run (pieces, read-ahead, batched tests, chunk decoders)
#                                        its files' lines run and functions never entered
# and prints the totals and long_paths.txt.
#   fuzz/coverage.sh [-j JOBS] [target...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=6
while getopts "j:" o; do
  case $o in
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-j jobs] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for d in "$root"/fuzz/*/; do
    [ -d "$d/corpus" ] && targets+=("$(basename "$d")")
  done
fi

cd "$root"
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j"$jobs" --target "${targets[@]/%/_replay}" >/dev/null
out=$root/build/coverage/report
rm -rf "$out"
mkdir -p "$out/profiles"
objects=()
for n in "${targets[@]}"; do
  bin=$root/build/coverage/fuzz/$n/${n}_replay
  LLVM_PROFILE_FILE="$out/profiles/$n.profraw" "$bin" "$root/fuzz/$n/corpus" >/dev/null
  objects+=(-object "$bin")
done
llvm-profdata merge -sparse "$out"/profiles/*.profraw -o "$out/all.profdata"
sources=("$root/archivers/core/lzh" "$root/archivers/core/zip" "$root/archivers/unlha32" "$root/archivers/unzip32")
# The first "-object" goes: the first binary is the positional one, the rest add their code.
cov=("${objects[@]:1}" -instr-profile="$out/all.profdata")
llvm-cov report "${cov[@]}" "${sources[@]}" >"$out/summary.txt"
llvm-cov export "${cov[@]}" -format=text "${sources[@]}" >"$out/export.json"
llvm-cov show "${cov[@]}" -format=text "${sources[@]}" >"$out/show.txt"
python3 "$root/fuzz/unreached.py" "$out/export.json" "$out/show.txt" "$root" "${sources[@]}" >"$out/unreached.txt"
python3 "$root/fuzz/long_paths.py" "$out/export.json" "$root" >"$out/long_paths.txt"
tail -1 "$out/summary.txt" | awk '{print "All four folders: lines " $10 ", functions " $7 ", regions " $4}'
cat "$out/long_paths.txt"
echo "per file: $out/summary.txt; never reached: $out/unreached.txt"
