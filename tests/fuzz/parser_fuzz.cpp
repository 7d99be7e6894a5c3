// libFuzzer entry point: any byte string must parse or fail cleanly, and a parsed net must keep
// its lists aligned and its indices inside them, print and copy. The composition commands run
// too; load is confined to a fixed set of small files in a directory of the fuzzer's own.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "scg/parser.hpp"

namespace {

// The files that a fuzzed input may load: a plain net, one that loads and combines, one that
// loads itself, a directory, a file with a parse error, one that leaves a net on its stack and
// one with cyclic priorities. Any other name is refused before parsing.
const std::set<std::string> loadable = {"a", "b", "c", "d", "e", "f", "g", "missing"};

void writeFile(const char* name, const char* text) { std::ofstream(name) << text; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether word (in any letter case) starts at in[i].
bool wordAt(const std::string& in, size_t i, const char* word) {
  for (size_t k = 0; word[k] != '\0'; k++) {
    if (i + k >= in.size() || (in[i + k] | 0x20) != word[k]) return false;
  }
  return true;
}

// Whether the input loads only the fixed files and copies a net at most 16 times at once. A load
// command reads the word after its keyword as the file name, whatever ended the keyword; larger
// copies only make slow inputs out of the products of sync.
bool acceptable(const std::string& in) {
  for (size_t i = 0; i < in.size(); i++) {
    bool load = wordAt(in, i, "load"), dup = wordAt(in, i, "dup");
    if (!load && !dup) continue;
    size_t j = i + (load ? 4 : 3);
    while (j < in.size() && isSpace(in[j])) j++;
    size_t end = j;
    while (end < in.size() && !isSpace(in[end]) && in[end] != '\0') end++;
    std::string word = in.substr(j, end - j);
    if (load && loadable.count(word) == 0) return false;
    if (dup) {
      size_t digits = 0;
      while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') digits++;
      if (digits > 0 && (digits > 2 || std::stoi(word.substr(0, digits)) > 16)) return false;
    }
  }
  return true;
}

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
  char dir[] = "/tmp/marlo-parser-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) abort();
  writeFile("a", "net A pl p (1) tr t :x [1,2] p -> q tr u :y q -> p pr t > u\n");
  writeFile("b", "load a dup 1 sync 2 ren z/x remove y tr v :z\n");
  writeFile("c", "load c\n");
  mkdir("d", 0755);
  writeFile("e", "tr t [5,2]\n");
  writeFile("f", "tr t new tr u\n");
  writeFile("g", "tr t tr u pr t > u pr u > t\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!acceptable(text)) return 0;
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
