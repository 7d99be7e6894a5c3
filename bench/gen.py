#!/usr/bin/env python3
"""Writes scalable time Petri nets for the exploration benchmark.

usage: gen.py FAMILY N
  cycles N     N independent two-step timed cycles (2N transitions)
  shared N     N transitions sharing one marked input place, each to a place of its own
  ring N       a ring of N transitions carrying one token: N classes
  chain N      a line of N transitions carrying one token: N + 1 classes, the last one dead
  pipeline N   a ring of N stages carrying 3 tokens, stages with overlapping delays
  prodcons N   N producers and N consumers sharing a bounded buffer of capacity 3
  watch N      N observed timed cycles and a fault f whose alarm comes within 2 time units
               (diagnosable for -diag -fault f)
  watchlate N  the same, but the alarm may be put off forever (not diagnosable)
  merged N     N/3 copies of a worker merged, then regrouped by label (sync 1): N transitions
  synced N     N/2 copies of a cell synced on one shared tick: N + 1 transitions
  pxlcycles N  N timed cycles whose returns fire two by two (pxl groups)
  lanes N      three independent timed rings of N stages, one token each: N^3 markings, few
               domains
  tokens N     a timed ring of N stages carrying 4 tokens: many markings and many domains
Untimed families (every interval [0,w[, the default of a transition declared without one):
  kanban N     the four-cell kanban system, 16 places and 16 transitions, N tokens per cell:
               160, 4 600, 58 400, 454 475, 2 546 432, 11 261 376 markings for N = 1..6
  philosophers N
               N dining philosophers, 5 places and 5 transitions each (think, take the left or
               the right fork first, take the other, eat and put both back): 3^N markings
  wide N       N cells sharing one permit, a cell takes it and gives it back: 2N transitions,
               N + 1 markings, the first of which enables N transitions at once
  denseguard N a readers-writers mutex with N writers and N/50 readers (at least 1): a writer
               reads every reader's free place, so each firing affects every writer:
               2(N + N/50) transitions, N + 2^(N/50) markings
  mixed N      N machines in a ring passing parts on through buffers of 2, an idle machine
               may break down and be repaired: 4N transitions, one in 25 of them timed
  mixedfree N  the same net with every interval removed (64 149 markings for N = 6, 503 163
               for N = 7)
"""
import sys


def cycles(n):
    lines = [f"net cycles{n}"]
    for i in range(n):
        lines.append(f"tr s{i} [1,{2 + i % 3}] a{i} -> b{i}")
        lines.append(f"tr r{i} [{i % 2},3] b{i} -> a{i}")
        lines.append(f"pl a{i} (1)")
    return lines


def shared(n):
    lines = [f"net shared{n}", "pl p (1)"]
    for i in range(n):
        lines.append(f"tr t{i} [{i % 3},{3 + i % 4}] p -> q{i}")
    return lines


def ring(n):
    lines = [f"net ring{n}", "pl p0 (1)"]
    for i in range(n):
        lines.append(f"tr t{i} [1,{1 + i % 2}] p{i} -> p{(i + 1) % n}")
    return lines


def chain(n):
    lines = [f"net chain{n}", "pl p0 (1)"]
    for i in range(n):
        lines.append(f"tr t{i} [1,{1 + i % 2}] p{i} -> p{i + 1}")
    return lines


def pipeline(n, tokens=3, name="pipeline"):
    lines = [f"net {name}{n}"]
    for i in range(n):
        lines.append(f"tr t{i} [{i % 3},{3 + i % 4}] p{i} -> p{(i + 1) % n}")
    lines.append(f"pl p0 ({tokens})")
    return lines


def prodcons(n):
    lines = [f"net prodcons{n}", "pl free (3)"]
    for i in range(n):
        lines.append(f"tr produce{i} [{1 + i % 2},{4 + i % 3}] idle{i} -> ready{i}")
        lines.append(f"tr put{i} [0,1] ready{i} free -> idle{i} full")
        lines.append(f"tr get{i} [1,{2 + i % 2}] full waiting{i} -> free busy{i}")
        lines.append(f"tr consume{i} [2,{5 + i % 2}] busy{i} -> waiting{i}")
        lines.append(f"pl idle{i} (1)")
        lines.append(f"pl waiting{i} (1)")
    return lines


def watch(n, late=False):
    lines = [f"net watch{n}", "pl ok (1)", "tr f : f [0,w[ ok -> bad",
             f"tr alarm : alarm [1,{'w[' if late else '2]'} bad -> bad"]
    for i in range(n):
        lines.append(f"tr s{i} : s{i} [1,{2 + i % 3}] a{i} -> b{i}")
        lines.append(f"tr r{i} [{i % 2},3] b{i} -> a{i}")
        lines.append(f"pl a{i} (1)")
    return lines


def watchlate(n):
    return watch(n, late=True)


def merged(n):
    k = max(1, n // 3)
    return [
        f"# transitions: {3 * k}",
        "net worker",
        "pl idle (1)",
        "tr take :get [1,2] idle -> busy",
        "tr work [2,4] busy -> done",
        "tr give :put [0,1] done -> idle",
        f"dup {k - 1}",
        f"merge {k}",
        "sync 1",
    ]


def synced(n):
    k = max(1, n // 2)
    return [
        f"# transitions: {2 * k + 1}",
        "net cell",
        "pl a (1)",
        "tr tick :tick [1,1] a -> b",
        "tr f [0,2] b -> c",
        "tr g [1,3] c -> a",
        f"dup {k - 1}",
        f"sync {k}",
    ]


def pxlcycles(n):
    lines = [f"net pxlcycles{n}"]
    for i in range(n):
        lines.append(f"tr s{i} [1,{2 + i % 3}] a{i} -> b{i}")
        lines.append(f"tr r{i} : g{i // 2} [{i % 2},3] b{i} -> a{i}")
        lines.append(f"pl a{i} (1)")
    # After every transition: a group only holds transitions declared before it.
    for i in range(0, n - 1, 2):
        lines.append(f"pxl r{i} r{i + 1}")
    return lines


def lanes(n):
    lines = [f"net lanes{n}"]
    for k in range(3):
        for i in range(n):
            lines.append(f"tr t{k}_{i} [{(i + k) % 2},{2 + (i + k) % 3}] p{k}_{i} -> p{k}_{(i + 1) % n}")
        lines.append(f"pl p{k}_0 (1)")
    return lines


def tokens(n):
    return pipeline(n, tokens=4, name="tokens")


def kanban(n):
    # Cell i machines a part (pm), which comes out good (pout) or goes back for rework (pback);
    # p is the cell's pool of kanban cards. Cell 1 feeds cells 2 and 3, which both feed cell 4.
    lines = [f"net kanban{n}"]
    for i in range(1, 5):
        lines.append(f"tr redo{i} pm{i} -> pback{i}")
        lines.append(f"tr back{i} pback{i} -> pm{i}")
        lines.append(f"tr ok{i} pm{i} -> pout{i}")
    lines.append("tr in1 p1 -> pm1")
    lines.append("tr synch1_23 pout1 p2 p3 -> p1 pm2 pm3")
    lines.append("tr synch4_23 pout2 pout3 p4 -> p2 p3 pm4")
    lines.append("tr out4 pout4 -> p4")
    for i in range(1, 5):
        lines.append(f"pl p{i} ({n})")
    return lines


def philosophers(n):
    # Fork i lies between philosophers i and i + 1 (mod n); philosopher i eats with forks i - 1
    # and i, taking either first.
    lines = [f"net philosophers{n}"]
    for i in range(n):
        left, right = f"fork{(i - 1) % n}", f"fork{i}"
        lines.append(f"tr takeleft{i} think{i} {left} -> hasleft{i}")
        lines.append(f"tr takeright{i} think{i} {right} -> hasright{i}")
        lines.append(f"tr thenright{i} hasleft{i} {right} -> eat{i}")
        lines.append(f"tr thenleft{i} hasright{i} {left} -> eat{i}")
        lines.append(f"tr done{i} eat{i} -> think{i} {left} {right}")
        lines.append(f"pl think{i} (1)")
        lines.append(f"pl fork{i} (1)")
    return lines


def wide(n):
    lines = [f"net wide{n}", "pl permit (1)"]
    for i in range(n):
        lines.append(f"tr take{i} idle{i} permit -> busy{i}")
        lines.append(f"tr give{i} busy{i} -> idle{i} permit")
        lines.append(f"pl idle{i} (1)")
    return lines


def denseguard(n):
    # A writer needs every reader's free place (read arcs) and the writers' token; a reader needs
    # the writers' token to be there (a read arc) and takes its own free place.
    readers = max(1, n // 50)
    frees = " ".join(f"free{r}?1" for r in range(readers))
    lines = [f"net denseguard{n}", "pl nowriter (1)"]
    for r in range(readers):
        lines.append(f"tr startread{r} rest{r} free{r} nowriter?1 -> reading{r}")
        lines.append(f"tr endread{r} reading{r} -> rest{r} free{r}")
        lines.append(f"pl rest{r} (1)")
        lines.append(f"pl free{r} (1)")
    for w in range(n):
        lines.append(f"tr startwrite{w} sleep{w} nowriter {frees} -> writing{w}")
        lines.append(f"tr endwrite{w} writing{w} -> sleep{w} nowriter")
        lines.append(f"pl sleep{w} (1)")
    return lines


def mixed(n, timed=True):
    # Machine i takes a part from its buffer, works on it and puts it in the next buffer when that
    # has room; an idle machine may break down and be repaired. Buffers hold 2 parts, 1 at the
    # start. Transition k (in order of declaration) is timed when k % 25 == 0.
    lines = [f"net {'mixed' if timed else 'mixedfree'}{n}"]
    arcs = []
    for i in range(n):
        j = (i + 1) % n
        arcs.append((f"start{i}", f"idle{i} buf{i} -> busy{i} room{i}"))
        arcs.append((f"finish{i}", f"busy{i} room{j} -> idle{i} buf{j}"))
        arcs.append((f"fail{i}", f"idle{i} -> down{i}"))
        arcs.append((f"repair{i}", f"down{i} -> idle{i}"))
    for k, (name, body) in enumerate(arcs):
        interval = f" [{1 + k % 2},{3 + k % 3}]" if timed and k % 25 == 0 else ""
        lines.append(f"tr {name}{interval} {body}")
    for i in range(n):
        lines += [f"pl idle{i} (1)", f"pl buf{i} (1)", f"pl room{i} (1)"]
    return lines


def mixedfree(n):
    return mixed(n, timed=False)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in (
        "cycles", "shared", "ring", "chain", "pipeline", "prodcons", "watch", "watchlate", "merged",
        "synced", "pxlcycles", "lanes", "tokens", "kanban", "philosophers", "wide", "denseguard",
        "mixed", "mixedfree",
    ):
        sys.exit(__doc__)
    family, n = sys.argv[1], int(sys.argv[2])
    print("\n".join(globals()[family](n)))


if __name__ == "__main__":
    main()
