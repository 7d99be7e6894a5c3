#!/usr/bin/env bash
# The layout of a release marlo: the functions of src/main/marlo.order are in the program (a list
# gone stale as functions are renamed costs resident memory on every small run; bench/hotcode.py
# writes it again) and lie side by side, at most twice their own size from the first to the last.
# usage: bash check.sh MARLO ORDER; exits 77 (skipped) when nm is not installed.
set -uo pipefail
if ! command -v nm >/dev/null 2>&1; then
  echo "nm not found: skipped"
  exit 77
fi
marlo=$1 order=$2
nm -S "$marlo" | awk -v order="$order" '
  function hex(s, i, v) {
    v = 0
    for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return v
  }
  BEGIN { while ((getline name <order) > 0) { listed[name] = 1; n++ } }
  NF == 4 && ($4 in listed) {
    found[$4] = 1
    start = hex($1); end = start + hex($2); size += hex($2)
    if (lo == "" || start < lo) lo = start
    if (end > hi) hi = end
  }
  END {
    for (name in listed) if (!(name in found)) { missing++; if (missing <= 5) some = some " " name }
    status = 0
    if (missing > n / 10) {
      printf "%d of the %d functions of %s are not in marlo, among them%s: run bench/hotcode.py\n",
        missing, n, order, some
      status = 1
    }
    if (hi - lo > 2 * size) {
      printf "the listed functions, %d bytes, are spread over %d bytes\n", size, hi - lo
      status = 1
    }
    exit status
  }'
