#!/usr/bin/env bash
# Explores generated net families of growing size and reports, per net and semantics:
# classes, edges, exploration time, edges per second and peak resident memory.
# usage: bench/run.sh MARLO [FAMILY:N ...]
set -euo pipefail
marlo=${1:?usage: bench/run.sh MARLO [FAMILY:N ...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(cycles:4 cycles:5 pipeline:24 pipeline:32 pipeline:40 prodcons:2)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-14s %-6s %10s %10s %9s %12s %9s\n' net mode classes edges time edges/s peakMiB
for c in "${cases[@]}"; do
  family=${c%%:*} n=${c##*:}
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  for mode in -W -S; do
    /usr/bin/time -f '%M' -o "$tmp/mem" "$marlo" "$mode" "$tmp/net" >"$tmp/out"
    read -r classes _ _ _ _ _ edges _ <"$tmp/out"
    secs=$(sed -n 2p "$tmp/out" | tr -d s)
    kib=$(cat "$tmp/mem")
    rate=$(awk -v e="$edges" -v s="$secs" 'BEGIN { printf "%.0f", (s > 0 ? e / s : 0) }')
    printf '%-14s %-6s %10s %10s %9s %12s %9d\n' "$family$n" "$mode" "$classes" "$edges" "${secs}s" "$rate" $((kib / 1024))
  done
done
