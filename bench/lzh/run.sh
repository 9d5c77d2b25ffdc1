#!/usr/bin/env bash
# The LZH archive benchmark, in one run: builds the tool, generates the corpus (16 MiB of
# text, 16 MiB of binaries, a tree of 3000 small files), then packs with keldora-lzh and
# jlha, and tests (decodes, CRCs checked, nothing written) the same lh5 and lh7 archives
# with keldora-lzh, lhasa, bsdtar and 7z. Every run is a separate process measured by
# /usr/bin/time (wall seconds, peak RSS). Prints the table and the target ratios.
#   bench/lzh/run.sh [MiB] [files]      (defaults 16 and 3000)
# KELDORA_BENCH_REPEAT (default 5): runs per measurement; the fastest counts, as the
# machine may be busy with other work.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mib=${1:-16}
files=${2:-3000}
repeat=${KELDORA_BENCH_REPEAT:-5}

cmake --preset native -S "$root" >/dev/null
cmake --build --preset native --target keldora-lzh lzh_bench_corpus >/dev/null
tool="$root/build/native/tools/lzh/keldora-lzh"
gen="$root/build/native/bench/lzh/lzh_bench_corpus"

work=$(mktemp -d /tmp/keldora-lzh-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$gen" "$work/corpus" "$mib" "$files"
cd "$work/corpus"

results="$work/results"
: >"$results"
source "$here/../measure.sh"
sizeof() { stat -c %s "$1"; }

declare -A bytes
for set in text bin tree; do
  case $set in
    text) input=text.txt ;;
    bin) input=bin.dat ;;
    tree) input=tree ;;
  esac
  bytes[$set]=$(du -sb --apparent-size "$input" | cut -f1)
  rm -f "$work/$set".*.lzh
  measure "$set.ours5.pack" sh -c "rm -f '$work/$set.ours5.lzh'; '$tool' a -5 '$work/$set.ours5.lzh' $input"
  measure "$set.ours7.pack" sh -c "rm -f '$work/$set.ours7.lzh'; '$tool' a -7 '$work/$set.ours7.lzh' $input"
  measure "$set.jlha5.pack" sh -c "rm -f '$work/$set.jlha5.lzh'; jlha a2o5 '$work/$set.jlha5.lzh' $input"
  measure "$set.jlha7.pack" sh -c "rm -f '$work/$set.jlha7.lzh'; jlha a2o7 '$work/$set.jlha7.lzh' $input"
  for m in ours5 ours7 jlha5 jlha7; do
    echo "$set.$m.size $(sizeof "$work/$set.$m.lzh") 0" >>"$results"
  done
  for m in ours5 ours7; do
    a="$work/$set.$m.lzh"
    measure "$set.$m.unpack.ours" "$tool" t "$a"
    measure "$set.$m.unpack.lhasa" lhasa t "$a"
    measure "$set.$m.unpack.bsdtar" sh -c "bsdtar -xOf '$a' >/dev/null"
    measure "$set.$m.unpack.7z" 7z t "$a"
  done
done

val() { awk -v k="$1" -v f="${2:-2}" '$1==k{print $f}' "$results"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b+0 == 0) print "n/a"; else printf "%.3f", a/b }'; }
mbps() { awk -v n="$1" -v s="$2" 'BEGIN{ if (s+0 == 0) print "n/a"; else printf "%.1f", n/1048576/s }'; }
verdict() { awk -v v="$1" -v op="$2" -v t="$3" 'BEGIN{ ok = (op=="<=") ? (v <= t) : (v >= t); print ok ? "ok" : "MISSED" }'; }

echo
echo "LZH archive benchmark: ${mib} MiB text, ${mib} MiB binaries, ${files} small files (best of $repeat)"
printf "%-6s %-26s %12s %10s %9s\n" set measurement bytes/MiBs seconds maxRSS_MiB
for set in text bin tree; do
  for m in ours5 ours7 jlha5 jlha7; do
    printf "%-6s %-26s %12s %10s %9s\n" "$set" "$m archive size" "$(val $set.$m.size)" "" ""
  done
  for m in ours5 ours7 jlha5 jlha7; do
    s=$(val $set.$m.pack)
    printf "%-6s %-26s %12s %10s %9s\n" "$set" "$m pack MiB/s" "$(mbps ${bytes[$set]} $s)" "$s" \
      "$(awk -v k="$(val $set.$m.pack 3)" 'BEGIN{printf "%.1f", k/1024}')"
  done
  for m in ours5 ours7; do
    for p in ours lhasa bsdtar 7z; do
      s=$(val $set.$m.unpack.$p)
      printf "%-6s %-26s %12s %10s %9s\n" "$set" "$m test by $p MiB/s" "$(mbps ${bytes[$set]} $s)" "$s" \
        "$(awk -v k="$(val $set.$m.unpack.$p 3)" 'BEGIN{printf "%.1f", k/1024}')"
    done
  done
done

echo
echo "Targets"
printf "%-6s %-46s %8s %8s %s\n" set target ratio goal verdict
for set in text bin tree; do
  r=$(ratio "$(val $set.ours5.size)" "$(val $set.jlha5.size)")
  printf "%-6s %-46s %8s %8s %s\n" "$set" "default size / jlha -o5 size" "$r" "<=1" "$(verdict $r '<=' 1)"
  r=$(ratio "$(val $set.jlha5.pack)" "$(val $set.ours5.pack)")
  printf "%-6s %-46s %8s %8s %s\n" "$set" "default pack speed / jlha -o5 speed" "$r" ">=3" "$(verdict $r '>=' 3)"
  r=$(ratio "$(val $set.ours7.size)" "$(val $set.jlha7.size)")
  goal=""; [ "$set" != tree ] && goal="<=0.96"
  printf "%-6s %-46s %8s %8s %s\n" "$set" "maximum size / jlha -o7 size" "$r" "${goal:-(info)}" \
    "$([ -n "$goal" ] && verdict $r '<=' 0.96)"
  for m in ours5 ours7; do
    fastest=$(for p in lhasa bsdtar 7z; do val $set.$m.unpack.$p; done | sort -g | head -n 1)
    r=$(ratio "$fastest" "$(val $set.$m.unpack.ours)")
    printf "%-6s %-46s %8s %8s %s\n" "$set" "${m/ours/lh} decode speed / fastest peer's" "$r" ">=1.5" "$(verdict $r '>=' 1.5)"
  done
done
peak=$(awk '$1 ~ /ours[57]\.(pack|unpack\.ours)$/ && $3 > m {m=$3} END{print m}' "$results")
r=$(awk -v k="$peak" 'BEGIN{printf "%.1f", k/1024}')
printf "%-6s %-46s %8s %8s %s\n" all "peak RSS of our pack and test, MiB" "$r" "<=64" "$(verdict $r '<=' 64)"
