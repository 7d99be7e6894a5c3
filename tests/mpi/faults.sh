#!/usr/bin/env bash
# A rank killed in the middle of an exploration ends the whole run: mpirun (without -q) exits
# non-zero, says that a process was killed, and no summary is printed.
# usage: bash faults.sh, with MARLO_MPI the program and MPIEXEC the launcher.
set -u
: "${MARLO_MPI:?}"
if [ "$(id -u)" = 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
# The unique directory names this run's net, so that its ranks are told apart from any other
# marlo-mpi running on the machine.
dir=$(mktemp -d "${TMPDIR:-/tmp}/marlo-mpi-faults.XXXXXX")
launcher=
cleanup() {
  if [ -n "$launcher" ] && kill -0 "$launcher" 2>/dev/null; then
    kill -9 "$launcher" 2>/dev/null
  fi
  # Ranks left behind by a launcher that died first.
  local pid
  for pid in $(pgrep -f -- "$dir/" 2>/dev/null); do kill -9 "$pid" 2>/dev/null; done
  rm -rf "$dir"
}
trap cleanup EXIT

# The four-cell kanban system with 5 tokens a cell: 2 546 432 classes, several seconds.
{
  echo "net kanban5"
  for i in 1 2 3 4; do
    echo "tr redo$i pm$i -> pback$i"
    echo "tr back$i pback$i -> pm$i"
    echo "tr ok$i pm$i -> pout$i"
  done
  echo "tr in1 p1 -> pm1"
  echo "tr synch1_23 pout1 p2 p3 -> p1 pm2 pm3"
  echo "tr synch4_23 pout2 pout3 p4 -> p2 p3 pm4"
  echo "tr out4 pout4 -> p4"
  for i in 1 2 3 4; do echo "pl p$i (5)"; done
} >"$dir/kanban5.net"

"${MPIEXEC:-mpirun}" --oversubscribe -np 2 "$MARLO_MPI" "$dir/kanban5.net" \
  >"$dir/out" 2>"$dir/err" &
launcher=$!

# The ranks: the processes whose command line names the net, other than mpirun itself. Both
# must be up before one is killed, and the run must still be going.
ranks=()
for _ in $(seq 1 200); do
  mapfile -t ranks < <(pgrep -f -- "$MARLO_MPI $dir/kanban5.net" | grep -vx "$launcher")
  [ "${#ranks[@]}" -ge 2 ] && break
  kill -0 "$launcher" 2>/dev/null || break
  sleep 0.05
done
failed=0
fail() {
  echo "$*"
  failed=1
}
if [ "${#ranks[@]}" -lt 2 ]; then
  fail "the two ranks never appeared (found: ${ranks[*]:-none})"
  exit 1
fi
# Let the exploration get going, then kill the last rank.
sleep 1
kill -0 "$launcher" 2>/dev/null || fail "the run ended before a rank was killed"
[ "$(cat "/proc/${ranks[1]}/comm" 2>/dev/null)" = "$(basename "$MARLO_MPI" | cut -c1-15)" ] ||
  fail "process ${ranks[1]} is not a rank: $(cat "/proc/${ranks[1]}/comm" 2>/dev/null)"
kill -9 "${ranks[1]}"

# mpirun must notice and end the run within a minute.
for _ in $(seq 1 600); do
  kill -0 "$launcher" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$launcher" 2>/dev/null; then
  fail "mpirun still runs a minute after a rank was killed"
  exit 1
fi
wait "$launcher"
status=$?
launcher=
[ "$status" != 0 ] || fail "mpirun exited with status 0"
if grep -q 'classe(s)' "$dir/out"; then fail "a summary was printed: $(cat "$dir/out")"; fi
grep -qi 'killed' "$dir/err" || fail "mpirun did not say a process was killed: $(cat "$dir/err")"
[ "$failed" = 0 ] && echo "a killed rank ends the run: mpirun status $status, no summary"
exit "$failed"
