#!/usr/bin/env bash
# One long member decoded on every thread, in one run: 100 MiB of text and binaries (a MiB of
# each in turn) packed as one -lh7- member by keldora-lzh, then tested (decoded, CRC checked,
# nothing written) by keldora-lzh on all threads and on one, bsdtar, lhasa and 7z; then the ZIP
# benchmark (bench/unzip), whose "mixed" rows are the same kind of member in deflate and bzip2.
# Every run is a separate process; the fastest and the median of KELDORA_BENCH_REPEAT (default 5)
# are shown (the ratios from the fastest), and the peak RSS is the largest seen. Prints the
# machine's load, the table and the ratios against the peers.
#   bench/long_member/run.sh [MiB]      (default 100)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mib=${1:-100}
repeat=${KELDORA_BENCH_REPEAT:-5}

cmake --preset native -S "$root" >/dev/null
cmake --build --preset native --target keldora-lzh lzh_bench_corpus unzip_bench >/dev/null
tool="$root/build/native/tools/lzh/keldora-lzh"
gen="$root/build/native/bench/lzh/lzh_bench_corpus"

work=$(mktemp -d /tmp/keldora-long-member-XXXXXX)
trap 'rm -rf "$work"' EXIT
half=$((mib / 2))
"$gen" "$work/corpus" "$half" 0 >/dev/null
for ((i = 0; i < half; ++i)); do
  dd if="$work/corpus/text.txt" bs=1M skip=$i count=1 status=none
  dd if="$work/corpus/bin.dat" bs=1M skip=$i count=1 status=none
done >"$work/mixed.dat"
rm -rf "$work/corpus"
(cd "$work" && "$tool" a -7 mixed.lzh mixed.dat >/dev/null)
bytes=$(stat -c %s "$work/mixed.dat")
rm -f "$work/mixed.dat"

results="$work/results"
: >"$results"
source "$here/../measure.sh"
load=$(cut -d' ' -f1-3 /proc/loadavg)
a="$work/mixed.lzh"
measure keldora "$tool" t "$a"
measure keldora1 "$tool" t -j1 "$a"
measure bsdtar sh -c "bsdtar -xOf '$a' >/dev/null"
measure lhasa lhasa t "$a"
measure 7z 7z t "$a"

val() { awk -v k="$1" -v f="${2:-2}" '$1==k{print $f}' "$results"; }
threads=$(nproc)
[ "$threads" -gt 8 ] && threads=8
echo "One ${mib} MiB -lh7- member of text and binaries, tested (best and median of $repeat); keldora: $threads threads, keldora1: one; load average before: $load"
printf "%-10s %9s %9s %9s %10s %14s\n" tool best median MiB/s "peak MiB" "keldora faster"
for t in keldora keldora1 bsdtar lhasa 7z; do
  s=$(val $t)
  awk -v n="$bytes" -v s="$s" -v k="$(val $t 3)" -v m="$(val $t 4)" -v o="$(val keldora)" -v t="$t" \
    'BEGIN{printf "%-10s %9.3f %9.3f %9.1f %10.1f %13.2fx\n", t, s, m, n/1048576/s, k/1024, s/o}'
done
awk -v b="$(val bsdtar)" -v o="$(val keldora)" -v bm="$(val bsdtar 4)" -v om="$(val keldora 4)" \
  'BEGIN{r=b/o; printf "lh7 throughput / bsdtar: %.2fx best, %.2fx median (goal >= 4: %s)\n", r, bm/om, (r >= 4 && bm/om >= 4 ? "ok" : "MISSED")}'

# A member that packs very well (a log, about 17:1): its chunks must not stop at their output
# cap, or more threads make it slower than one.
: >"$results"
awk 'BEGIN{srand(2); for(i=0;i<7000000;i++) printf "record %d of the nightly log: status %s\n", i, (rand()<0.01?"fail":"ok")}' >"$work/log.dat"
(cd "$work" && zip -q log.zip log.dat)
logBytes=$(stat -c %s "$work/log.dat")
rm -f "$work/log.dat"
unz="$root/build/native/bench/unzip/unzip_bench"
mkdir -p "$work/out"
measure keldora "$unz" --extract "$work/log.zip" "$work/out" "$threads"
measure keldora1 "$unz" --extract "$work/log.zip" "$work/out" 1
awk -v n="$logBytes" -v p="$(stat -c %s "$work/log.zip")" -v o="$(val keldora)" -v one="$(val keldora1)" \
  -v om="$(val keldora 4)" -v onem="$(val keldora1 4)" -v k="$(val keldora 3)" -v t="$threads" \
  'BEGIN{printf "One %.0f MiB deflate member at %.0f:1, extracted: %d threads %.3f s (peak %.1f MiB), one thread %.3f s; one thread / %d threads: %.2fx best, %.2fx median (goal >= 1: %s)\n", n/1048576, n/p, t, o, k/1024, one, t, one/o, onem/om, (one/o >= 1 ? "ok" : "MISSED")}'
rm -rf "$work/out" "$work/log.zip"
echo
"$root/build/native/bench/unzip/unzip_bench" "$work/zip"
