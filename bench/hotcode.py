#!/usr/bin/env python3
"""Writes the list of the functions that marlo runs on small nets, for src/main/marlo.order.

A release marlo is linked with these functions side by side (see CMakeLists.txt): the kernel
maps a program's code in blocks of 64 KiB around each page it runs, so code run from a few
hundred scattered functions keeps most of the program resident, while the same functions
together take a few blocks. Each case is run once under callgrind, which records every
instruction run, start-up included; an instruction address names the function whose symbol
covers it. The list is sorted by symbol, so that it does not depend on the layout of the marlo
profiled. A function missing from it is only laid out elsewhere: a stale list costs memory,
never a wrong result.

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
    """The addresses of the instructions run by marlo ARGS."""
    with tempfile.NamedTemporaryFile(dir=cwd) as out:
        subprocess.run(['valgrind', '--tool=callgrind', '--dump-instr=yes',
                        '--callgrind-out-file=' + out.name, marlo] + args,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, cwd=cwd)
        # Cost lines start with an instruction address, absolute (0x...), relative to the
        # previous one (+n, -n) or the same (*).
        addrs, cur = set(), 0
        for line in open(out.name):
            tok = line.split(None, 1)[0] if line.strip() else ''
            if tok.startswith('0x'):
                cur = int(tok, 16)
            elif tok[:1] in ('+', '-') and tok[1:].isdigit():
                cur += int(tok)
            elif tok != '*':
                continue
            addrs.add(cur)
        return addrs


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
    addrs = set()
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
            addrs |= touched(marlo, args, tmp)
    syms = functions(marlo)
    starts = [s[0] for s in syms]
    names = set()
    for a in addrs:
        i = bisect.bisect_right(starts, a) - 1
        if i >= 0 and a < syms[i][0] + syms[i][1]:
            names.add(syms[i][2])
    for name in sorted(names):
        print(name)


if __name__ == '__main__':
    main()
