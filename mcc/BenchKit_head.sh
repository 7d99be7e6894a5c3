#!/usr/bin/env bash
# The Model Checking Contest's entry point for marlo. The contest's harness runs it in the
# folder of a model instance (model.pnml beside the examination's property file) with the
# examination named in BK_EXAMINATION, and reads the FORMULA lines of standard output (marlo's
# evidence runs and statistics lines, beginning with "#" or a digit, are left to the reader).
# marlo is the program of MARLO when set, else the one on PATH, else this repository's build.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
marlo=${MARLO-}
if [ -z "$marlo" ]; then marlo=$(command -v marlo || echo "$here/../build/release/marlo"); fi

case ${BK_EXAMINATION-} in
ReachabilityCardinality | ReachabilityFireability | UpperBounds | LTLCardinality | LTLFireability | \
  CTLCardinality | CTLFireability)
  args=(-qf "$BK_EXAMINATION.xml") ;;
ReachabilityDeadlock | OneSafe | QuasiLiveness | StableMarking | Liveness)
  args=(-q "$BK_EXAMINATION") ;;
*)
  echo "DO_NOT_COMPETE"
  exit 0 ;;
esac
# A model that marlo cannot read (a coloured net, say) is answered as the contest expects.
if ! "$marlo" "${args[@]}" model.pnml; then
  echo "CANNOT_COMPUTE"
fi
