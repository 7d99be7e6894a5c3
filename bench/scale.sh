#!/usr/bin/env bash
# Exploration at scale: two scalable families at about 100 thousand, 1 million and 10 million
# classes, linear and strong. Prints classes, edges, exploration time, processor time, edges per
# processor second, peak memory and bytes of peak memory per class, then per family and mode the
# rate at the largest size as a share of the rate at the smallest.
# Rates are taken on processor time (user and system, to the millisecond) of the whole run,
# which the other work of a shared machine disturbs far less than wall-clock time. The runs go
# round the cases, so that a busy spell falls on every size; a run under a second is made until
# the runs of its case have taken three seconds (five to twenty times), a run under ten seconds
# three times, a longer one twice, and the fastest of each case is kept.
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
# cputime: the processor time (user and system) of the children that this shell has waited
# for, to the millisecond, as bash's times reports it; times runs in this shell, not in a
# command substitution, whose own children would be counted instead.
cputime() {
  awk 'NR == 2 { split($1 " " $2, f, /[ms ]/); print 60 * f[1] + f[2] + 60 * f[4] + f[5] }' "$tmp/times"
}

# run CASE: runs marlo on the net of CASE once; sets secs (its exploration time), cpu (its
# processor time), kib (its peak resident memory) and out (its statistics line).
run() {
  local mode=${1##*:} net=$tmp/${1//:/_} before
  times >"$tmp/times"
  before=$(cputime)
  /usr/bin/time -f '%M' -o "$net.mem" "$marlo" "$mode" "$net.net" >"$net.out"
  times >"$tmp/times"
  cpu=$(awk -v a="$before" -v b="$(cputime)" 'BEGIN { printf "%.3f", b - a }')
  kib=$(tail -1 "$net.mem")
  out=$(sed -n 1p "$net.out")
  secs=$(sed -n 2p "$net.out" | tr -d s)
}

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }

declare -A best_cpu best_secs peak stats runs
for c in "${cases[@]}"; do
  IFS=: read -r family n _ <<<"$c"
  python3 "$here/gen.py" "$family" "$n" >"$tmp/${c//:/_}.net"
  run "$c"
  best_cpu[$c]=$cpu best_secs[$c]=$secs peak[$c]=$kib stats[$c]=$out
  runs[$c]=$(awk -v s="$cpu" 'BEGIN {
    n = s >= 10 ? 2 : s >= 1 ? 3 : int(3 / (s > 0.15 ? s : 0.15)) + 1
    print n < 5 ? 5 : n }')
done
# The further runs go round the cases, so that a busy spell of the machine falls on every size.
for round in $(seq 2 20); do
  for c in "${cases[@]}"; do
    [ "$round" -le "${runs[$c]}" ] || continue
    run "$c"
    best_cpu[$c]=$(min "${best_cpu[$c]}" "$cpu")
    best_secs[$c]=$(min "${best_secs[$c]}" "$secs")
  done
done

printf '%-10s %-4s %10s %10s %9s %9s %10s %9s %9s\n' net mode classes edges time cpu edges/s \
  peakMiB B/class
declare -A first last
order=()
for c in "${cases[@]}"; do
  IFS=: read -r family n mode <<<"$c"
  read -r classes _ _ _ _ _ edges _ <<<"${stats[$c]}"
  kib=${peak[$c]}
  rate=$(awk -v e="$edges" -v s="${best_cpu[$c]}" 'BEGIN { printf "%.0f", (s > 0 ? e / s : 0) }')
  perclass=$(awk -v k="$kib" -v c="$classes" 'BEGIN { printf "%.0f", k * 1024 / c }')
  printf '%-10s %-4s %10s %10s %9s %9s %10s %9d %9s\n' "$family$n" "$mode" "$classes" "$edges" \
    "${best_secs[$c]}s" "$(printf '%.3f' "${best_cpu[$c]}")s" "$rate" $((kib / 1024)) "$perclass"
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
