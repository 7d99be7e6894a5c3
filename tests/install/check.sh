#!/usr/bin/env bash
# make install's rules: cmake --install of a build tree, under DESTDIR with a prefix, puts both
# programs, both manual pages and the examples in place, and the installed marlo runs on the
# installed examples; so does marlo-mpi, under mpirun, where it is built.
# usage: bash check.sh BUILD_DIR
set -uo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /opt/marlo >/dev/null || exit 1
root=$dest/opt/marlo
failed=0
for f in bin/marlo bin/aut2dot share/man/man1/marlo.1 share/man/man1/aut2dot.1 \
  share/doc/marlo/examples/ifip.net share/doc/marlo/examples/crossing/crossing.net; do
  [ -f "$root/$f" ] || {
    echo "missing: $f"
    failed=1
  }
done
[ -x "$root/bin/marlo" ] && [ -x "$root/bin/aut2dot" ] || {
  echo "the programs are not executable"
  failed=1
}
first=$("$root/bin/marlo" "$root/share/doc/marlo/examples/ifip.net" | head -1)
[ "$first" = "12 classe(s), 8 marking(s), 12 domain(s), 29 transition(s)" ] || {
  echo "installed marlo on the installed ifip.net: $first"
  failed=1
}
# The composed examples load their parts from their own directory, whatever the working
# directory, in the net language and in PNML.
for example in crossing.net crossing-pnml.net; do
  first=$(cd / && "$root/bin/marlo" "$root/share/doc/marlo/examples/crossing/$example" | head -1)
  [ "$first" = "3101 classe(s), 94 marking(s), 1168 domain(s), 7754 transition(s)" ] || {
    echo "installed marlo on the installed $example, from /: $first"
    failed=1
  }
done
# marlo-mpi, where the build tree has it (MPI was found): installed beside marlo with its page,
# and it gives marlo's summary under mpirun at two ranks.
if [ -x "$build/marlo-mpi" ]; then
  for f in bin/marlo-mpi share/man/man1/marlo-mpi.1; do
    [ -f "$root/$f" ] || {
      echo "missing: $f"
      failed=1
    }
  done
  if [ -x "$root/bin/marlo-mpi" ]; then
    # Open MPI refuses to start as root unless told twice that it is meant.
    if [ "$(id -u)" = 0 ]; then
      export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
    fi
    first=$("${MPIEXEC:-mpirun}" -q --oversubscribe -np 2 "$root/bin/marlo-mpi" \
      "$root/share/doc/marlo/examples/ifip.net" </dev/null | head -1)
    [ "$first" = "12 classe(s), 8 marking(s), 12 domain(s), 29 transition(s)" ] || {
      echo "installed marlo-mpi at 2 ranks on the installed ifip.net: $first"
      failed=1
    }
  else
    echo "the installed marlo-mpi is not executable"
    failed=1
  fi
fi
[ "$failed" = 0 ] && echo "installed under DESTDIR/opt/marlo"
exit "$failed"
