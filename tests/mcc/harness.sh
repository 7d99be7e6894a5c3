#!/usr/bin/env bash
# The contest's entry point run as its harness runs it: in a model folder, the examination in
# BK_EXAMINATION. usage: bash harness.sh MARLO
set -u
export MARLO=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/sensor.pnml" "$work/model.pnml"
cat >"$work/UpperBounds.xml" <<'XML'
<?xml version="1.0"?>
<property-set xmlns="http://mcc.lip6.fr/">
  <property><id>sensor-UpperBounds-00</id><description>automatically generated</description>
    <formula><place-bound><place>done</place></place-bound></formula></property>
  <property><id>sensor-UpperBounds-01</id><description>automatically generated</description>
    <formula><place-bound><place>ok</place><place>fine</place></place-bound></formula></property>
</property-set>
XML
failed=0
# run EXAMINATION EXPECTED: the FORMULA and contest lines of the output.
run() {
  local got
  got=$(cd "$work" && BK_EXAMINATION=$1 bash "$root/mcc/BenchKit_head.sh" 2>/dev/null |
    grep -E '^(FORMULA|CANNOT_COMPUTE|DO_NOT_COMPETE)')
  if [ "$got" != "$2" ]; then
    printf '%s: expected\n%s\ngot\n%s\n' "$1" "$2" "$got"
    failed=1
  fi
}
run UpperBounds "FORMULA sensor-UpperBounds-00 1 TECHNIQUES EXPLICIT STATE_CLASSES
FORMULA sensor-UpperBounds-01 1 TECHNIQUES EXPLICIT STATE_CLASSES"
run ReachabilityDeadlock "FORMULA ReachabilityDeadlock FALSE TECHNIQUES EXPLICIT STATE_CLASSES"
run OneSafe "FORMULA OneSafe TRUE TECHNIQUES EXPLICIT STATE_CLASSES"
run QuasiLiveness "FORMULA QuasiLiveness TRUE TECHNIQUES EXPLICIT STATE_CLASSES"
run StableMarking "FORMULA StableMarking FALSE TECHNIQUES EXPLICIT STATE_CLASSES"
run Liveness "FORMULA Liveness FALSE TECHNIQUES EXPLICIT STATE_CLASSES"
run LTLCardinality "DO_NOT_COMPETE"
# No property file for the examination: marlo fails, the contest reads CANNOT_COMPUTE.
run ReachabilityFireability "CANNOT_COMPUTE"
[ "$failed" = 0 ] && echo "contest entry point: every examination answered"
exit "$failed"
