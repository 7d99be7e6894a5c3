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
# The temporal examinations on the untimed mutual exclusion (as PNML): its class graph is its
# marking graph, which keeps branching time.
untimed="$work/mutex"
mkdir "$untimed"
"$MARLO" -pnml "$root/examples/mutex.net" >"$untimed/model.pnml"
# atom NAME PLACE BOUND: "PLACE >= BOUND" as NAME wants it; fireable T.
ge() { echo "<integer-le><integer-constant>$2</integer-constant><tokens-count><place>$1</place></tokens-count></integer-le>"; }
le() { echo "<integer-le><tokens-count><place>$1</place></tokens-count><integer-constant>$2</integer-constant></integer-le>"; }
fireable() { echo "<is-fireable><transition>$1</transition></is-fireable>"; }
# properties EXAMINATION FORMULA...: the examination's file, ids mutex-EXAMINATION-00, -01, ...
properties() {
  local name=$1 k=0 f
  shift
  {
    echo '<?xml version="1.0"?>'
    echo '<property-set xmlns="http://mcc.lip6.fr/">'
    for f in "$@"; do
      printf '  <property><id>mutex-%s-%02d</id><description>automatically generated</description>\n' "$name" "$k"
      printf '    <formula>%s</formula></property>\n' "$f"
      k=$((k + 1))
    done
    echo '</property-set>'
  } >"$untimed/$name.xml"
}
properties CTLCardinality \
  "<all-paths><globally><exists-path><finally>$(ge crit1 1)</finally></exists-path></globally></all-paths>" \
  "<all-paths><globally><disjunction>$(le wait1 0)<all-paths><finally>$(ge crit1 1)</finally></all-paths></disjunction></globally></all-paths>" \
  "<exists-path><until><before>$(ge lock 1)</before><reach>$(ge crit2 1)</reach></until></exists-path>" \
  "<all-paths><globally><integer-le><tokens-count><place>crit1</place><place>crit2</place></tokens-count><integer-constant>1</integer-constant></integer-le></globally></all-paths>"
properties CTLFireability \
  "<all-paths><globally><exists-path><next>$(fireable leave1)</next></exists-path></globally></all-paths>" \
  "<exists-path><globally><negation>$(fireable enter1)</negation></globally></exists-path>" \
  "<exists-path><until><before><negation>$(fireable enter1)</negation></before><reach>$(fireable leave2)</reach></until></exists-path>"
properties LTLCardinality \
  "<all-paths><globally><finally>$(ge lock 1)</finally></globally></all-paths>" \
  "<all-paths><until><before>$(le crit1 0)</before><reach>$(ge crit2 1)</reach></until></all-paths>"
properties LTLFireability \
  "<all-paths><globally><finally>$(fireable enter1)</finally></globally></all-paths>" \
  "<all-paths><next><next>$(fireable leave2)</next></next></all-paths>"
# The same CTL asked of the timed sensor: not answered there.
cat >"$work/CTLFireability.xml" <<'XML'
<?xml version="1.0"?>
<property-set xmlns="http://mcc.lip6.fr/">
  <property><id>sensor-CTLFireability-00</id><description>automatically generated</description>
    <formula><all-paths><globally><exists-path><finally><is-fireable><transition>tick</transition></is-fireable></finally></exists-path></globally></all-paths></formula></property>
</property-set>
XML
failed=0
# run EXAMINATION EXPECTED: the FORMULA and contest lines of the output, in the folder of
# model (the sensor unless given).
run() {
  local got
  got=$(cd "${model:-$work}" && BK_EXAMINATION=$1 bash "$root/mcc/BenchKit_head.sh" 2>/dev/null |
    grep -E '^(FORMULA|CANNOT_COMPUTE|DO_NOT_COMPETE)')
  if [ "$got" != "$2" ]; then
    printf '%s: expected\n%s\ngot\n%s\n' "$1" "$2" "$got"
    failed=1
  fi
}
# answered EXAMINATION COUNT: one answer line per property of the examination's file, with its
# id, in order, each a value or CANNOT_COMPUTE, in the folder of model.
answered() {
  local got want="" k
  got=$(cd "$model" && BK_EXAMINATION=$1 bash "$root/mcc/BenchKit_head.sh" 2>/dev/null |
    grep -E '^(FORMULA|CANNOT_COMPUTE|DO_NOT_COMPETE)' |
    sed -E 's/ (TRUE|FALSE) TECHNIQUES EXPLICIT STATE_CLASSES$/ VALUE/; s/ CANNOT_COMPUTE$/ VALUE/')
  for ((k = 0; k < $2; k++)); do
    want+=$(printf 'FORMULA mutex-%s-%02d VALUE' "$1" "$k")$'\n'
  done
  if [ "$got" != "${want%$'\n'}" ]; then
    printf '%s: expected\n%s\ngot\n%s\n' "$1" "$want" "$got"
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
run StateSpace "DO_NOT_COMPETE"
run CTLFireability "FORMULA sensor-CTLFireability-00 CANNOT_COMPUTE"
model=$untimed run CTLCardinality "FORMULA mutex-CTLCardinality-00 TRUE TECHNIQUES EXPLICIT STATE_CLASSES
FORMULA mutex-CTLCardinality-01 FALSE TECHNIQUES EXPLICIT STATE_CLASSES
FORMULA mutex-CTLCardinality-02 TRUE TECHNIQUES EXPLICIT STATE_CLASSES
FORMULA mutex-CTLCardinality-03 TRUE TECHNIQUES EXPLICIT STATE_CLASSES"
model=$untimed run CTLFireability "FORMULA mutex-CTLFireability-00 FALSE TECHNIQUES EXPLICIT STATE_CLASSES
FORMULA mutex-CTLFireability-01 TRUE TECHNIQUES EXPLICIT STATE_CLASSES
FORMULA mutex-CTLFireability-02 TRUE TECHNIQUES EXPLICIT STATE_CLASSES"
model=$untimed answered LTLCardinality 2
model=$untimed answered LTLFireability 2
# No property file for the examination: marlo fails, the contest reads CANNOT_COMPUTE.
run ReachabilityFireability "CANNOT_COMPUTE"
[ "$failed" = 0 ] && echo "contest entry point: every examination answered"
exit "$failed"
