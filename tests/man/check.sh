#!/usr/bin/env bash
# The manual pages: groff renders them without a single warning, they carry the version of the
# project, and every help text of each program's usage appears in its page.
# usage: bash check.sh VERSION MARLO AUT2DOT [MARLO_MPI]; marlo-mpi.1 is checked when MARLO_MPI is
# given (run as a single rank, without mpirun). Exits 77 (skipped) when groff is not installed.
set -uo pipefail
if ! command -v groff >/dev/null 2>&1; then
  echo "groff not found: skipped"
  exit 77
fi
version=$1 marlo=$2 aut2dot=$3 mpi=${4-}
pages=(marlo aut2dot)
if [ -n "$mpi" ]; then
  pages+=(marlo-mpi)
  # Open MPI refuses to start as root unless told twice that it is meant.
  if [ "$(id -u)" = 0 ]; then
    export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
  fi
fi
man=$(cd "$(dirname "$0")/../../man" && pwd)
failed=0
fail() {
  echo "$*"
  failed=1
}

for page in "${pages[@]}"; do
  src=$man/$page.1
  for device in utf8 ps; do
    warnings=$(groff -man -ww -T"$device" -z "$src" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page.1 (-T$device): $warnings"
  done
  grep -q "^\.TH [A-Z0-9-]* 1 [0-9-]* \"marlo $version\" " "$src" ||
    fail "$page.1: the .TH line does not give version $version"
  # The help texts are the lines after a tab in the usage text; in the page, dashes are \-.
  case $page in
  marlo) program=$marlo ;;
  aut2dot) program=$aut2dot ;;
  marlo-mpi) program=$mpi ;;
  esac
  texts=$("$program" -h 2>&1 | sed -n 's/^[^\t]*\t//p')
  [ -n "$texts" ] || fail "$page -h: no help text found"
  plain=$(sed 's/\\-/-/g' "$src")
  while IFS= read -r text; do
    grep -qxF "$text" <<<"$plain" || fail "$page.1 lacks the help text: $text"
  done <<<"$texts"
done
[ "$failed" = 0 ] && echo "manual pages (${pages[*]}): no warning, version $version, every help text"
exit "$failed"
