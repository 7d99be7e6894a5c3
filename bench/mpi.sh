#!/usr/bin/env bash
# marlo-mpi against marlo on deep graphs (a chain of 20 000 classes, a pipeline) and on
# scalable families at about 1 and 10 million classes: for marlo and for 1, 2 and 4 ranks (4
# with more ranks than cores), the wall time of the whole run, the exploration time it prints,
# the peak memory (of the largest rank, and summed over the ranks), the bytes sent per class
# summed over the ranks, the messages sent by the busiest rank (one per round at 2 ranks), and
# the speed-up over marlo's wall time. Every summary line is checked equal to marlo's. The
# exploration time and the memory are those of the last of the repeated runs.
# usage: bench/mpi.sh MARLO MARLO_MPI [FAMILY:N:MODE ...]
set -euo pipefail
marlo=${1:?usage: bench/mpi.sh MARLO MARLO_MPI [FAMILY:N:MODE ...]}
mpi=${2:?usage: bench/mpi.sh MARLO MARLO_MPI [FAMILY:N:MODE ...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(
  chain:20000:-W pipeline:20:-W
  lanes:26:-W lanes:56:-W
  tokens:14:-W tokens:22:-W
  kanban:5:-W kanban:6:-W
)
ranks=${RANKS:-1 2 4}
# The machine's load varies from run to run: each run is made REPEATS times, the fastest kept.
REPEATS=${REPEATS:-2}
if [ "$(id -u)" = 0 ]; then export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1; fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
now() { date +%s.%N; }
printf '%-11s %-3s %-6s %10s %8s %8s %9s %9s %8s %8s %7s\n' net mode run classes wall explore \
  maxMiB sumMiB B/class messages speedup
for c in "${cases[@]}"; do
  IFS=: read -r family n mode <<<"$c"
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  base=
  for _ in $(seq "$REPEATS"); do
    start=$(now)
    /usr/bin/time -f '%M' -o "$tmp/mem" "$marlo" "$mode" "$tmp/net" >"$tmp/out"
    base=$(awk -v a="$start" -v b="$(now)" -v m="$base" \
      'BEGIN { t = b - a; printf "%.2f", (m == "" || t < m ? t : m) }')
  done
  want=$(head -1 "$tmp/out")
  classes=$(awk '{ print $1 }' <<<"$want")
  mib=$(($(cat "$tmp/mem") / 1024))
  printf '%-11s %-3s %-6s %10s %8s %8s %9s %9s %8s %8s %7s\n' "$family$n" "$mode" marlo \
    "$classes" "$base" "$(sed -n 2p "$tmp/out" | tr -d s)" "$mib" "$mib" - - 1.00
  for np in $ranks; do
    wall=
    for _ in $(seq "$REPEATS"); do
      start=$(now)
      mpirun -q --oversubscribe -np "$np" "$mpi" -stats "$mode" "$tmp/net" >"$tmp/out" 2>"$tmp/err"
      wall=$(awk -v a="$start" -v b="$(now)" -v m="$wall" \
        'BEGIN { t = b - a; printf "%.2f", (m == "" || t < m ? t : m) }')
    done
    got=$(head -1 "$tmp/out")
    [ "$got" = "$want" ] || {
      echo "$family$n $mode at $np ranks: '$got', marlo: '$want'" >&2
      exit 1
    }
    max=$(sed -n 's/^# rank [0-9]*: .*peak memory \([0-9]*\) MiB$/\1/p' "$tmp/err" | sort -n | tail -1)
    sum=$(sed -n 's/^# all ranks: .* \([0-9]*\) MiB peak memory summed.*/\1/p' "$tmp/err")
    bytes=$(sed -n 's/^# all ranks: \([0-9.]*\) bytes sent per class.*/\1/p' "$tmp/err")
    messages=$(sed -n 's/^# rank [0-9]*: .* in \([0-9]*\) message(s).*/\1/p' "$tmp/err" | sort -n | tail -1)
    speed=$(awk -v a="$base" -v b="$wall" 'BEGIN { printf "%.2f", a / b }')
    printf '%-11s %-3s %-6s %10s %8s %8s %9s %9s %8s %8s %7s\n' "$family$n" "$mode" "np=$np" \
      "$classes" "$wall" "$(sed -n 2p "$tmp/out" | tr -d s)" "$max" "$sum" "$bytes" "$messages" \
      "$speed"
  done
done
