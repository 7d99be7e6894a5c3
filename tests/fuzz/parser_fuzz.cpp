// libFuzzer entry point: any byte string must parse or fail cleanly, and a parsed net must keep
// its lists aligned and its indices inside them, print and copy. The composition commands run
// too; load is confined to a fixed set of small files in a directory of the fuzzer's own.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "fixed_files.hpp"
#include "scg/parser.hpp"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken net: %s\n", what);
    abort();
  }
}

void checkNet(const scg::net& n) {
  const size_t nt = n.trans.size();
  for (size_t size : {n.label.size(), n.staticInterval.size(), n.cond.size(), n.inhibcond.size(),
                      n.inpt.size(), n.delta.size()}) {
    check(size == nt, "per-transition list of another length");
  }
  check(n.prio.size() <= nt, "more priority sets than transitions");
  auto inside = [&](const scg::marking& m) {
    for (const scg::atom& a : m) check(a.value >= 0 && a.value < n.nplaces(), "place index");
  };
  inside(n.initialMarking);
  for (size_t t = 0; t < nt; t++) {
    inside(n.cond[t]);
    inside(n.inhibcond[t]);
    inside(n.inpt[t]);
    inside(n.delta[t]);
  }
  for (const set::Set& s : n.prio) {
    for (int64_t u : s) check(u >= 0 && u < n.ntrans(), "priority index");
  }
  if (n.rel.sets) {
    for (const set::Set& s : *n.rel.sets) {
      for (int64_t u : s) check(u >= 0 && u < n.ntrans(), "partition index");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::makeLoadableFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!fuzz::acceptable(text)) return 0;
  std::istringstream in(text);
  scg::parser p(in);
  if (!p.parse()) {
    checkNet(*p.net);
    std::string printed = p.net->String();
    scg::net copy = p.net->Clone();
    (void)printed;
    (void)copy;
  }
  return 0;
}
