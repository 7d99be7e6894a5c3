#pragma once

// What the fuzz targets let the composition commands reach: load only a fixed set of small
// files, written by makeLoadableFiles in a directory of the fuzzer's own, and copies of a net
// only a few at a time.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <string>

namespace fuzz {

/// The files that a fuzzed input may load: a plain net, one that loads and combines, one that
/// loads itself, a directory, a file with a parse error, one that leaves a net on its stack, one
/// with cyclic priorities and a net in PNML. Any other name is refused before parsing.
inline const std::set<std::string> loadable = {"a", "b", "c", "d", "e", "f", "g", "h", "missing"};

inline void writeFile(const char* name, const char* text) { std::ofstream(name) << text; }

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// Whether word (in any letter case) starts at in[i].
inline bool wordAt(const std::string& in, size_t i, const char* word) {
  for (size_t k = 0; word[k] != '\0'; k++) {
    if (i + k >= in.size() || (in[i + k] | 0x20) != word[k]) return false;
  }
  return true;
}

/// Whether the input loads only the fixed files and copies a net at most 16 times at once. A load
/// command reads the word after its keyword as the file name, whatever ended the keyword; larger
/// copies only make slow inputs out of the products of sync.
inline bool acceptable(const std::string& in) {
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

/// Makes a fresh directory the working directory and writes the loadable files there.
inline void makeLoadableFiles() {
  char dir[] = "/tmp/marlo-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) abort();
  writeFile("a", "net A pl p (1) tr t :x [1,2] p -> q tr u :y q -> p pr t > u\n");
  writeFile("b", "load a dup 1 sync 2 ren z/x remove y tr v :z\n");
  writeFile("c", "load c\n");
  mkdir("d", 0755);
  writeFile("e", "tr t [5,2]\n");
  writeFile("f", "tr t new tr u\n");
  writeFile("g", "tr t tr u pr t > u pr u > t\n");
  writeFile("h",
            "\n<?xml version=\"1.0\"?>\n<pnml><net id=\"h\" "
            "type=\"http://www.pnml.org/version-2009/grammar/ptnet\"><page id=\"g\">"
            "<place id=\"{p}\"><initialMarking><text>2</text></initialMarking></place>"
            "<transition id=\"t\"><toolspecific tool=\"marlo\" version=\"1\"><interval>[1,2]"
            "</interval><label>x</label></toolspecific></transition><arc id=\"a\" source=\"{p}\" "
            "target=\"t\"/></page></net></pnml>\n");
}

}  // namespace fuzz
