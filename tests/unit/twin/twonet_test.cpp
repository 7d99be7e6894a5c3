#include "twin/twonet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/strong.hpp"
#include "classes/weak.hpp"
#include "diagnosis/diagnoser.hpp"
#include "lang/operationtpn.hpp"
#include "net/fixture.hpp"
#include "net/naming.hpp"
#include "twin/pnet.hpp"
#include "twin/twinscg.hpp"

namespace scg {
namespace {

using fixture::parseNet;

TEST(Naming, OneOuterBraceRemovedOnEachSide) {
  struct Case {
    std::string name, suffix, safe;
  };
  const Case cases[] = {
      {"p", ".1", "{p.1}"},     {"{a b}", ".2", "{a b.2}"}, {"{x}}", ".1", "{x}.1}"},
      {"{{x}", ".1", "{{x.1}"}, {"", ".2", "{.2}"},         {"{", ".1", "{.1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safeANAME(c.name, c.suffix), c.safe);
  }
  EXPECT_EQ(safeANAME2("t", "{u}"), "{t|u}");
  EXPECT_EQ(safeANAME2("{a|b}", "c"), "{a|b|c}");
  EXPECT_EQ(safeANAMEp("{t.1}", "ptest_"), "{ptest_t.1}");
}

// The copies of a list of names are distinct and read back as one name each; names whose
// usual copy is free and readable keep it, whatever else the list holds.
TEST(Naming, CopyNamesAreDistinctAndReadable) {
  struct Case {
    std::vector<std::string> names, copies;
  };
  const Case cases[] = {
      {{"p", "{a b}", "q.1"}, {"{p.1}", "{a b.1}", "{q.1.1}"}},
      // p keeps {p.1} wherever it stands; {p} and p} take the other form, in order.
      {{"p", "{p}"}, {"{p.1}", "{{p.1}"}},
      {{"{p}", "p"}, {"{{p.1}", "{p.1}"}},
      {{"{p}", "p}", "p"}, {"{{p.1}", "{{p'.1}", "{p.1}"}},
      // {{p} has {{p.1} as its usual copy, free here, so {p} moves on to a prime.
      {{"{{p}", "{p}", "p"}, {"{{p.1}", "{{p'.1}", "{p.1}"}},
      // A "}" inside a name cannot stand inside braces: it is written ")".
      {{"a}b", "}x", "{x}}"}, {"{{a)b.1}", "{{)x.1}", "{{x).1}"}},
      {{"{tr}", "{}", ""}, {"{tr.1}", "{{.1}", "{.1}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.names));
    EXPECT_EQ(copyNames(c.names, ".1"), c.copies);
  }
  EXPECT_EQ(copyNames({"p", "{p}"}, ".12"), (std::vector<std::string>{"{p.12}", "{{p.12}"}));
}

// A random net whose names are the traps of the copy names: braced and plain twins, names
// ending in ".1", keywords in braces, braces inside plain names. Transitions of one label may
// be grouped by a pxl line after every tr.
std::string trickyNet(std::mt19937& gen) {
  const std::vector<std::string> places{"p",  "{p}", "p.1", "{p.1}",  "{tr}", "{a b}",
                                        "p}", "}x",  "q{",  "{load}", "{}",   "{{p}"};
  const std::vector<std::string> trans{"a",  "{a}", "a.1",   "{a.1}", "{pl}", "{net}",
                                       "a}", "}b",  "{x y}", "t'",    "{{a}", "{a.2}"};
  const std::vector<std::string> labels{"", "x", "{x}", "f", "{my f}"};
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(gen); };
  std::vector<std::string> ps, ts;
  for (const std::string& p : places) {
    if (pick(3) != 0) ps.push_back(p);
  }
  for (const std::string& t : trans) {
    if (pick(3) != 0) ts.push_back(t);
  }
  if (ps.empty()) ps.push_back("p");
  std::string text;
  for (const std::string& p : ps)
    text += "pl " + p + (pick(2) ? " (" + std::to_string(pick(3)) + ")" : "") + "\n";
  std::map<std::string, std::vector<std::string>> byLabel;
  for (const std::string& t : ts) {
    const std::string& l = labels[pick(labels.size())];
    byLabel[l].push_back(t);
    text += "tr " + t + (l.empty() ? "" : " : " + l) + " [" + std::to_string(pick(3)) + ",w[";
    const std::string& in = ps[pick(ps.size())];
    text += " " + in + "*" + std::to_string(1 + pick(2));
    if (pick(3) == 0) text += " " + ps[pick(ps.size())] + "?-" + std::to_string(1 + pick(3));
    text += " -> " + ps[pick(ps.size())] + "\n";
  }
  if (pick(3) == 0) {
    for (const auto& [l, group] : byLabel) {
      if (group.size() < 2) continue;
      text += "pxl";
      for (const std::string& t : group) text += " " + t;
      text += "\n";
    }
  }
  return text;
}

// The sets a net fires by: without a relation, every transition alone, which is what a
// relation of singletons, printed as no pxl line, reads back as.
std::vector<set::Set> firingSets(const net& n) {
  if (n.rel.sets) return *n.rel.sets;
  std::vector<set::Set> r;
  for (int64_t t = 0; t < n.ntrans(); t++) r.push_back({t});
  return r;
}

// Everything of a net that its text carries: all but the name, which a comment holds.
void expectSameNet(const net& x, const net& y) {
  EXPECT_EQ(x.places, y.places);
  EXPECT_EQ(x.trans, y.trans);
  EXPECT_EQ(x.label, y.label);
  EXPECT_EQ(x.staticInterval, y.staticInterval);
  EXPECT_EQ(x.cond, y.cond);
  EXPECT_EQ(x.inhibcond, y.inhibcond);
  EXPECT_EQ(x.inpt, y.inpt);
  EXPECT_EQ(x.delta, y.delta);
  EXPECT_EQ(x.initialMarking, y.initialMarking);
  EXPECT_EQ(firingSets(x), firingSets(y));
}

// The text of a net, of its twin, its twin product, its intersection and its merge with
// another net reads back as the same net; the copies of a list of names are distinct.
TEST(Naming, NetTextReadsBackWithTrickyNames) {
  std::mt19937 gen{1};
  auto distinct = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) == v.end();
  };
  for (int iter = 0; iter < 300; iter++) {
    const std::string text = trickyNet(gen), other = trickyNet(gen);
    SCOPED_TRACE(text + "--- and\n" + other);
    std::shared_ptr<net> n = parseNet(text);
    std::shared_ptr<net> m = parseNet(other);
    const net merged = mergeNet({n.get(), m.get()});
    const std::vector<std::shared_ptr<const net>> built{n,
                                                        twin(*n, "f")->net,
                                                        twin(*n, "my f")->net,
                                                        twinp(*n, "{x}"),
                                                        makeTwoNet(*n, *m)->net,
                                                        makePNet(*m, *n),
                                                        std::make_shared<net>(merged)};
    for (const std::shared_ptr<const net>& b : built) {
      SCOPED_TRACE(b->String());
      EXPECT_TRUE(distinct(b->places));
      EXPECT_TRUE(distinct(b->trans));
      expectSameNet(*b, *parseNet(b->String()));
    }
  }
}

std::string relText(const net& n) {
  std::string s;
  for (const set::Set& group : *n.rel.sets) s += "[" + fixture::namesOf(n, group) + "]";
  return s;
}

// Copy 2 places and transitions come after copy 1's, with every place index raised by p1.
TEST(MakeTwoNet, LaysOutBothCopies) {
  std::shared_ptr<net> n1 = parseNet("net A\npl p (1)\ntr a : x [1,2] p -> q\ntr b q?2 -> p\n");
  std::shared_ptr<net> n2 = parseNet("net B\npl r (2)\ntr c : x [0,1] r s?-1 -> r*2\n");
  std::shared_ptr<twonet> tn = makeTwoNet(*n1, *n2);
  const net& n = *tn->net;
  EXPECT_EQ(n.name, "twin_A_B");
  EXPECT_EQ(n.places, (std::vector<std::string>{"{p.1}", "{q.1}", "{r.2}", "{s.2}"}));
  EXPECT_EQ(n.trans, (std::vector<std::string>{"{a.1}", "{b.1}", "{c.2}"}));
  EXPECT_EQ(tn->p1, 2);
  EXPECT_EQ(tn->t1, 2);
  EXPECT_EQ(tn->fault, "_");
  EXPECT_EQ(n.initialMarking, (marking{{0, 1}, {2, 2}}));
  EXPECT_EQ(n.inhibcond[2], (marking{{3, 1}}));
  EXPECT_EQ(n.delta[2], (marking{{2, 1}}));
  EXPECT_EQ(n.staticInterval[2].String(), "[0,1]");
  EXPECT_EQ(relText(n), "[{a.1} {c.2}][{b.1}]");
  EXPECT_EQ(n.String(),
            "#\n# net twin_A_B\n# 4 places, 3 transitions\n#\n\n"
            "pl {p.1} (1)\npl {q.1}\npl {r.2} (2)\npl {s.2}\n"
            "tr {a.1} : x [1,2] {p.1} -> {q.1}\n"
            "tr {b.1} [0,w[ {q.1}?2 -> {p.1}\n"
            "tr {c.2} : x [0,1] {r.2} {s.2}?-1 -> {r.2}*2\n"
            "pxl {a.1} {c.2}\n");
}

// Every copy 1 carrier of a shared label is paired with every copy 2 carrier; unlabelled,
// unshared and fault transitions stay alone, and the fault ones exist in copy 1 only.
TEST(Twin, PairsSharedLabelsAcrossCopies) {
  std::shared_ptr<net> n = parseNet(
      "net n\npl p (1)\n"
      "tr a1 : a p -> p\ntr a2 : a p -> p\ntr f : f p ->\ntr u p -> p\n");
  std::shared_ptr<twonet> tn = twin(*n, "f");
  EXPECT_EQ(tn->net->name, "twin_n_f");
  EXPECT_EQ(fixture::namesOf(*tn->net, tn->lset.at("a")), "{a1.1} {a2.1} {a1.2} {a2.2}");
  EXPECT_TRUE(tn->shl.count("a") && tn->shl.count(""));
  EXPECT_FALSE(tn->shl.count("f"));
  EXPECT_EQ(relText(*tn->net),
            "[{a1.1} {a1.2}][{a1.1} {a2.2}][{a2.1} {a1.2}][{a2.1} {a2.2}][{f.1}][{u.1}][{u.2}]");
  EXPECT_EQ(twin(*parseNet("pl p\n"), "f")->net->name, "twin__f");
}

std::vector<std::string> itemNames(twosystem& sys, const workTask& w, bool uselt) {
  std::vector<std::string> names;
  for (sys.Range(w); sys.HasNext(); sys.Next()) names.push_back(sys.Name(uselt));
  return names;
}

workTask initialClass(const SYSTEM& sys) {
  workTask w;
  w.marking = sys.Net().initialMarking;
  w.enabled = sys.Net().enabled(w.marking);
  w.dbm = sys.InitDBM(w.enabled);
  return w;
}

TEST(TwoSystem, RangeOffersSinglesAndPairs) {
  struct Case {
    std::string net1, net2;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      // a.2 is enabled but z.2 must fire by 1, before a.2 can: a.1 alone is firable and yields
      // nothing, since a copy 1 transition with a shared label never fires alone.
      {"pl p (1)\ntr a : a [0,1] p ->\n",
       "pl r (1)\npl s (1)\ntr a : a [2,3] r ->\ntr z [0,1] s ->\n",
       {"{z.2}:\"i\""}},
      // Two copy 2 partners: two pairs, in the order of their copy 2 index.
      {"pl p (1)\ntr a : a p ->\n",
       "pl r (1)\ntr x : a r ->\ntr y : a r ->\n",
       {"{a.1}|{x.2}:\"a\"", "{a.1}|{y.2}:\"a\""}},
      // A label of one net only is not shared: its transition fires alone in either copy.
      {"pl p (1)\ntr a : a p ->\n", "pl r (1)\ntr b : b r ->\n", {"{a.1}:\"a\"", "{b.2}:\"b\""}},
      // The label "_" of an intersection always fires alone, even when both nets carry it.
      {"pl p (1)\ntr a : _ p ->\n", "pl r (1)\ntr b : _ r ->\n", {"{a.1}:\"_\"", "{b.2}:\"_\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.net1 + "/" + c.net2);
    auto tn = makeTwoNet(*parseNet(c.net1), *parseNet(c.net2));
    twosystem sys(tn, false);
    EXPECT_EQ(itemNames(sys, initialClass(sys), true), c.items);
  }
}

TEST(TwoSystem, PropsFaultAndRegeneration) {
  std::shared_ptr<net> n = parseNet("pl p (1)\npl q (1)\ntr a : a p -> p\ntr f : f q ->\n");
  twosystem sys(twin(*n, "f"), false);
  sys.Range(initialClass(sys));
  // Items: the pair of a's copies, then f alone.
  ASSERT_EQ(sys.Name(false), "{a.1}|{a.2}");
  EXPECT_EQ(sys.Props(false), (std::vector<kprop>{{"{a.1}", 1}, {"{a.2}", 1}}));
  EXPECT_EQ(sys.Props(true), (std::vector<kprop>{{"a", 1}}));
  EXPECT_FALSE(sys.IsFaulted());
  // f.1 stays enabled and keeps its clock: not regenerative.
  EXPECT_FALSE(sys.IsRegenerative());
  sys.Next();
  ASSERT_EQ(sys.Name(false), "{f.1}");
  EXPECT_TRUE(sys.IsFaulted());
  EXPECT_FALSE(sys.IsRegenerative());
  sys.Next();
  EXPECT_FALSE(sys.HasNext());
}

// Whether the net's own linear graph is small enough for its twin machine to stay small: the
// twin machine of a net with n classes may have about n * n.
bool smallGraph(const std::string& text) {
  std::istringstream in(text);
  SCG g = NewSCG(in, false);
  g.Generate();
  return g.tables().states.size() <= 40;
}

// The graph that Generate builds over the two-copy system equals a plain exploration that
// forms its singles and pairs straight from the labels.
TEST(TwoSystem, SameGraphAsAPlainExploration) {
  std::mt19937 gen{7};
  const std::vector<std::string> labels{"", "a", "b", "f"};
  for (int iter = 0; iter < 150; iter++) {
    const std::string text = fixture::randomNet(gen, labels);
    if (!smallGraph(text)) continue;
    for (bool isstrong : {false, true}) {
      SCOPED_TRACE(text + (isstrong ? "strong" : "linear"));
      std::istringstream in(text);
      SCG g = NewTwinSCG(in, "f", isstrong);
      g.Generate();
      std::shared_ptr<twonet> tn = twin(*parseNet(text), "f");
      const net& n = *tn->net;
      auto firable = [&](const workTask& c, int64_t t) {
        return isstrong ? sfirable(c, n, t) : wfirable(c, t);
      };
      auto items = [&](const workTask& c) {
        std::vector<std::vector<int64_t>> r;
        for (int64_t t : c.enabled) {
          const std::string& l = n.label[static_cast<size_t>(t)];
          if (l.empty() || l == "f" || !tn->shl.count(l)) {
            if (firable(c, t)) r.push_back({t});
          } else if (t < tn->t1 && firable(c, t)) {
            for (int64_t t2 : tn->lset.at(l)) {
              if (t2 >= tn->t1 && set::Member(c.enabled, t2) >= 0 && firable(c, t2)) {
                r.push_back({t, t2});
              }
            }
          }
        }
        return r;
      };
      auto fire = [&](const workTask& c, const std::vector<int64_t>& item) {
        if (item.size() == 1) return isstrong ? sfire(n, c, item[0]) : wfire(n, c, item[0]);
        return isstrong ? stwofire2(n, c, item[0], item[1]) : wtwofire2(n, c, item[0], item[1]);
      };
      workTask w0 = initialClass(g.SYSTEM());
      const fixture::referenceGraph ref = fixture::exploreWith(n, w0, items, fire);
      const tables& tab = g.tables();
      ASSERT_EQ(tab.states.size(), std::ssize(ref.succ));
      EXPECT_EQ(tab.markings.size(), ref.markings);
      EXPECT_EQ(tab.dbms.size(), ref.domains);
      for (int64_t c = 0; c < tab.states.size(); c++) {
        auto [first, last] = tab.graph[c];
        ASSERT_EQ(std::vector<int64_t>(first, last), ref.succ[static_cast<size_t>(c)])
            << "class " << c;
      }
    }
  }
}

// The classes of a graph from which a cycle can be reached: those left once classes without
// remaining successors are removed one after the other.
std::vector<bool> reachesCycle(const tables& tab) {
  const int64_t size = tab.states.size();
  std::vector<std::vector<int64_t>> preds(static_cast<size_t>(size));
  std::vector<int64_t> out(static_cast<size_t>(size), 0);
  for (int64_t c = 0; c < size; c++) {
    auto [first, last] = tab.graph[c];
    out[static_cast<size_t>(c)] = std::distance(first, last);
    for (auto k = first; k != last; ++k) preds[static_cast<size_t>(*k)].push_back(c);
  }
  std::vector<bool> reaches(static_cast<size_t>(size), true);
  std::vector<int64_t> sinks;
  for (int64_t c = 0; c < size; c++) {
    if (out[static_cast<size_t>(c)] == 0) sinks.push_back(c);
  }
  while (!sinks.empty()) {
    int64_t c = sinks.back();
    sinks.pop_back();
    reaches[static_cast<size_t>(c)] = false;
    for (int64_t p : preds[static_cast<size_t>(c)]) {
      if (--out[static_cast<size_t>(p)] == 0) sinks.push_back(p);
    }
  }
  return reaches;
}

// The verdict of the depth-first search equals a plain search of the whole twin machine: the
// net is not diagnosable exactly when some fault firing leads to a class that reaches a cycle.
// Among these nets, some reach a cycle after a fault only through classes the search finished
// before (the 2470th one, for instance).
TEST(Diagnoser, VerdictEqualsAGraphSearchOfTheTwinMachine) {
  std::mt19937 gen{5};
  const std::vector<std::string> labels{"", "", "a", "f"};
  int checked = 0, undiagnosable = 0;
  for (int iter = 0; iter < 3000; iter++) {
    const std::string text = fixture::randomNet(gen, labels);
    if (!smallGraph(text)) continue;
    SCOPED_TRACE(text);
    checked++;
    std::istringstream in(text);
    SCG g = NewTwinSCG(in, "f", false);
    g.Generate();
    const std::vector<bool> reaches = reachesCycle(g.tables());
    auto& sys = dynamic_cast<twosystem&>(g.SYSTEM());
    bool expected = true;
    for (int64_t c = 0; c < g.tables().states.size(); c++) {
      auto [first, last] = g.tables().graph[c];
      auto k = first;
      for (sys.Range(g.rebuildClass(c)); sys.HasNext(); sys.Next(), ++k) {
        if (sys.IsFaulted() && reaches[static_cast<size_t>(*k)]) expected = false;
      }
    }
    std::istringstream again(text);
    std::unique_ptr<Diagnoser> d = NewDiagnoser(again, "f");
    d->Explore();
    auto& found = dynamic_cast<diagnoser&>(*d);
    ASSERT_EQ(found.isdiag, expected);
    if (!expected) {
      undiagnosable++;
      EXPECT_FALSE(found.stack().empty());
    }
  }
  // The generator must exercise both verdicts.
  EXPECT_GT(undiagnosable, 10);
  EXPECT_LT(undiagnosable, checked - 10);
}

// Copy 1 fires the fault t2 and then t4, copy 2 fires t0, and both then fire a together forever.
// The only way from the fault's target to that cycle goes through a class finished earlier.
TEST(Diagnoser, FaultIntoAFinishedClassThatLeadsToACycle) {
  std::istringstream in(
      "net miss\npl p0 (1)\ntr t0 p0 -> p1\ntr t1 p0 -> p2\ntr t2 : f p0 -> p2\n"
      "tr t3 : a p1 -> p1\ntr t4 p2 -> p1\n");
  std::unique_ptr<Diagnoser> d = NewDiagnoser(in, "f");
  d->Explore();
  auto& found = dynamic_cast<diagnoser&>(*d);
  EXPECT_FALSE(found.isdiag);
  EXPECT_EQ(found.stack().size(), 1u);
  EXPECT_EQ(found.loop, 4);
}

}  // namespace
}  // namespace scg
