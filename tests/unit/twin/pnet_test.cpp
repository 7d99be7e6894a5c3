#include "twin/pnet.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/fixture.hpp"
#include "net/net.hpp"

namespace scg {
namespace {

using fixture::parseNet;

workTask initialClass(const SYSTEM& sys) {
  workTask w;
  w.marking = sys.Net().initialMarking;
  w.enabled = sys.Net().enabled(w.marking);
  w.dbm = sys.InitDBM(w.enabled);
  return w;
}

std::vector<std::string> names(SYSTEM& sys, const workTask& w, bool uselt = false) {
  std::vector<std::string> r;
  for (sys.Range(w); sys.HasNext(); sys.Next()) r.push_back(sys.Name(uselt));
  return r;
}

// The sets of rel are {a,b} {a,c} {b,f} {d,e}, in that order. c cannot fire first ([5,6]
// against upper bounds of 1), f is not enabled, and d and e both take the token of p: {d,e}
// is offered only when p holds two tokens. No singleton is left, so nothing fires alone.
TEST(PSystem, OffersTheSetsWhoseMembersFireTogether) {
  struct Case {
    std::string p;
    std::vector<std::string> sets;
  };
  for (const Case& c : {Case{"1", {"axb"}}, Case{"2", {"axb", "dxe"}}}) {
    SCOPED_TRACE("p holds " + c.p);
    std::shared_ptr<net> n = parseNet("pl p (" + c.p +
                                      ")\npl q (1)\npl r (1)\n"
                                      "tr a :s [0,1] p\ntr b :s [0,1] q\ntr c :s [5,6] r\n"
                                      "tr d :t [0,1] p\ntr e :t [0,1] p\ntr f :s [0,1] z\n"
                                      "pxl a b\npxl a c\npxl d e\npxl b f\n");
    for (bool isstrong : {false, true}) {
      psystem sys(n, isstrong);
      EXPECT_EQ(names(sys, initialClass(sys)), c.sets);
    }
  }
}

TEST(PSystem, NameAndPropsOfASet) {
  std::shared_ptr<net> n = parseNet(
      "pl p (1)\npl q (1)\npl r (1)\n"
      "tr a :s [0,1] p\ntr b :s [0,1] q\ntr c [0,1] r\n"
      "pxl a b\n");
  psystem sys(n, false);
  sys.Range(initialClass(sys));
  ASSERT_TRUE(sys.HasNext());
  EXPECT_EQ(sys.Name(false), "axb");
  EXPECT_EQ(sys.Name(true), "axb:\"s\"");
  EXPECT_EQ(sys.Props(false), (std::vector<kprop>{{"a", 1}, {"b", 1}}));
  EXPECT_EQ(sys.Props(true), (std::vector<kprop>{{"s", 1}}));
  sys.Next();
  ASSERT_TRUE(sys.HasNext());
  EXPECT_EQ(sys.Name(false), "c");
  EXPECT_EQ(sys.Name(true), "c:\"i\"");
  EXPECT_EQ(sys.Props(false), (std::vector<kprop>{{"c", 1}}));
  EXPECT_TRUE(sys.Props(true).empty());
  sys.Next();
  EXPECT_FALSE(sys.HasNext());
}

TEST(PSystem, APresentEmptyRelationFiresNothing) {
  std::shared_ptr<net> n = parseNet("pl p (1)\ntr a [0,1] p\n");
  n->rel = relation::Relation{std::vector<set::Set>{}};
  psystem sys(n, false);
  EXPECT_TRUE(names(sys, initialClass(sys)).empty());
}

std::string setsOf(const net& n) {
  std::string s;
  for (const set::Set& group : *n.rel.sets) {
    if (!s.empty()) s += " ";
    for (size_t k = 0; k < group.size(); k++) {
      s += (k > 0 ? "x" : "") + n.trans[static_cast<size_t>(group[k])];
    }
  }
  return s;
}

// Transitions of the first net come first (.1), then those of the second (.2). Every pair of a
// first and a second transition with the same non-empty label is one set; the others fire
// alone: unlabelled ones, and labels found in one net only.
TEST(MakePNet, PairsTheTransitionsOfASharedLabel) {
  struct Case {
    std::string what, n1, n2, sets;
  };
  const Case cases[] = {
      {"one shared label", "tr x :a p", "tr y :a q", "{x.1}x{y.2}"},
      {"two by three", "tr x :a p\ntr y :a p\ntr u p",
       "tr z :a q\ntr v q\ntr w :a q\ntr k :a q\ntr o :b q",
       "{x.1}x{z.2} {x.1}x{w.2} {x.1}x{k.2} {y.1}x{z.2} {y.1}x{w.2} {y.1}x{k.2} {u.1} {v.2} "
       "{o.2}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<net> n1 = parseNet("net one\n" + c.n1), n2 = parseNet("net two\n" + c.n2);
    std::shared_ptr<net> p = makePNet(*n1, *n2);
    EXPECT_EQ(p->name, "twin_one_two");
    EXPECT_EQ(setsOf(*p), c.sets);
    EXPECT_FALSE(p->hasprio);
  }
}

// The second copy has no fault transition: f fires alone in the first copy. t synchronises
// with its copy; u, unlabelled, does not.
TEST(TwinP, FaultTransitionsStayInTheFirstCopyAlone) {
  std::shared_ptr<net> n = parseNet("net n\npl p (1)\ntr t :a p\ntr f :f p\ntr u p\n");
  std::shared_ptr<net> p = twinp(*n, "f");
  EXPECT_EQ(p->name, "twin_n_f");
  EXPECT_EQ(p->places, (std::vector<std::string>{"{p.1}", "{p.2}"}));
  EXPECT_EQ(setsOf(*p), "{t.1}x{t.2} {f.1} {u.1} {u.2}");
}

}  // namespace
}  // namespace scg
