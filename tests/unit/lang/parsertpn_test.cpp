#include "lang/parsertpn.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lang/parser.hpp"

namespace scg {
namespace {

// A parser with the input stream it reads.
struct source {
  std::istringstream in;
  parser p;
  explicit source(std::string text) : in(std::move(text)), p(in) {}
};

std::shared_ptr<net> parseOK(const std::string& input) {
  source src(input);
  Status st = src.p.parse();
  EXPECT_FALSE(st) << input << ":" << st->text;
  return src.p.net;
}

std::string parseError(const std::string& input) {
  source src(input);
  Status st = src.p.parse();
  return st ? st->text : "ok";
}

// Every per-transition list has one entry per transition and every index is inside the lists.
void expectConsistent(const net& n) {
  const size_t nt = n.trans.size();
  for (size_t size : {n.label.size(), n.staticInterval.size(), n.cond.size(), n.inhibcond.size(),
                      n.inpt.size(), n.delta.size(), n.prio.size()}) {
    EXPECT_EQ(size, nt);
  }
  auto placesInside = [&](const marking& m) {
    for (const atom& a : m) EXPECT_TRUE(a.value >= 0 && a.value < n.nplaces()) << a.value;
  };
  placesInside(n.initialMarking);
  for (size_t t = 0; t < nt; t++) {
    placesInside(n.cond[t]);
    placesInside(n.inhibcond[t]);
    placesInside(n.inpt[t]);
    placesInside(n.delta[t]);
    for (int64_t u : n.prio[t]) EXPECT_TRUE(u >= 0 && u < n.ntrans()) << u;
  }
  if (n.rel.sets) {
    for (const set::Set& c : *n.rel.sets) {
      for (int64_t u : c) EXPECT_TRUE(u >= 0 && u < n.ntrans()) << u;
    }
  }
}

TEST(Combination, CurrentNetFirstThenTheStackFromTheTop) {
  struct Case {
    std::string in;
    std::string name;
    std::vector<std::string> trans;
  };
  for (const Case& c : {
           Case{"net A tr t merge 0", "{(A.1)}", {"{t.1}"}},
           Case{"net A tr t merge 1", "{(A.1)}", {"{t.1}"}},
           Case{"net A tr t new net B tr u merge 2", "{(B.1 + A.2)}", {"{u.1}", "{t.2}"}},
           Case{"net A tr t new net B tr u new net C tr v merge 3",
                "{(C.1 + B.2 + A.3)}",
                {"{v.1}", "{u.2}", "{t.3}"}},
           Case{"net A tr t dup 2 merge 3", "{(A.1 + A.2 + A.3)}", {"{t.1}", "{t.2}", "{t.3}"}},
           Case{"net A tr t :x new net B tr u sync 2", "{(B.1 | A.2)}", {"{u.1}", "{t.2}"}},
           // The nets below the ones combined stay on the stack.
           Case{"net A tr t new net B tr u new net C merge 2", "{(C.1 + B.2)}", {"{u.2}"}},
       }) {
    SCOPED_TRACE(c.in);
    std::shared_ptr<net> n = parseOK(c.in);
    EXPECT_EQ(n->name, c.name);
    EXPECT_EQ(n->trans, c.trans);
  }
  source src("tr t new tr u new tr v merge 2");
  ASSERT_FALSE(src.p.parse());
  EXPECT_EQ(src.p.tpnstack.size(), 1u);

  // dup pushes independent copies; the current net stays.
  source dup("net A pl p (1) tr t p -> p dup 2 pl p (1)");
  ASSERT_FALSE(dup.p.parse());
  ASSERT_EQ(dup.p.tpnstack.size(), 2u);
  EXPECT_EQ(dup.p.net->initialMarking, (marking{{0, 2}}));
  for (const auto& copy : dup.p.tpnstack) EXPECT_EQ(copy->initialMarking, (marking{{0, 1}}));
  EXPECT_NE(dup.p.tpnstack[0].get(), dup.p.tpnstack[1].get());
}

TEST(Ren, RenamesEachLabelAtMostOnce) {
  struct Case {
    std::string ren;
    std::vector<std::string> labels;  // of transitions labelled a, b, c, d and unlabelled
  };
  for (const Case& c : {
           Case{"ren x/a y/c", {"x", "b", "y", "d", ""}},
           Case{"ren x a y c", {"x", "b", "y", "d", ""}},
           Case{"ren /b", {"a", "", "c", "d", ""}},
           Case{"ren x/b/c", {"a", "x", "", "d", ""}},
           // Swapped pairs: a becomes b and b becomes c, never a becomes c.
           Case{"ren b/a c/b", {"b", "c", "c", "d", ""}},
           Case{"ren x/a y/a", {"x", "b", "c", "d", ""}},
           Case{"ren x/zz", {"a", "b", "c", "d", ""}},
       }) {
    SCOPED_TRACE(c.ren);
    // The token that ends the list is read again: the declaration after ren is parsed.
    std::shared_ptr<net> n = parseOK("tr t :a tr u :b tr v :c tr w :d tr z " + c.ren + " tr last");
    EXPECT_EQ(n->trans.back(), "last");
    n->label.pop_back();
    EXPECT_EQ(n->label, c.labels);
  }
}

TEST(Remove, KeepsPlacesAndRenumbersTransitions) {
  std::shared_ptr<net> n = parseOK("pl lone (1) tr t :a p -> q tr u :b q -> p remove a");
  EXPECT_EQ(n->places, (std::vector<std::string>{"lone", "p", "q"}));
  EXPECT_EQ(n->initialMarking, (marking{{0, 1}}));
  EXPECT_EQ(n->trans, std::vector<std::string>{"u"});
  EXPECT_EQ(n->cond[0], (marking{{2, 1}}));
}

TEST(Intersect, PopsOneNetAndReadsTheLabelsThatFollow) {
  std::shared_ptr<net> n = parseOK("tr a :x tr b :y new tr c :x tr d :y intersect y tr e");
  EXPECT_EQ(n->trans, (std::vector<std::string>{"{c.1}", "{d.1}", "{a.2}", "{b.2}", "e"}));
  ASSERT_TRUE(n->rel.present());
  EXPECT_EQ(*n->rel.sets, (std::vector<set::Set>{{0}, {1, 3}, {2}}));
}

// After a combination the names of the new net are the ones declarations use: a name of the
// combined net reaches its place or transition, any other name makes a new one.
TEST(DeclarationsAfterACombination, UseTheNamesOfTheNewNet) {
  std::shared_ptr<net> n = parseOK(
      "tr t :a p -> q tr u :b q -> p dup 1 merge 2 "
      "pl {p.1} (1) tr {u.2} :c [1,2] tr t p -> r pr {t.1} > {u.2} t pxl {t.1}");
  EXPECT_EQ(n->places, (std::vector<std::string>{"{p.1}", "{q.1}", "{p.2}", "{q.2}", "p", "r"}));
  EXPECT_EQ(n->trans, (std::vector<std::string>{"{t.1}", "{u.1}", "{t.2}", "{u.2}", "t"}));
  EXPECT_EQ(n->initialMarking, (marking{{0, 1}}));
  EXPECT_EQ(n->label, (std::vector<std::string>{"a", "b", "a", "c", ""}));
  EXPECT_EQ(n->cond[3], (marking{{3, 1}}));
  EXPECT_EQ(n->cond[4], (marking{{4, 1}}));
  EXPECT_EQ(n->prio[0], (set::Set{3, 4}));
  EXPECT_TRUE(n->rel.present());
  expectConsistent(*n);

  // remove renumbers the transitions: u, now transition 0, is found by its name.
  n = parseOK("tr t :a tr u :b p -> remove a tr u q -> pr u > u");
  EXPECT_EQ(n->trans, std::vector<std::string>{"u"});
  EXPECT_EQ(n->cond[0], (marking{{0, 1}, {1, 1}}));
  EXPECT_EQ(n->prio[0], (set::Set{0}));
  expectConsistent(*n);

  for (const char* in : {
           "tr t :a p -> q new tr u :a q -> r sync 2 tr {u.1|t.2} p tr t x -> y pr t > {u.1|t.2}",
           "tr t :a p -> q new tr u :a q -> r intersect tr v :a pxl {u.1} {t.2} v tr t",
           "tr a :x tr b :x pxl a b new tr c :x merge 2 tr a :x tr c pxl {a.2} {b.2} a",
       }) {
    SCOPED_TRACE(in);
    expectConsistent(*parseOK(in));
  }
}

// A scratch directory of net files, removed at the end of the test.
struct scratch {
  std::filesystem::path dir;
  scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "marlo-load-XXXXXX").string();
    dir = mkdtemp(pattern.data());
  }
  ~scratch() { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }
};

int64_t openFiles() {
  int64_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    n++;
  }
  return n;
}

TEST(Load, ReadsTheNetOfTheFileAndClosesIt) {
  scratch s;
  const std::string d = s.dir.string();
  const std::string comp = s.write("comp.net", "net C pl p (1) tr t :a p -> p\n");
  s.write("twice.net", "load " + comp + " dup 1 merge 2\n");
  s.write("bad.net", "tr\n");
  s.write("more.net", "tr t new\n");
  s.write("prio.net", "tr t pr t > t\n");
  s.write("self.net", "load " + d + "/./self.net\n");
  s.write("a.net", "load " + d + "/b.net\n");
  s.write("b.net", "load " + d + "/c.net\n");
  s.write("c.net", "load " + d + "/a.net\n");

  const int64_t before = openFiles();
  // twice.net starts with load, which leaves its empty first net on its stack: no result.
  source ok("tr x load " + d + "/twice.net\ntr y");
  Status st = ok.p.parse();
  ASSERT_FALSE(st) << st->text;
  EXPECT_EQ(ok.p.net->name, "{(C.1 + C.2)}");
  EXPECT_EQ(ok.p.net->trans, (std::vector<std::string>{"{t.1}", "{t.2}", "y"}));
  ASSERT_EQ(ok.p.tpnstack.size(), 1u);
  EXPECT_EQ(ok.p.tpnstack[0]->trans, std::vector<std::string>{"x"});
  EXPECT_EQ(openFiles(), before);

  // The message of a file loaded at pos that failed with inner.
  auto nested = [&](const std::string& file, const std::string& pos, const std::string& inner) {
    return " error parsing file " + d + "/" + file + " at line: " + pos + ": " + inner;
  };
  const std::string cycle = ": load cycle, the file is already being loaded";
  struct Case {
    std::string file;
    std::string want;
  };
  for (const Case& c : {
           Case{"bad.net",
                nested("bad.net", "2 column: 4",
                       " found \"EOF\", expected valid transition name at line: 2 column: 0")},
           Case{"more.net", " tpn file has too many results at line: 2 column: 4"},
           Case{"prio.net",
                nested("prio.net", "2 column: 4", "cyclic dependencies in priority for t")},
           // The same file under another spelling of its path is still the same file.
           Case{"self.net",
                nested("self.net", "2 column: 4",
                       " error loading file " + d + "/./self.net at line: 1 column: 4" + cycle)},
           Case{"a.net", nested("a.net", "2 column: 4",
                                nested("b.net", "1 column: 4",
                                       nested("c.net", "1 column: 4",
                                              " error loading file " + d +
                                                  "/a.net at line: 1 column: 4" + cycle)))},
       }) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(parseError("# comment\nload " + d + "/" + c.file + " "), c.want);
    EXPECT_EQ(openFiles(), before);
  }
}

// Runs f on a thread whose stack holds a few hundred small frames at most.
template <class F>
void onSmallStack(F f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<F*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &f), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// A chain of loads, each file loading the next, is parsed without recursion: on a stack that
// a recursive descent through the files would overflow long before the end. Every file stays
// open until the chain unwinds, so the chain stays below the usual limit of open files.
TEST(Load, ALongChainOfLoadsTakesNoStack) {
  scratch s;
  const std::string d = s.dir.string();
  const int depth = 900;
  for (int i = 0; i < depth; i++) {
    s.write("f" + std::to_string(i), "load " + d + "/f" + std::to_string(i + 1) + " tr t\n");
  }
  s.write("f" + std::to_string(depth), "pl p (1) tr last p -> p\n");
  // A failure at the end of the chain comes back through every file that loaded it.
  s.write("g" + std::to_string(depth), "tr\n");
  for (int i = 0; i < depth; i++) {
    s.write("g" + std::to_string(i), "load " + d + "/g" + std::to_string(i + 1) + "\n");
  }
  std::string chained, failed;
  std::vector<std::string> trans;
  onSmallStack([&] {
    source ok("load " + d + "/f0\n");
    Status st = ok.p.parse();
    chained = st ? st->text : "ok";
    trans = ok.p.net->trans;
    failed = parseError("load " + d + "/g0\n");
  });
  EXPECT_EQ(chained, "ok");
  EXPECT_EQ(trans, (std::vector<std::string>{"last", "t"}));
  EXPECT_EQ(failed.find(" error parsing file " + d + "/g0 at line: 1 column: 4:  error parsing"),
            0u);
  EXPECT_NE(failed.find("g900 at line: 1 column: 4:  found \"EOF\", expected valid transition "
                        "name at line: 2 column: 0"),
            std::string::npos);
}

TEST(Load, AFailedReadOrANulInTheNameIsAnError) {
  // Opening /proc/self/mem succeeds, reading it at offset 0 fails.
  EXPECT_EQ(parseError("load /proc/self/mem "),
            " error loading file /proc/self/mem at line: 1 column: 4: read /proc/self/mem: "
            "input/output error");
  // The system would read the name only up to the NUL, another file.
  EXPECT_EQ(parseError(std::string("load a\0b ", 10)),
            " found \"a\\x00\", expected a file name at line: 1 column: 4");
}

}  // namespace
}  // namespace scg
