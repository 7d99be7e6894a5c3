#!/usr/bin/env bash
# Runs one golden-test file: bash run.sh MARLO TESTFILE
#
# A test file is a bash script sourced here. Each case runs marlo (as "marlo", in a scratch
# directory that also holds a link "data" to tests/cli/data) and compares its outputs:
#
#   net NAME <<'EOF'             writes a file NAME in the scratch directory (a net, or any
#   ...                          text such as an expected usage listing)
#   EOF
#   expect STATUS ARGS... <<'EOF'     compares stdout with the here-doc and the exit status;
#   ...                               stderr must be empty, or equal the file named by ERR=
#   EOF
#   expect_err STATUS ARGS... <<'EOF' compares stderr with the here-doc; stdout must be empty,
#   ...                               or equal the file named by OUT=
#   EOF
#   expect_data STATUS FILE ARGS...   compares stdout with data/FILE (MARLO_REGEN=1 rewrites it)
#
# Files written by `net` are in "$SCRATCH". Prefix a case with STDIN=NAME to give it such a file
# as standard input (/dev/null otherwise), with ERR=NAME or OUT=NAME for the other stream, and
# with ULIMIT_V=KIB to run marlo with its address space limited to KIB kibibytes.
# Before comparing, a fatal line's timestamp becomes "TIMESTAMP " and an elapsed-time line becomes
# "ELAPSED"; the raw outputs of the last case stay in "$RAW_OUT" and "$RAW_ERR", and
# `check DESCRIPTION COMMAND...` records any other assertion.
# Expected texts are byte-exact: trailing blanks count.

set -u

if [ $# -ne 2 ]; then
  echo "usage: bash run.sh MARLO TESTFILE" >&2
  exit 2
fi
MARLO=$(realpath "$1")
TESTFILE=$(realpath "$2")
CLIDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SCRATCH=$WORK/cwd
mkdir "$SCRATCH"
ln -s "$CLIDIR/data" "$SCRATCH/data"
RAW_OUT=$WORK/raw.out
RAW_ERR=$WORK/raw.err

passed=0
failed=0

net() {
  cat >"$SCRATCH/$1"
}

# Runs marlo on the arguments; leaves the raw and the masked outputs in $WORK and the status in
# $status.
run_marlo() {
  local in=/dev/null
  if [ -n "${STDIN-}" ]; then in=$SCRATCH/$STDIN; fi
  (
    cd "$SCRATCH" || exit 1
    if [ -n "${ULIMIT_V-}" ]; then ulimit -v "$ULIMIT_V" || exit 1; fi
    exec -a marlo "$MARLO" "$@"
  ) <"$in" >"$RAW_OUT" 2>"$RAW_ERR"
  status=$?
  mask <"$RAW_OUT" >"$WORK/actual.out"
  mask <"$RAW_ERR" >"$WORK/actual.err"
}

mask() {
  sed -E -e 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} #TIMESTAMP #' \
    -e 's#^[0-9]+\.[0-9]{3}s$#ELAPSED#'
}

# The line of the test file where the current case was written: the outermost call made from the
# test file, so that a case run through a helper of the test file reports the helper's caller.
case_line() {
  local i line="?"
  for ((i = 0; i + 1 < ${#BASH_SOURCE[@]}; i++)); do
    if [ "${BASH_SOURCE[i + 1]}" = "$TESTFILE" ]; then line=${BASH_LINENO[i]}; fi
  done
  echo "$line"
}

# The name of a case in failure reports: its line in the test file and its arguments.
describe() {
  local line=$1
  shift
  printf '%s:%s: marlo' "$(basename "$TESTFILE")" "$line"
  if [ $# -gt 0 ]; then printf ' %q' "$@"; fi
  printf '\n'
}

# compare WHAT EXPECTED ACTUAL: prints a diff and returns 1 when the files differ.
compare() {
  if cmp -s "$2" "$3"; then return 0; fi
  echo "  $1 differs (--- expected, +++ actual):"
  diff -u --label expected --label actual "$2" "$3" | sed 's/^/    /'
  return 1
}

# finish LINE WANT_STATUS ARGS...: compares what run_marlo left with $WORK/expected.{out,err}.
finish() {
  local line=$1 want=$2
  shift 2
  local report
  if report=$(
    ok=0
    if [ "$status" != "$want" ]; then
      echo "  exit status $status, expected $want"
      ok=1
    fi
    compare stdout "$WORK/expected.out" "$WORK/actual.out" || ok=1
    compare stderr "$WORK/expected.err" "$WORK/actual.err" || ok=1
    exit $ok
  ); then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    describe "$line" "$@"
    printf '%s\n' "$report"
  fi
}

# The expected text of the other stream: the file named by the variable, or nothing.
other_stream() {
  if [ -n "$1" ]; then cat "$SCRATCH/$1"; fi
}

expect() {
  local line
  line=$(case_line)
  local want=$1
  shift
  cat >"$WORK/expected.out"
  other_stream "${ERR-}" >"$WORK/expected.err"
  run_marlo "$@"
  finish "$line" "$want" "$@"
}

expect_err() {
  local line
  line=$(case_line)
  local want=$1
  shift
  cat >"$WORK/expected.err"
  other_stream "${OUT-}" >"$WORK/expected.out"
  run_marlo "$@"
  finish "$line" "$want" "$@"
}

expect_data() {
  local line
  line=$(case_line)
  local want=$1 file=$CLIDIR/data/$2
  shift 2
  run_marlo "$@"
  if [ "${MARLO_REGEN-}" = 1 ]; then
    cp "$WORK/actual.out" "$file"
  fi
  if [ -f "$file" ]; then cp "$file" "$WORK/expected.out"; else : >"$WORK/expected.out"; fi
  other_stream "${ERR-}" >"$WORK/expected.err"
  finish "$line" "$want" "$@"
}

check() {
  local line
  line=$(case_line)
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "$(basename "$TESTFILE"):$line: check failed: $what"
  fi
}

cd "$CLIDIR" || exit 1
# shellcheck source=/dev/null
if ! source "$TESTFILE"; then
  echo "$(basename "$TESTFILE"): the test file stopped with an error"
  failed=$((failed + 1))
fi
if [ $((passed + failed)) -eq 0 ]; then
  echo "$(basename "$TESTFILE"): no case ran"
  failed=1
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
