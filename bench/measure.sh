# Sourced by the benchmark scripts, after they set $work (a scratch folder), $repeat and
# $results. measure NAME COMMAND...: runs COMMAND $repeat times and appends
# "NAME best_seconds peak_rss_kib median_seconds" to $results (bash's microsecond clock; the
# largest peak RSS seen).
measure() {
  local name=$1
  shift
  local best="" rss=0 t0 t1 s m run times=""
  for ((run = 0; run < repeat; ++run)); do
    t0=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/t" "$@" >/dev/null 2>"$work/err" || {
      echo "FAILED: $name: $*" >&2
      cat "$work/err" >&2
      return 1
    }
    t1=$EPOCHREALTIME
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.4f", b-a}')
    read -r m <"$work/t"
    times="$times $s"
    if [ -z "$best" ] || awk "BEGIN{exit !($s < $best)}"; then best=$s; fi
    if [ "$m" -gt "$rss" ]; then rss=$m; fi
  done
  local median
  median=$(printf '%s\n' $times | sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')
  echo "$name $best $rss $median" >>"$results"
}
