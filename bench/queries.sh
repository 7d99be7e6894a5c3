#!/usr/bin/env bash
# Properties against the plain exploration. For each FAMILY:N:MODE, a file of 16 random
# reachability properties over the net's places that all need the whole graph (invariants that
# hold, reachability questions that fail) is answered with -qf and compared with the plain
# exploration of the same net: time (the elapsed line of each, fastest of two runs) and peak
# memory. For each FAMILY:N:MODE:early only a file of properties decided near the start is asked
# (EF p > 0 for the first places not marked initially): the wall time of the whole run and the
# length of the longest witness.
# usage: bench/queries.sh MARLO [FAMILY:N:MODE[:early] ...]
set -euo pipefail
marlo=${1:?usage: bench/queries.sh MARLO [FAMILY:N:MODE[:early] ...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(
  kanban:3:-W kanban:4:-W philosophers:10:-W kanban:4:-S
  lanes:12:-W lanes:26:-W lanes:8:-S lanes:16:-S tokens:9:-W tokens:14:-W
  lanes:56:-W:early kanban:6:-W:early
)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# fastest ARGS...: runs marlo twice; leaves the output of the last run in $tmp/out, the fastest
# elapsed line (in seconds) in $secs and the peak memory of the first run in $kib.
fastest() {
  /usr/bin/time -f '%M' -o "$tmp/mem" "$marlo" "$@" >"$tmp/out"
  kib=$(cat "$tmp/mem")
  secs=$(grep -E '^[0-9]+\.[0-9]{3}s$' "$tmp/out" | tr -d s)
  local again
  again=$("$marlo" "$@" | grep -E '^[0-9]+\.[0-9]{3}s$' | tr -d s)
  secs=$(awk -v a="$secs" -v b="$again" 'BEGIN { print (b < a ? b : a) }')
}

printf '%-14s %-4s %10s %9s %8s %9s %8s %7s %7s\n' net mode classes plain_s plainMiB \
  queries_s qMiB time× mem×
early=()
for c in "${cases[@]}"; do
  IFS=: read -r family n mode kind <<<"$c:"
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  "$marlo" -parse -net "$tmp/net" | awk '/^pl /{ print $2 }' >"$tmp/places"
  if [ "$kind" = early ]; then
    early+=("$c")
    continue
  fi
  # 16 properties that need every class: sums of random places against a count no marking
  # reaches, asked as invariants (TRUE) and as reachability (FALSE), some combined.
  python3 - "$tmp/places" >"$tmp/whole.props" <<'PY'
import random, sys
places = open(sys.argv[1]).read().split()
r = random.Random(1)
def s():
    return " + ".join(r.sample(places, min(len(places), r.randint(1, 3))))
for k in range(16):
    if k % 4 == 0:
        print(f"AG {s()} <= 1000000")
    elif k % 4 == 1:
        print(f"EF {s()} > 1000000")
    elif k % 4 == 2:
        print(f"AG not ({s()} >= 1000000 and {s()} < 1000000)")
    else:
        print(f"EF {s()} = 1000000 or {s()} != {s()} + 1000000 and false")
PY
  fastest "$mode" "$tmp/net"
  read -r classes _ <"$tmp/out"
  plain=$secs plainkib=$kib
  fastest "$mode" -qf "$tmp/whole.props" "$tmp/net"
  grep -q "^$classes classe(s)" "$tmp/out" || { echo "queries.sh: $family$n: not the whole graph" >&2; exit 1; }
  [ "$(grep -c '^FORMULA' "$tmp/out")" = 16 ] || { echo "queries.sh: $family$n: answers missing" >&2; exit 1; }
  printf '%-14s %-4s %10s %9s %8d %9s %8d %7s %7s\n' "$family$n" "$mode" "$classes" "${plain}s" \
    $((plainkib / 1024)) "${secs}s" $((kib / 1024)) \
    "$(awk -v a="$secs" -v b="$plain" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" \
    "$(awk -v a="$kib" -v b="$plainkib" 'BEGIN { printf "%.2f", a / b }')"
done

[ ${#early[@]} -gt 0 ] || exit 0
echo
printf '%-14s %-4s %9s %8s %14s\n' net mode wall_s peakMiB longestWitness
for c in "${early[@]}"; do
  IFS=: read -r family n mode _ <<<"$c"
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  "$marlo" -parse -net "$tmp/net" | awk '/^pl / && $3 !~ /^\(/ { print "EF " $2 " > 0" }' |
    head -4 >"$tmp/early.props"
  /usr/bin/time -f '%e %M' -o "$tmp/time" "$marlo" "$mode" -qf "$tmp/early.props" "$tmp/net" \
    >"$tmp/out"
  read -r wall kib <"$tmp/time"
  longest=$(awk '/^# witness/ { n = 0; on = 1; next } /^# reached/ { if (n > m) m = n; on = 0 }
    on { n++ } END { print m + 0 }' "$tmp/out")
  printf '%-14s %-4s %9s %8d %14s\n' "$family$n" "$mode" "${wall}s" $((kib / 1024)) "$longest"
done
