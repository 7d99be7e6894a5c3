#!/usr/bin/env bash
# Writes the seeds of the fuzz target into DIR: the example nets (PNML included) and every net
# of the golden tests (the here-documents of `net NAME <<'EOF'` in tests/cli/*.test), one file
# each.
set -euo pipefail
dir=${1:?usage: seeds.sh DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$dir"
for f in "$root"/examples/*.net "$root"/examples/*/*.net "$root"/examples/*.pnml \
  "$root"/examples/*/*.pnml; do
  cp "$f" "$dir/example-$(basename "$(dirname "$f")")-$(basename "$f")"
done
awk -v dir="$dir" '
  FNR == 1 { test = FILENAME; sub(/.*\//, "", test); sub(/\.test$/, "", test) }
  !inside && /^net [^ ]+ <<.EOF2?.$/ {
    name = $2; gsub(/\//, "-", name); file = dir "/" test "-" name; end = $3; gsub(/[<'\'']/, "", end); inside = 1
    printf "" >file; next
  }
  inside && $0 == end { inside = 0; close(file); next }
  inside { print >>file }
' "$root"/tests/cli/*.test
