#!/usr/bin/env bash
# What UnLha32.dll costs over its core, in one run: packs the 16 MiB text and the 16 MiB
# binaries of the LZH benchmark corpus through Unlha under Wine (unlha-call.exe, the real
# DLL, a fresh process each time) and with the native core tool keldora-lzh, at the default
# effort and at -jm4, both files in one call, best of three each, and prints the time
# ratios (target <= 1.1). The DLL's time includes starting Wine's process.
#   bench/unlha32/run.sh [MiB]      (default 16)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mib=${1:-16}
source "$root/scripts/lib.sh"

cmake --preset native -S "$root" >/dev/null
cmake --build --preset native --target keldora-lzh lzh_bench_corpus >/dev/null
cmake --preset windows -S "$root" >/dev/null
cmake --build --preset windows --target unlha-call >/dev/null
tool="$root/build/native/tools/lzh/keldora-lzh"
gen="$root/build/native/bench/lzh/lzh_bench_corpus"
driver="$root/build/windows/tests/wine/unlha32/unlha-call.exe"
if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then prepare_wine_prefix; fi
wineserver -p 2>/dev/null || true

work=$(mktemp -d /tmp/keldora-unlha-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$gen" "$work/corpus" "$mib" 1 >/dev/null
win() { printf 'Z:%s' "${1//\//\\}"; }

# timed COMMAND...: wall seconds of one run; fails when the command fails.
timed() {
  local t0 t1
  rm -f "$work"/out.*
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b-a}'
}
min() { awk -v a="$1" -v b="$2" 'BEGIN{print (a == "" || b < a) ? b : a}'; }

# dll SWITCHES: one Unlha "a" call packing both files; fails unless it returned 0.
dll() {
  wine "$driver" "$(win "$work/result")" \
    "a -n $1 \"$(win "$work/out.dll")\" \"$(win "$work/corpus/text.txt")\" \"$(win "$work/corpus/bin.dat")\"" &&
    [ "$(head -n1 "$work/result" | tr -d '\r')" = 0 ]
}

printf '\nUnLha32.dll under Wine against the native core: %s MiB of text and %s MiB of binaries\n' "$mib" "$mib"
printf 'packed in one call each (best of 3, core and DLL runs taken in turns, seconds)\n'
printf '%-8s %10s %10s %8s %6s %s\n' effort core dll ratio goal verdict
cd "$work/corpus"
for effort in default jm4; do
  if [ $effort = default ]; then core_opt=-5; dll_opt=""; else core_opt=-7; dll_opt=-jm4; fi
  c="" d=""
  for _ in 1 2 3; do
    c=$(min "$c" "$(timed "$tool" a $core_opt "$work/out.core.lzh" text.txt bin.dat)")
    d=$(min "$d" "$(timed dll "$dll_opt")")
  done
  r=$(awk -v a="$d" -v b="$c" 'BEGIN{printf "%.3f", a/b}')
  v=$(awk -v r="$r" 'BEGIN{print (r <= 1.1) ? "ok" : "MISSED"}')
  printf '%-8s %10s %10s %8s %6s %s\n' "$effort" "$c" "$d" "$r" "<=1.1" "$v"
done
