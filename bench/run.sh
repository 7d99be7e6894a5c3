#!/usr/bin/env bash
# Explores generated net families of growing size and reports, per net and mode: classes,
# edges, exploration time, edges per second and peak resident memory.
# usage: [MODES='-W;-S'] bench/run.sh MARLO [FAMILY:N ...]
# MODES lists the option sets to run, separated by ';' (for example '-twin -fault f;-I;
# -diag -fault f'); -I explores the net's intersection with itself, and -diag reports the
# classes it explored (no edge count). Composition families (merged, synced) are only parsed:
# their table gives the transitions of the composed net (as the generator counts them), the
# time to parse and compose it (the whole run of marlo -parse) and the peak memory.
set -euo pipefail
marlo=${1:?usage: bench/run.sh MARLO [FAMILY:N ...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(cycles:4 cycles:5 pipeline:24 pipeline:32 pipeline:40 prodcons:2
  merged:100000 synced:100000)
IFS=';' read -r -a modes <<<"${MODES:--W;-S}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
explore=() compose=()
for c in "${cases[@]}"; do
  case ${c%%:*} in
    merged | synced) compose+=("$c") ;;
    *) explore+=("$c") ;;
  esac
done
if [ ${#explore[@]} -gt 0 ]; then
  printf '%-14s %-16s %10s %10s %9s %12s %9s\n' net mode classes edges time edges/s peakMiB
fi
for c in ${explore[@]+"${explore[@]}"}; do
  family=${c%%:*} n=${c##*:}
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  for mode in "${modes[@]}"; do
    read -r -a opts <<<"$mode"
    files=("$tmp/net")
    [ "${opts[0]}" = -I ] && files+=("$tmp/net")
    /usr/bin/time -f '%M %e' -o "$tmp/mem" "$marlo" "${opts[@]}" "${files[@]}" >"$tmp/out"
    read -r kib wall <"$tmp/mem"
    if [ "${opts[0]}" = -diag ]; then
      classes=$(sed -n 's/^# states (explored): *//p' "$tmp/out")
      edges=-
      # The search's own time, or the whole run's when -delay or -scenario adds to it.
      secs=$(grep -E '^[0-9]+\.[0-9]{3}s$' "$tmp/out" | tr -d s)
      case " ${opts[*]} " in
        *" -delay "* | *" -scenario "*) secs=$wall ;;
      esac
    else
      read -r classes _ _ _ _ _ edges _ <"$tmp/out"
      secs=$(sed -n 2p "$tmp/out" | tr -d s)
    fi
    rate=$(awk -v e="$edges" -v s="$secs" 'BEGIN { printf "%.0f", (s > 0 && e != "-" ? e / s : 0) }')
    printf '%-14s %-16s %10s %10s %9s %12s %9d\n' "$family$n" "$mode" "$classes" "$edges" "${secs}s" "$rate" $((kib / 1024))
  done
done
if [ ${#compose[@]} -gt 0 ]; then
  printf '\n%-14s %12s %9s %9s\n' net transitions compose peakMiB
fi
for c in ${compose[@]+"${compose[@]}"}; do
  family=${c%%:*} n=${c##*:}
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  /usr/bin/time -f '%e %M' -o "$tmp/time" "$marlo" -parse "$tmp/net"
  read -r secs kib <"$tmp/time"
  transitions=$(sed -n 's/^# transitions: //p' "$tmp/net")
  printf '%-14s %12s %9s %9d\n' "$family$n" "$transitions" "${secs}s" $((kib / 1024))
done
