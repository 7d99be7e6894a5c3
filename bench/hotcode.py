#!/usr/bin/env python3
"""Writes the list of the functions that marlo runs on small nets, for src/main/marlo.order.

A release marlo is linked with these functions side by side (see CMakeLists.txt): the kernel
maps a program's code in blocks of 64 KiB around each page it runs, so code run from a few
hundred scattered functions keeps most of the program resident, while the same functions
together take a few blocks. Each case is run once under callgrind, which records every
instruction run, start-up included; an instruction address names the function whose symbol
covers it. The list runs from the function that runs the most instructions to the least (then
by symbol), so that the loops of an exploration lie together in a few pages, and it does not
depend on the layout of the marlo profiled. A function missing from it is only laid out
elsewhere: a stale list costs memory and time, never a wrong result.

usage: bench/hotcode.py MARLO >src/main/marlo.order
"""
import bisect
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, '..', 'examples')

# Nets run with no option: the untimed families of bench/untimed.sh, small, a timed family and
# the examples, and a net without places or transitions (start-up and printing alone).
FAMILIES = [('kanban', 2), ('philosophers', 4), ('wide', 50), ('denseguard', 60), ('mixed', 3),
            ('mixedfree', 3), ('tokens', 4)]
EXAMPLE_NETS = ['ifip.net', 'prodcons.net', 'sensor.net']


def touched(marlo, args, cwd):
    """The instructions run by marlo ARGS: how many times each address ran."""
    with tempfile.NamedTemporaryFile(dir=cwd) as out:
        subprocess.run(['valgrind', '--tool=callgrind', '--dump-instr=yes',
                        '--callgrind-out-file=' + out.name, marlo] + args,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, cwd=cwd)
        # Cost lines start with an instruction address, absolute (0x...), relative to the
        # previous one (+n, -n) or the same (*), then a line number, then its count. The line
        # after a calls= line gives the cost of the call, counted where the callee's
        # instructions are.
        runs, cur, call = {}, 0, False
        for line in open(out.name):
            fields = line.split()
            tok = fields[0] if fields else ''
            if tok.startswith('calls='):
                call = True
                continue
            if tok.startswith('0x'):
                cur = int(tok, 16)
            elif tok[:1] in ('+', '-') and tok[1:].isdigit():
                cur += int(tok)
            elif tok != '*':
                continue
            count = int(fields[2]) if len(fields) > 2 and fields[2].isdigit() else 0
            runs[cur] = runs.get(cur, 0) + (0 if call else count)
            call = False
        return runs


def functions(marlo):
    """The code symbols of marlo as (address, size, name), by address."""
    out = subprocess.run(['nm', '-S', marlo], capture_output=True, text=True, check=True).stdout
    syms = []
    for line in out.splitlines():
        f = line.split()
        if len(f) == 4 and f[2] in 'tTwW':
            syms.append((int(f[0], 16), int(f[1], 16), f[3]))
    return sorted(syms)


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: bench/hotcode.py MARLO')
    marlo = os.path.abspath(sys.argv[1])
    runs = {}
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, 'empty.net')
        with open(empty, 'w') as f:
            f.write('net empty\n')
        cases = [[empty]]
        for family, n in FAMILIES:
            path = os.path.join(tmp, '%s%d.net' % (family, n))
            with open(path, 'w') as f:
                subprocess.run([sys.executable, os.path.join(HERE, 'gen.py'), family, str(n)],
                               stdout=f, check=True)
            cases.append([path])
        cases += [[os.path.join(EXAMPLES, name)] for name in EXAMPLE_NETS]
        for args in cases:
            for a, count in touched(marlo, args, tmp).items():
                runs[a] = runs.get(a, 0) + count
    syms = functions(marlo)
    starts = [s[0] for s in syms]
    cost = {}
    for a, count in runs.items():
        i = bisect.bisect_right(starts, a) - 1
        if i >= 0 and a < syms[i][0] + syms[i][1]:
            cost[syms[i][2]] = cost.get(syms[i][2], 0) + count
    for name in sorted(cost, key=lambda n: (-cost[n], n)):
        print(name)


if __name__ == '__main__':
    main()
