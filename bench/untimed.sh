#!/usr/bin/env bash
# marlo against SPIN on nets whose transitions are all untimed ([0,w[), where the state class
# graph is the graph of the markings. Each net is written by gen.py, converted to Promela by
# net2pml.py (one byte per place, one guarded d_step per transition) and verified by pan,
# compiled with -O2 -DSAFETY -DNOREDUCE -DNOFAIR (and room for the state when it has about a
# thousand places or more) and run with a hash table of 2^w >= markings slots and a depth bound
# above the markings. SPIN's stored states must equal marlo's markings and classes, or the
# script fails.
# Per net: markings, classes, marlo's time and peak memory, pan's time and peak memory, both
# ratios marlo / SPIN, and apart the seconds spent compiling pan (pan is kept in
# build/untimed-pan and compiled again only when its model changes). Times are processor times
# (user and system) of the whole process, less disturbed than wall-clock times by the other
# work of a shared machine; a run under 10 seconds is repeated, marlo and pan in turn, three
# runs each, and the fastest is kept. A mixed family (a few timed transitions) is timed against
# the same net with every interval removed (mixedfree), not against SPIN, which ignores time.
# usage: [KANBAN6=1] bench/untimed.sh MARLO [FAMILY:N ...]
#   KANBAN6=1 adds kanban:6 (11 261 376 markings) to the default cases.
set -euo pipefail
marlo=${1:?usage: bench/untimed.sh MARLO [FAMILY:N ...]}
shift
marlo=$(cd "$(dirname "$marlo")" && pwd)/$(basename "$marlo")
here=$(cd "$(dirname "$0")" && pwd)
cache=$here/../build/untimed-pan
for tool in spin gcc; do
  command -v "$tool" >/dev/null || { echo "untimed.sh: $tool is needed" >&2; exit 1; }
done
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=(kanban:3 kanban:4 kanban:5 philosophers:10 philosophers:12 wide:500 wide:1000
    denseguard:500 denseguard:700 mixedfree:6 mixed:6 mixedfree:7 mixed:7)
  [ -n "${KANBAN6:-}" ] && cases+=(kanban:6)
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" # pan writes its files where it runs

# cputime: the processor time (user and system) of the children that this shell has waited
# for, to the millisecond, as bash's times reports it; times runs in this shell, not in a
# command substitution, whose own children would be counted instead.
cputime() {
  awk 'NR == 2 { split($1 " " $2, f, /[ms ]/); print 60 * f[1] + f[2] + 60 * f[4] + f[5] }' "$tmp/times"
}

# run NAME CMD...: runs CMD with its output in $tmp/NAME.out; sets secs (its processor time, user
# and system) and kib (its peak resident memory).
run() {
  local name=$1 before
  shift
  times >"$tmp/times"
  before=$(cputime)
  /usr/bin/time -f '%M' -o "$tmp/$name.mem" "$@" >"$tmp/$name.out"
  times >"$tmp/times"
  secs=$(awk -v a="$before" -v b="$(cputime)" 'BEGIN { printf "%.3f", b - a }')
  kib=$(tail -1 "$tmp/$name.mem")
}

# best OLD NEW: the smaller of two times.
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }

mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

printf '%-16s %10s %10s %9s %9s %9s %9s %8s %8s %8s\n' net markings classes marlo_s marlo_MiB \
  spin_s spin_MiB pan_cc time_x mem_x
status=0
declare -A mtime mmem
for c in "${cases[@]}"; do
  family=${c%%:*} n=${c##*:}
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  run marlo "$marlo" "$tmp/net"
  read -r classes _ markings _ _ _ _ _ <"$tmp/marlo.out"
  mt=$secs mk=$kib
  if [ "$family" = mixed ]; then
    repeats=0
    awk -v s="$mt" 'BEGIN { exit !(s < 10) }' && repeats=2
    for _ in $(seq "$repeats"); do
      run marlo "$marlo" "$tmp/net"
      mt=$(best "$mt" "$secs") mk=$((kib < mk ? kib : mk))
    done
    mtime[$c]=$mt mmem[$c]=$mk
    printf '%-16s %10s %10s %9s %9s %9s %9s %8s %8s %8s\n' "$family$n" "$markings" "$classes" \
      "$mt" "$(mib "$mk")" - - - - -
    continue
  fi
  python3 "$here/net2pml.py" "$tmp/net" >"$tmp/model.pml"
  w=10
  while [ $((1 << w)) -lt "$markings" ]; do w=$((w + 1)); done
  # pan is kept by the model's digest and compiled again only when the model or SPIN changes;
  # its column then says cached.
  flags=(-O2 -DSAFETY -DNOREDUCE -DNOFAIR)
  # A state is a byte per place and a few more; pan's default room is 1024 bytes.
  places=$(grep -c '^byte ' model.pml)
  [ "$places" -lt 960 ] || flags+=("-DVECTORSZ=$((places + 64))")
  key=$({ cat model.pml; echo "${flags[*]}"; spin -V; } | sha256sum | cut -c1-16)
  mkdir -p "$cache"
  cc=cached
  if [ ! -x "$cache/$family$n-$key" ]; then
    start=$EPOCHREALTIME
    spin -a model.pml >/dev/null
    gcc "${flags[@]}" -o pan pan.c
    mv pan "$cache/$family$n-$key"
    cc=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  fi
  pan=("$cache/$family$n-$key" "-w$w" "-m$((markings + 10))")
  run pan "${pan[@]}"
  st=$secs sk=$kib
  stored=$(sed -n 's/^ *\([0-9]*\) states, stored.*/\1/p' "$tmp/pan.out")
  if [ "$stored" != "$markings" ] || [ "$classes" != "$markings" ] ||
    ! grep -q 'errors: 0' "$tmp/pan.out" || grep -q 'max search depth too small' "$tmp/pan.out"; then
    echo "untimed.sh: $family$n: marlo $classes classes and $markings markings, SPIN ${stored:-no} states stored" >&2
    status=1
  fi
  # Runs under 10 seconds twice more, in turn; the fastest of each is kept.
  for _ in 1 2; do
    if awk -v s="$mt" 'BEGIN { exit !(s < 10) }'; then
      run marlo "$marlo" "$tmp/net"
      mt=$(best "$mt" "$secs") mk=$((kib < mk ? kib : mk))
    fi
    if awk -v s="$st" 'BEGIN { exit !(s < 10) }'; then
      run pan "${pan[@]}"
      st=$(best "$st" "$secs") sk=$((kib < sk ? kib : sk))
    fi
  done
  mtime[$c]=$mt mmem[$c]=$mk
  printf '%-16s %10s %10s %9s %9s %9s %9s %8s %8s %8s\n' "$family$n" "$markings" "$classes" "$mt" \
    "$(mib "$mk")" "$st" "$(mib "$sk")" "$cc" "$(ratio "$mt" "$st")" "$(ratio "$mk" "$sk")"
done
# Each mixed net against itself without intervals, when both were run.
first=1
for c in "${cases[@]}"; do
  family=${c%%:*} n=${c##*:}
  [ "$family" = mixed ] && [ -n "${mtime[mixedfree:$n]:-}" ] || continue
  [ -n "$first" ] && printf '\n%-16s %8s %8s\n' "timed/untimed" time_x mem_x && first=
  printf '%-16s %8s %8s\n' "mixed$n" "$(ratio "${mtime[$c]}" "${mtime[mixedfree:$n]}")" \
    "$(ratio "${mmem[$c]}" "${mmem[mixedfree:$n]}")"
done
exit $status
