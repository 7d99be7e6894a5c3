#!/usr/bin/env bash
# Large nets: parse time and peak memory of nets of 10 000 to 1 000 000 transitions (a shared
# input place, a ring, independent cycles), and for the ring, whose graph has one class per
# transition, the time per class of the exploration. Every column should grow linearly. Then the
# largest net of each family written as PNML (-pnml) and read back: its read time and peak memory
# against those of the same net in the net language (target: at most 2x both).
# usage: bench/large.sh MARLO [SIZE ...]
set -euo pipefail
marlo=${1:?usage: bench/large.sh MARLO [SIZE ...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-8s %12s %9s %9s %10s %9s %12s\n' family transitions parse peakMiB classes explore us/class
for family in shared ring cycles; do
  for n in "${sizes[@]}"; do
    # cycles N writes 2N transitions.
    k=$n
    [ "$family" = cycles ] && k=$((n / 2))
    python3 "$here/gen.py" "$family" "$k" >"$tmp/net"
    /usr/bin/time -f '%e %M' -o "$tmp/time" "$marlo" -parse "$tmp/net"
    read -r secs kib <"$tmp/time"
    classes=- explore=- per=-
    if [ "$family" = ring ]; then
      "$marlo" "$tmp/net" >"$tmp/out"
      read -r classes _ <"$tmp/out"
      explore=$(sed -n 2p "$tmp/out" | tr -d s)
      per=$(awk -v s="$explore" -v c="$classes" 'BEGIN { printf "%.2f", s * 1e6 / c }')
      explore=${explore}s
    fi
    printf '%-8s %12d %9s %9d %10s %9s %12s\n' "$family" "$n" "${secs}s" $((kib / 1024)) \
      "$classes" "$explore" "$per"
  done
done

largest=${sizes[${#sizes[@]} - 1]}
# Times here are processor seconds (user and system), steadier than elapsed ones on a busy machine.
printf '\n%-8s %12s %9s %9s %9s %9s %7s %7s\n' pnml transitions netCPU netMiB pnmlCPU pnmlMiB time mem
cpuAndMemory() {
  /usr/bin/time -f '%U %S %M' -o "$tmp/time" "$marlo" -parse "$1"
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$tmp/time"
}
for family in shared ring cycles; do
  k=$largest
  [ "$family" = cycles ] && k=$((largest / 2))
  python3 "$here/gen.py" "$family" "$k" >"$tmp/net"
  "$marlo" -pnml "$tmp/net" >"$tmp/net.pnml"
  read -r nsecs nkib < <(cpuAndMemory "$tmp/net")
  read -r psecs pkib < <(cpuAndMemory "$tmp/net.pnml")
  ratios=$(awk -v a="$psecs" -v b="$nsecs" -v c="$pkib" -v d="$nkib" \
    'BEGIN { printf "%6.2fx %6.2fx", (b > 0 ? a / b : 0), c / d }')
  printf '%-8s %12d %9s %9d %9s %9d %s\n' "$family" "$largest" "${nsecs}s" $((nkib / 1024)) \
    "${psecs}s" $((pkib / 1024)) "$ratios"
done
