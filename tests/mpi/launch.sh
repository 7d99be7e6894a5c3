#!/usr/bin/env bash
# Runs marlo-mpi under mpirun with NP ranks (2 by default), more ranks than cores allowed:
# bash launch.sh ARGS...  with MARLO_MPI the program and MPIEXEC the launcher.
set -u
# Open MPI refuses to start as root unless told twice that it is meant.
if [ "$(id -u)" = 0 ]; then
  export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
exec "${MPIEXEC:-mpirun}" -q --oversubscribe -np "${NP:-2}" "${MARLO_MPI:?}" "$@"
