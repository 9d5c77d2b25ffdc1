#!/usr/bin/env bash
# What UnLha32.dll costs over its core, in one run: packs the 16 MiB text and the 16 MiB
# binaries of the LZH benchmark corpus through Unlha under Wine (unlha-call.exe, the real
# DLL, a fresh process each time) and with the native core tool keldora-lzh, at the default
# effort and at -jm4, best of three each, and prints the time ratios (target <= 1.1).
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

# best NAME COMMAND...: the best wall time of three runs, in seconds.
best() {
  local b="" t0 t1 s
  for _ in 1 2 3; do
    rm -f "$work"/out.*
    t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || { echo "FAILED: $*" >&2; return 1; }
    t1=$EPOCHREALTIME
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b-a}')
    if [ -z "$b" ] || awk "BEGIN{exit !($s < $b)}"; then b=$s; fi
  done
  echo "$b"
}

# dll SWITCHES INPUT: one Unlha "a" call; fails unless it returned 0.
dll() {
  wine "$driver" "$(win "$work/result")" "a -n $1 \"$(win "$work/out.dll")\" \"$(win "$2")\"" &&
    [ "$(head -n1 "$work/result" | tr -d '\r')" = 0 ]
}

printf '\nUnLha32.dll under Wine against the native core, %s MiB each (best of 3, seconds)\n' "$mib"
printf '%-6s %-8s %10s %10s %8s %6s %s\n' set effort core dll ratio goal verdict
cd "$work/corpus"
for set in text.txt bin.dat; do
  for effort in default jm4; do
    if [ $effort = default ]; then core_opt=-5; dll_opt=""; else core_opt=-7; dll_opt=-jm4; fi
    c=$(best "$tool" a $core_opt "$work/out.core.lzh" "$set")
    d=$(best dll "$dll_opt" "$work/corpus/$set")
    r=$(awk -v a="$d" -v b="$c" 'BEGIN{printf "%.3f", a/b}')
    v=$(awk -v r="$r" 'BEGIN{print (r <= 1.1) ? "ok" : "MISSED"}')
    printf '%-6s %-8s %10s %10s %8s %6s %s\n' "${set%%.*}" "$effort" "$c" "$d" "$r" "<=1.1" "$v"
  done
done
