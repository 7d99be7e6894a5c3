#!/usr/bin/env bash
# marlo against SPIN on linear-time properties of untimed nets ([0,w[ everywhere, where the
# state class graph is the marking graph). Each net is written by gen.py and converted to
# Promela by net2pml.py; each property is given once, in marlo's language, and read by SPIN with
# the same atoms as macros: SPIN's never claim comes from its own `spin -f` on the negation, and
# pan is compiled with -O2 -DNOREDUCE -DNOFAIR (no partial-order reduction) and run with -a
# (acceptance cycles), a hash table of 2^w >= 2 * markings slots and a depth bound well above
# the markings. The verdicts must agree (marlo TRUE when pan finds no acceptance cycle), or the
# script fails.
# Per net and property: the verdict, marlo's time and peak memory, pan's time and peak memory
# and pan's stored states (the product), both ratios marlo / SPIN; processor times (user and
# system), fastest of three runs under 10 seconds; the seconds spent compiling pan apart.
# usage: bench/ltl.sh MARLO [FAMILY:N ...]
set -euo pipefail
marlo=${1:?usage: bench/ltl.sh MARLO [FAMILY:N ...]}
shift
marlo=$(cd "$(dirname "$marlo")" && pwd)/$(basename "$marlo")
here=$(cd "$(dirname "$0")" && pwd)
for tool in spin gcc; do
  command -v "$tool" >/dev/null || { echo "ltl.sh: $tool is needed" >&2; exit 1; }
done
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(kanban:3 kanban:4 philosophers:8 philosophers:10)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

cputime() {
  awk 'NR == 2 { split($1 " " $2, f, /[ms ]/); print 60 * f[1] + f[2] + 60 * f[4] + f[5] }' "$tmp/times"
}
run() {
  local name=$1 before
  shift
  times >"$tmp/times"
  before=$(cputime)
  /usr/bin/time -f '%M' -o "$tmp/$name.mem" "$@" >"$tmp/$name.out" || true
  times >"$tmp/times"
  secs=$(awk -v a="$before" -v b="$(cputime)" 'BEGIN { printf "%.3f", b - a }')
  kib=$(tail -1 "$tmp/$name.mem")
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The properties of a family, one a line: a name, then the formula in marlo's language.
properties() {
  case $1 in
    kanban)
      echo "cell1 G p1 + pm1 + pback1 + pout1 = $2"
      echo "cell4 G (pout4 = 0 or pm4 + pback4 = 0 or p4 < $2)"
      echo "gfpm4 G F pm4 >= 1"
      echo "early G pm2 = 0"
      ;;
    philosophers)
      echo "mutex G (eat0 + eat1 <= 1 and eat1 + eat2 <= 1)"
      echo "fork G (fork0 + hasleft1 + hasright0 + eat0 + eat1 = 1)"
      echo "gfeat G F eat0 >= 1"
      echo "early G eat0 = 0"
      ;;
    *) echo "ltl.sh: no properties for $1" >&2; exit 1 ;;
  esac
}

# spinOf NET FORMULA: the macros of the places the formula names (p<index> as net2pml numbers
# them) and SPIN's formula, one per line: "#define ..." lines then the formula.
spinOf() {
  python3 - "$here" "$1" "$2" <<'PY'
import re, sys
sys.path.insert(0, sys.argv[1])
import net2pml
net = net2pml.parse(open(sys.argv[2]).read())
words = {"G": "[]", "F": "<>", "X": "X", "U": "U", "R": "V", "and": "&&", "or": "||", "not": "!"}
# Atoms: maximal runs of tokens between temporal operators, connectives and parentheses.
toks = re.findall(r"\(|\)|[A-Za-z_][A-Za-z0-9_]*|[<>=!]=?|\d+|\+", sys.argv[3])
out, atom, defs = [], [], []
def flush():
    if atom:
        expr = " ".join("p%d" % net.places[t] if t in net.places else ("==" if t == "=" else t) for t in atom)
        defs.append("#define a%d (%s)" % (len(defs), expr))
        out.append("a%d" % (len(defs) - 1))
        atom.clear()
for i, t in enumerate(toks):
    if t in words or t in "()":
        # a parenthesis that opens an atom's group is kept by the atom's own macro
        flush()
        out.append(words.get(t, t))
    else:
        atom.append(t)
flush()
print("\n".join(defs))
print(" ".join(out))
PY
}

printf '%-14s %-6s %-5s %9s %9s %9s %9s %10s %8s %8s %8s\n' net prop value marlo_s marlo_MiB \
  spin_s spin_MiB spin_states pan_cc time_x mem_x
status=0
for c in "${cases[@]}"; do
  family=${c%%:*} n=${c##*:}
  python3 "$here/gen.py" "$family" "$n" >"$tmp/net"
  python3 "$here/net2pml.py" "$tmp/net" >"$tmp/base.pml"
  markings=$("$marlo" "$tmp/net" | awk 'NR == 1 { print $3 }')
  w=10
  while [ $((1 << w)) -lt $((2 * markings)) ]; do w=$((w + 1)); done
  while read -r name formula; do
    spinOf "$tmp/net" "$formula" >"$tmp/spin.txt"
    grep '^#define' "$tmp/spin.txt" >"$tmp/model.pml" || true
    cat "$tmp/base.pml" >>"$tmp/model.pml"
    spin -f "!($(tail -1 "$tmp/spin.txt"))" >>"$tmp/model.pml"
    start=$EPOCHREALTIME
    spin -a model.pml >/dev/null
    gcc -O2 -DNOREDUCE -DNOFAIR -o pan pan.c
    cc=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    pan=(./pan -a "-w$w" "-m$((4 * markings + 1000))")
    run marlo "$marlo" -q "$name: A $formula" "$tmp/net"
    mt=$secs mk=$kib
    value=$(awk 'NR == 1 { print $3 }' "$tmp/marlo.out")
    run pan "${pan[@]}"
    st=$secs sk=$kib
    stored=$(sed -n 's/^ *\([0-9]*\) states, stored.*/\1/p' "$tmp/pan.out")
    spinValue=TRUE
    grep -q 'errors: [1-9]' "$tmp/pan.out" && spinValue=FALSE
    if [ "$value" != "$spinValue" ] || grep -q 'max search depth too small' "$tmp/pan.out"; then
      echo "ltl.sh: $family$n $name: marlo $value, SPIN $spinValue" >&2
      status=1
    fi
    for _ in 1 2; do
      if awk -v s="$mt" 'BEGIN { exit !(s < 10) }'; then
        run marlo "$marlo" -q "$name: A $formula" "$tmp/net"
        mt=$(best "$mt" "$secs") mk=$((kib < mk ? kib : mk))
      fi
      if awk -v s="$st" 'BEGIN { exit !(s < 10) }'; then
        run pan "${pan[@]}"
        st=$(best "$st" "$secs") sk=$((kib < sk ? kib : sk))
      fi
    done
    printf '%-14s %-6s %-5s %9s %9s %9s %9s %10s %8s %8s %8s\n' "$family$n" "$name" "$value" \
      "$mt" "$(mib "$mk")" "$st" "$(mib "$sk")" "$stored" "$cc" "$(ratio "$mt" "$st")" \
      "$(ratio "$mk" "$sk")"
  done < <(properties "$family" "$n")
done
exit $status
