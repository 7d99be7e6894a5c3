#!/usr/bin/env python3
"""Writes scalable time Petri nets for the exploration benchmark.

usage: gen.py FAMILY N
  cycles N     N independent two-step timed cycles (2N transitions)
  shared N     N transitions sharing one marked input place, each to a place of its own
  ring N       a ring of N transitions carrying one token: N classes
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


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in (
        "cycles", "shared", "ring", "pipeline", "prodcons", "watch", "watchlate", "merged",
        "synced", "pxlcycles", "lanes", "tokens",
    ):
        sys.exit(__doc__)
    family, n = sys.argv[1], int(sys.argv[2])
    print("\n".join(globals()[family](n)))


if __name__ == "__main__":
    main()
