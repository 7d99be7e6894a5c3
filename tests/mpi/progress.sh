#!/usr/bin/env bash
# The progress line of a distributed run: rank 0 draws it when mpirun's standard error is a
# terminal (a pseudo-terminal made by script(1)), with the counts of every rank, and erases it
# before the result; nothing is drawn when mpirun's standard error is a file, and standard
# output is the same either way.
# usage: bash progress.sh, with MARLO_MPI the program and MPIEXEC the launcher; exits 77
# (skipped) without script(1).
set -u
: "${MARLO_MPI:?}"
command -v script >/dev/null 2>&1 || {
  echo "script(1) not found: skipped"
  exit 77
}
if [ "$(id -u)" = 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
fail() {
  echo "$*"
  failed=1
}

# Three timed rings of 40 stages, one token each: 2 million classes, a few seconds on two
# ranks (the line appears after one).
{
  echo "net lanes"
  for lane in a b c; do
    for ((i = 0; i < 40; i++)); do
      echo "tr $lane$i [$((i % 2)),$((1 + i % 3))] $lane$i -> $lane$(((i + 1) % 40))"
    done
    echo "pl ${lane}0 (1)"
  done
} >"$dir/lanes.net"
launch="${MPIEXEC:-mpirun} -q --oversubscribe -np 2 $MARLO_MPI $dir/lanes.net"

script -qec "$launch >$dir/tty.out" "$dir/tty" >/dev/null || fail "the run on a terminal failed"
$launch >"$dir/plain.out" 2>"$dir/plain.err" || fail "the run without a terminal failed"

lines=$(tr '\r' '\n' <"$dir/tty" | grep -a 'classes (' || true)
[ -n "$lines" ] || fail "no progress line on the terminal: $(cat -A "$dir/tty" | head -5)"
# Each line: seconds, classes with their rate, markings, domains, edges, memory; a line longer
# than the terminal (80 columns here) is cut to 79 characters, so that it never wraps.
full='^[0-9]+s: [0-9.]+[kMG]? classes \([0-9.]+[kMG]?/s\), [0-9.]+[kMG]? markings, [0-9.]+[kMG]? domains, [0-9.]+[kMG]? edges, [0-9.]+ [KMG]iB *$'
bad=$(grep -avE "$full" <<<"$lines" | awk 'length($0) != 79' || true)
[ -z "$(awk 'length($0) > 79' <<<"$lines")" ] || fail "progress lines as wide as the terminal"
[ -z "$bad" ] || fail "progress lines not as marlo draws them: $bad"
# The line is erased: the last thing on the terminal is an erased line, then nothing.
tail -c 200 "$dir/tty" | tr '\r' '\n' | tail -1 | grep -aq 'classes' &&
  fail "the progress line was left on the terminal"
[ ! -s "$dir/plain.err" ] || fail "progress written to a file: $(head -c 200 "$dir/plain.err")"
head -1 "$dir/tty.out" | grep -q '^[0-9]* classe(s)' || fail "no summary: $(head -1 "$dir/tty.out")"
[ "$(head -1 "$dir/tty.out")" = "$(head -1 "$dir/plain.out")" ] ||
  fail "standard output differs with a terminal"
[ "$failed" = 0 ] && echo "progress: drawn on a terminal, erased, absent from a file"
exit "$failed"
