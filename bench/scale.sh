#!/usr/bin/env bash
# Exploration at scale: two scalable families at about 100 thousand, 1 million and 10 million
# classes, linear and strong. Prints classes, edges, exploration time, edges per second, peak
# memory and bytes of peak memory per class, then per family and mode the rate at the largest
# size as a share of the rate at the smallest. Every run is timed twice, runs shorter than a
# second three times, and the fastest is kept: this machine's load varies by several percent
# from one run to the next.
# usage: bench/scale.sh MARLO [CASE ...]   with CASE = FAMILY:N:MODE, for example lanes:12:-W
set -euo pipefail
marlo=${1:?usage: bench/scale.sh MARLO [FAMILY:N:MODE ...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(
  lanes:12:-W lanes:26:-W lanes:56:-W
  lanes:8:-S lanes:16:-S lanes:35:-S
  tokens:9:-W tokens:14:-W tokens:22:-W
  tokens:7:-S tokens:9:-S tokens:14:-S
)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-10s %-4s %10s %10s %9s %10s %9s %9s\n' net mode classes edges time edges/s peakMiB B/class
declare -A first last
order=()
for c in "${cases[@]}"; do
  IFS=: read -r family n mode <<<"$c"
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  /usr/bin/time -f '%M' -o "$tmp/mem" "$marlo" "$mode" "$tmp/net" >"$tmp/out"
  read -r classes _ _ _ _ _ edges _ <"$tmp/out"
  secs=$(sed -n 2p "$tmp/out" | tr -d s)
  repeats=1
  awk -v s="$secs" 'BEGIN { exit !(s < 1) }' && repeats=2
  for _ in $(seq "$repeats"); do
    again=$("$marlo" "$mode" "$tmp/net" | sed -n 2p | tr -d s)
    secs=$(awk -v a="$secs" -v b="$again" 'BEGIN { print (b < a ? b : a) }')
  done
  kib=$(cat "$tmp/mem")
  rate=$(awk -v e="$edges" -v s="$secs" 'BEGIN { printf "%.0f", (s > 0 ? e / s : 0) }')
  perclass=$(awk -v k="$kib" -v c="$classes" 'BEGIN { printf "%.0f", k * 1024 / c }')
  printf '%-10s %-4s %10s %10s %9s %10s %9d %9s\n' "$family$n" "$mode" "$classes" "$edges" \
    "${secs}s" "$rate" $((kib / 1024)) "$perclass"
  key="$family $mode"
  if [ -z "${first[$key]:-}" ]; then
    first[$key]=$rate
    order+=("$key")
  fi
  last[$key]=$rate
done
echo
for key in "${order[@]}"; do
  awk -v k="$key" -v a="${first[$key]}" -v b="${last[$key]}" \
    'BEGIN { printf "%-10s largest/smallest rate: %.0f%%\n", k, (a > 0 ? 100 * b / a : 0) }'
done
