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

# Nets with the properties asked of them, past a line "%%": the contest files of the examples
# and of the golden tests on the PNML example, the property texts of the golden tests on their
# nets (the faulty ones included), and a few lines of the property language.
ask() { { cat "$1"; printf '\n%%%%\n'; cat "$2"; } >"$dir/ask-$3"; }
ask "$root/examples/sensor.pnml" "$root/examples/sensor-reachability.xml" sensor-reachability
ask "$root/examples/sensor.pnml" "$dir/props-sensor.xml" sensor-contest
for props in prodcons.props bad.props unknown.xml cut.xml laughs.xml; do
  ask "$dir/props-prodcons.net" "$dir/props-$props" "prodcons-$props"
done
ask "$dir/props-quit.net" "$dir/props-quit.props" quit
ask "$dir/props-grow.net" <(echo 'EF q >= 3') grow
i=0
while IFS= read -r line; do
  i=$((i + 1))
  ask "$dir/props-prodcons.net" <(printf '%s\n' "$line") "prodcons-line$i"
done <<'LINES'
tokens: AG free + full = 2
AG not fireable(consume) or deadlock
EF enabled(produce, consume) and not (full >= 1 or free < 1)
most: bound(full, free, full)
EF 2 * full > 1
LINES
