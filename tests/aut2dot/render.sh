#!/usr/bin/env bash
# Renders the published example with Graphviz: marlo -kaut | aut2dot | dot -Tsvg.
# usage: bash render.sh MARLO AUT2DOT; exits 77 (skipped) when dot is not installed.
set -euo pipefail
if ! command -v dot >/dev/null 2>&1; then
  echo "dot not found: skipped"
  exit 77
fi
marlo=$1 aut2dot=$2
here=$(cd "$(dirname "$0")" && pwd)
svg=$(mktemp)
trap 'rm -f "$svg"' EXIT
"$marlo" -kaut "$here/../../examples/ifip.net" | "$aut2dot" | dot -Tsvg >"$svg"
# Twelve classes and the point of the initial arrow are nodes; the 29 edges and that arrow are
# edges.
nodes=$(grep -c 'class="node"' "$svg")
edges=$(grep -c 'class="edge"' "$svg")
if [ "$nodes" != 13 ] || [ "$edges" != 30 ]; then
  echo "expected 13 nodes and 30 edges in the picture, found $nodes and $edges"
  exit 1
fi
echo "rendered: $nodes nodes, $edges edges"
