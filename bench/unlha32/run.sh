#!/usr/bin/env bash
# What UnLha32.dll costs over its core, in one run: packs the 16 MiB text and the 16 MiB
# binaries of the LZH benchmark corpus through Unlha under Wine (archiver-call.exe, the real
# DLL, a fresh process each time) and with the native core tool keldora-lzh, at the default
# effort and at -jm4, both files in one call, best of five each, and prints the time
# ratios (target <= 1.1). The DLL's time includes starting Wine's process.
#   bench/unlha32/run.sh [MiB] [runs]      (defaults 16 and 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mib=${1:-16}
# Best of five: on a busy machine single runs vary by a fifth.
runs=${2:-5}
source "$root/scripts/lib.sh"

cmake --preset native -S "$root" >/dev/null
cmake --build --preset native --target keldora-lzh lzh_bench_corpus >/dev/null
cmake --preset windows -S "$root" >/dev/null
cmake --build --preset windows --target archiver-call >/dev/null
tool="$root/build/native/tools/lzh/keldora-lzh"
gen="$root/build/native/bench/lzh/lzh_bench_corpus"
driver="$root/build/windows/tests/wine/winui/archiver-call.exe"
if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then prepare_wine_prefix; fi
wineserver -p 2>/dev/null || true

work=$(mktemp -d /tmp/keldora-unlha-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$gen" "$work/corpus" "$mib" 1 >/dev/null
win() { printf 'Z:%s' "${1//\//\\}"; }

# timed COMMAND...: "wall cpu" seconds of one run (cpu = user + system of the process);
# fails when the command fails.
timed() {
  rm -f "$work"/out.*
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
  awk '{printf "%.2f %.2f", $1, $2 + $3}' "$work/time"
}
# least OLD NEW: the smaller of two "wall cpu" pairs, field by field.
least() {
  if [ -z "$1" ]; then echo "$2"; return; fi
  awk -v a="$1" -v b="$2" 'BEGIN{split(a, x, " "); split(b, y, " ");
    printf "%.2f %.2f", (y[1] < x[1] ? y[1] : x[1]), (y[2] < x[2] ? y[2] : x[2])}'
}

# dll SWITCHES: "wall cpu" of one Unlha "a" call packing both files; fails unless it returned 0.
dll() {
  local t
  t=$(timed wine "$driver" UnLha32 "$(win "$work/result")" \
    "a -n $1 \"$(win "$work/out.dll")\" \"$(win "$work/corpus/text.txt")\" \"$(win "$work/corpus/bin.dat")\"") &&
    [ "$(head -n1 "$work/result" | tr -d '\r')" = 0 ] && echo "$t"
}

# What starting Wine and the driver costs: one small file packed through the same call.
echo tiny >"$work/tiny.txt"
start=""
for _ in $(seq "$runs"); do
  start=$(least "$start" "$(timed wine "$driver" UnLha32 "$(win "$work/result")" "a -n \"$(win "$work/out.tiny")\" \"$(win "$work/tiny.txt")\"")")
done
printf '\nUnLha32.dll under Wine against the native core: %s MiB of text and %s MiB of binaries\n' "$mib" "$mib"
printf 'packed in one call each (best of %s, core and DLL runs taken in turns, seconds; the\n' "$runs"
printf 'target is on wall time, the CPU time of the process shows what the library itself costs)\n'
printf 'wine_start is the wall time of a call packing one tiny file (included in dll_wall).\n'
printf '%-8s %9s %9s %10s %10s %8s %8s %10s %6s %s\n' effort core_wall dll_wall wine_start wall_ratio core_cpu dll_cpu cpu_ratio goal verdict
cd "$work/corpus"
for effort in default jm4; do
  if [ $effort = default ]; then core_opt=-5; dll_opt=""; else core_opt=-7; dll_opt=-jm4; fi
  c="" d=""
  for _ in $(seq "$runs"); do
    c=$(least "$c" "$(timed "$tool" a $core_opt "$work/out.core.lzh" text.txt bin.dat)")
    d=$(least "$d" "$(dll "$dll_opt")")
  done
  read -r cw cc <<<"$c"
  read -r dw dc <<<"$d"
  rw=$(awk -v a="$dw" -v b="$cw" 'BEGIN{printf "%.3f", a/b}')
  rc=$(awk -v a="$dc" -v b="$cc" 'BEGIN{printf "%.3f", a/b}')
  v=$(awk -v r="$rw" 'BEGIN{print (r <= 1.1) ? "ok" : "MISSED"}')
  printf '%-8s %9s %9s %10s %10s %8s %8s %10s %6s %s\n' "$effort" "$cw" "$dw" "${start%% *}" "$rw" "$cc" "$dc" "$rc" "<=1.1" "$v"
done
