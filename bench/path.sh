#!/usr/bin/env bash
# What -path adds to an exploration: the graph of a generated net explored alone, then with a
# dated path to its last class, both timed (whole run) with their peak memory.
# usage: bench/path.sh MARLO [FAMILY:N ...]   (default lanes:26, about a million classes)
set -euo pipefail
marlo=${1:?usage: bench/path.sh MARLO [FAMILY:N ...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(lanes:26)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-14s %10s %10s %9s %12s %9s %12s\n' net classes firings explore peakMiB "with -path" peakMiB
for c in "${cases[@]}"; do
  family=${c%%:*} n=${c##*:}
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  /usr/bin/time -f '%e %M' -o "$tmp/plain" "$marlo" "$tmp/net" >"$tmp/out"
  read -r classes _ <"$tmp/out"
  last=$((classes - 1))
  /usr/bin/time -f '%e %M' -o "$tmp/path" "$marlo" -path "$last" "$tmp/net" >"$tmp/out"
  firings=$(($(grep -c . "$tmp/out") - 4))
  read -r s1 k1 <"$tmp/plain"
  read -r s2 k2 <"$tmp/path"
  printf '%-14s %10s %10s %9s %12d %9s %12d\n' "$family$n" "$classes" "$firings" "${s1}s" \
    $((k1 / 1024)) "${s2}s" $((k2 / 1024))
done
