#!/usr/bin/env python3
"""Writes a net as a Promela model whose states are its markings, for SPIN to explore.

usage: net2pml.py [-atomic] NET > MODEL.pml

Reads the part of the net language that the generated families use: net, pl with a marking,
tr with a label, an interval, input and output arcs with weights (p*2), read arcs (p?2) and
inhibitor arcs (p?-2); comments from # to the end of the line. Time is left out: the model has
the behaviour of the net with every interval [0,w[. Anything else (priorities, pxl groups,
composition commands) is refused.

Each place is one byte, named p<index> in order of first appearance; each transition is one
d_step in a single loop, its guard the enabling condition and its body the change of marking
(with -atomic, an atomic block instead). The loop carries an end label, so a dead marking is
not an error, and the process counter never moves between transitions: SPIN stores exactly one
state per reachable marking, as long as no place holds more than 255 tokens.
"""
import re
import sys

TOKEN = re.compile(
    r"""\s+|\#[^\n]*
    |(?P<arrow>->)
    |(?P<interval>[\[\]][^\[\]]*[\[\]])
    |(?P<label>:\s*(\{[^}]*\}|\S+))
    |(?P<marking>\(\d*\))
    |(?P<inhibitor>\?-\d*)
    |(?P<read>\?\d+)
    |(?P<star>\*\d+)
    |(?P<ident>\{[^}]*\}|[A-Za-z_}][A-Za-z0-9_{}.']*)
    |(?P<bad>.)""",
    re.VERBOSE,
)
KEYWORDS = {"tr", "pl", "net", "nt", "pr", "pxl", "new", "dup", "load", "ren", "merge", "sync",
            "remove", "intersect"}


def tokens(text):
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind is None:
            continue
        value = m.group(kind)
        if kind == "ident" and not value.startswith("{") and value.lower() in KEYWORDS:
            kind = value.lower()
        if kind == "bad":
            sys.exit(f"net2pml: unexpected {value!r}")
        yield kind, value


def number(digits):
    return int(digits) if digits else 0


class Net:
    def __init__(self):
        self.name = "net"
        self.places = {}  # name -> index, in order of first appearance
        self.initial = {}
        self.trans = {}  # name -> index
        self.cond, self.inhib, self.delta = [], [], []

    def place(self, name):
        return self.places.setdefault(name, len(self.places))

    def transition(self, name):
        if name not in self.trans:
            self.trans[name] = len(self.trans)
            self.cond.append({})
            self.inhib.append({})
            self.delta.append({})
        return self.trans[name]


def parse(text):
    net = Net()
    toks = list(tokens(text)) + [("eof", "")]
    i = 0
    while toks[i][0] != "eof":
        kind, value = toks[i]
        i += 1
        if kind == "net":
            net.name = toks[i][1]
            i += 1
        elif kind == "pl":
            p = net.place(toks[i][1])
            i += 1
            if toks[i][0] == "label":
                i += 1
            if toks[i][0] == "marking":
                net.initial[p] = net.initial.get(p, 0) + number(toks[i][1][1:-1])
                i += 1
        elif kind == "tr":
            t = net.transition(toks[i][1])
            i += 1
            after = False
            while toks[i][0] in ("arrow", "interval", "label", "ident"):
                kind, value = toks[i]
                i += 1
                if kind == "arrow":
                    after = True
                elif kind == "ident":
                    p = net.place(value)
                    arc, weight = toks[i]
                    if arc == "inhibitor":
                        old = net.inhib[t].get(p)
                        w = number(weight[2:])
                        net.inhib[t][p] = w if old is None else min(old, w)
                        i += 1
                    elif arc == "read":
                        net.cond[t][p] = max(net.cond[t].get(p, 0), number(weight[1:]))
                        i += 1
                    else:
                        w = 1
                        if arc == "star":
                            w = number(weight[1:])
                            i += 1
                        if after:
                            net.delta[t][p] = net.delta[t].get(p, 0) + w
                        else:
                            net.delta[t][p] = net.delta[t].get(p, 0) - w
                            net.cond[t][p] = net.cond[t].get(p, 0) + w
        else:
            sys.exit(f"net2pml: {value!r} is not handled (only net, pl and tr are)")
    return net


def promela(net, block):
    names = {i: n for n, i in net.places.items()}
    out = [f"/* {net.name}: {len(net.places)} places, {len(net.trans)} transitions */"]
    for p in range(len(net.places)):
        k = net.initial.get(p, 0)
        if k > 255:
            sys.exit(f"net2pml: place {names[p]} holds {k} tokens, more than a byte")
        out.append(f"byte p{p} = {k};" if k else f"byte p{p};")
    out += ["", "active proctype net() {", "end:", "  do"]
    for name, t in net.trans.items():
        guard = [f"p{p} >= {w}" for p, w in sorted(net.cond[t].items()) if w > 0]
        guard += [f"p{p} < {w}" for p, w in sorted(net.inhib[t].items())]
        body = [f"p{p} = p{p} {'+' if d > 0 else '-'} {abs(d)}"
                for p, d in sorted(net.delta[t].items()) if d != 0]
        out.append(f"  :: {block} {{ {' && '.join(guard) or 'true'} -> "
                   f"{'; '.join(body) or 'skip'} }} /* {name} */")
    out += ["  od", "}", ""]
    return "\n".join(out)


def main():
    args = sys.argv[1:]
    block = "d_step"
    if args[:1] == ["-atomic"]:
        block, args = "atomic", args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    with open(args[0]) as f:
        sys.stdout.write(promela(parse(f.read()), block))


if __name__ == "__main__":
    main()
