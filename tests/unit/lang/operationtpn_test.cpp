#include "lang/operationtpn.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "net/fixture.hpp"
#include "net/interval.hpp"
#include "net/marking.hpp"
#include "relation/relation.hpp"

namespace scg {
namespace {

// The net of text; a final line break lets a label end the text.
std::shared_ptr<net> parseNet(const std::string& text) { return fixture::parseNet(text + "\n"); }

const std::vector<std::string> labelPool = {"", "x", "y", "z"};

// A net of places p0.. and transitions t0.. with random arcs and labels; with priorities, each
// transition may have priority over later ones (and rarely over earlier ones, which can make
// cycles); with a partition, a few classes of same-label transitions added with AddL.
net randomNet(std::mt19937& gen, bool withPrio, bool withRel) {
  auto pick = [&](int64_t n) { return std::uniform_int_distribution<int64_t>(0, n - 1)(gen); };
  net n;
  n.name = "r" + std::to_string(pick(10));
  const int64_t places = 1 + pick(3), transitions = pick(6);
  for (int64_t p = 0; p < places; p++) n.addPlace("p" + std::to_string(p));
  for (int64_t p = 0; p < places; p++) n.initialMarking = add(n.initialMarking, p, pick(2));
  auto randomMarking = [&](int64_t lo) {
    marking m;
    for (int64_t p = 0; p < places; p++) m = add(std::move(m), p, pick(2) == 0 ? 0 : lo + pick(3));
    return m;
  };
  for (int64_t t = 0; t < transitions; t++) {
    n.addTransition("t" + std::to_string(t), labelPool[static_cast<size_t>(pick(4))],
                    TimeInterval{{BCLOSED, pick(3)}, {BINF, 0}}, randomMarking(1), randomMarking(1),
                    randomMarking(-3), randomMarking(-2));
  }
  if (withPrio) {
    n.hasprio = true;
    for (int64_t t = 0; t < transitions; t++) {
      for (int64_t u = 0; u < transitions; u++) {
        if ((u > t && pick(3) == 0) || (u < t && pick(40) == 0)) {
          n.prio[static_cast<size_t>(t)] = set::Add(n.prio[static_cast<size_t>(t)], u);
        }
      }
    }
  }
  if (withRel && transitions > 0) {
    n.rel = relation::New(transitions);
    for (int64_t k = pick(3); k > 0; k--) {
      const std::string& l = n.label[static_cast<size_t>(pick(transitions))];
      set::Set cls;
      for (int64_t t = 0; t < transitions; t++) {
        if (n.label[static_cast<size_t>(t)] == l && pick(2) == 0) cls = set::Add(cls, t);
      }
      if (!cls.empty()) n.rel = relation::AddL(n.rel, cls);
    }
  }
  return n;
}

TEST(MergeNet, LaysNetsSideBySide) {
  std::shared_ptr<net> a =
      parseNet("net A pl p (1) pl {q r} tr t :a [1,2] p -> {q r} tr u {q r} -> p pr t > u");
  std::shared_ptr<net> b =
      parseNet("net B pl x pl y (2) pl z tr v [0,3] y*2 -> x z?1 tr w y -> pr w > v");
  EXPECT_EQ(mergeNet({a.get(), b.get()}).String(),
            "#\n"
            "# net {(A.1 + B.2)}\n"
            "# 5 places, 4 transitions\n"
            "#\n"
            "\n"
            "pl {p.1} (1)\n"
            "pl {q r.1}\n"
            "pl {x.2}\n"
            "pl {y.2} (2)\n"
            "pl {z.2}\n"
            "tr {t.1} : a [1,2] {p.1} -> {q r.1}\n"
            "tr {u.1} [0,w[ {q r.1} -> {p.1}\n"
            "tr {v.2} [0,3] {y.2}*2 {z.2}?1 -> {x.2}\n"
            "tr {w.2} [0,w[ {y.2} ->\n"
            "pr {t.1} > {u.1}\n"
            "pr {w.2} > {v.2}\n");

  net single = mergeNet({parseNet("tr t p -> p").get()});
  EXPECT_EQ(single.name, "{(.1)}");
  EXPECT_EQ(single.trans, std::vector<std::string>{"{t.1}"});
  EXPECT_FALSE(single.rel.present());
  EXPECT_FALSE(single.hasprio);
}

TEST(MergeNet, PartitionsRenumberedWhenSomeNetHasOne) {
  std::shared_ptr<net> plain = parseNet("tr a tr b");
  std::shared_ptr<net> grouped = parseNet("tr c :x tr d :x tr e pxl c d");
  net m = mergeNet({plain.get(), grouped.get()});
  ASSERT_TRUE(m.rel.present());
  EXPECT_EQ(*m.rel.sets, (std::vector<set::Set>{{0}, {1}, {2, 3}, {4}}));
  m = mergeNet({grouped.get(), plain.get()});
  EXPECT_EQ(*m.rel.sets, (std::vector<set::Set>{{0, 1}, {2}, {3}, {4}}));
  // A present but empty partition (that of a copy) counts as none.
  net copy = plain->Clone();
  EXPECT_FALSE(mergeNet({&copy, plain.get()}).rel.present());
}

// The markings of a merged net are those of mergeMarkings over the components' lists.
TEST(MergeNet, MarkingsAreMergeMarkingsOfTheComponents) {
  EXPECT_EQ(mergeMarkings({{{{0, 1}}, {}}, {{{0, 2}, {1, -1}}}, {{{2, 5}}}}, {1, 2, 3}),
            (std::vector<marking>{{{0, 1}}, {}, {{1, 2}, {2, -1}}, {{5, 5}}}));
  std::mt19937 gen{1};
  for (int round = 0; round < 50; round++) {
    std::vector<net> ns;
    for (int k = 0; k < 3; k++) ns.push_back(randomNet(gen, false, false));
    net m = mergeNet({&ns[0], &ns[1], &ns[2]});
    std::vector<int64_t> npls;
    for (const net& n : ns) npls.push_back(n.nplaces());
    EXPECT_EQ(m.cond, mergeMarkings({ns[0].cond, ns[1].cond, ns[2].cond}, npls));
    EXPECT_EQ(m.inhibcond,
              mergeMarkings({ns[0].inhibcond, ns[1].inhibcond, ns[2].inhibcond}, npls));
    EXPECT_EQ(m.inpt, mergeMarkings({ns[0].inpt, ns[1].inpt, ns[2].inpt}, npls));
    EXPECT_EQ(m.delta, mergeMarkings({ns[0].delta, ns[1].delta, ns[2].delta}, npls));
  }
}

TEST(Ziptransitions, CombinationsInComponentOrder) {
  struct Case {
    std::string name;
    std::vector<labelSet> tl;
    std::string label;
    std::vector<productVector> want;
  };
  for (const Case& c : {
           Case{"two by two, component 0 most significant",
                {{0, {1, 4}}, {2, {0, 3}}},
                "a",
                {{{0, 1}, {2, 0}}, {{0, 1}, {2, 3}}, {{0, 4}, {2, 0}}, {{0, 4}, {2, 3}}}},
           Case{"an empty set takes no part",
                {{0, {2}}, {1, {}}, {2, {5}}},
                "a",
                {{{0, 2}, {2, 5}}}},
           Case{"one component", {{1, {0, 1}}}, "a", {{{1, 0}}, {{1, 1}}}},
           Case{"unlabelled transitions stay alone",
                {{0, {1, 4}}, {2, {0}}},
                "",
                {{{0, 1}}, {{0, 4}}, {{2, 0}}}},
           Case{"nothing carries the label", {{0, {}}}, "a", {}},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ziptransitions(c.tl, c.label), c.want);
  }
}

TEST(SyncNet, ProductTransitionsInLabelOrder) {
  std::shared_ptr<net> a = parseNet("net A pl p (1) tr a :x [0,1] p -> q tr u q -> p");
  std::shared_ptr<net> b =
      parseNet("net B pl r (1) tr b1 :x [2,5] r -> s tr b2 :x r -> s tr v :y s -> r");
  Result<net> r = syncNet({a.get(), b.get()});
  ASSERT_TRUE(r.ok()) << r.error().text;
  // A product gets the interval of its participant from the later net.
  EXPECT_EQ(r.value().String(),
            "#\n"
            "# net {(A.1 | B.2)}\n"
            "# 4 places, 4 transitions\n"
            "#\n"
            "\n"
            "pl {p.1} (1)\n"
            "pl {q.1}\n"
            "pl {r.2} (1)\n"
            "pl {s.2}\n"
            "tr {u.1} [0,w[ {q.1} -> {p.1}\n"
            "tr {a.1|b1.2} : x [2,5] {p.1} {r.2} -> {q.1} {s.2}\n"
            "tr {a.1|b2.2} : x [0,w[ {p.1} {r.2} -> {q.1} {s.2}\n"
            "tr {v.2} : y [0,w[ {s.2} -> {r.2}\n");
  EXPECT_FALSE(r.value().rel.present());

  // One net: its transitions regrouped by label, in byte order, unlabelled first; braces of
  // transition names stay.
  std::shared_ptr<net> one = parseNet("tr t1 :y tr t2 tr {t3} :x tr t4 :Y");
  r = syncNet({one.get()});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().trans, (std::vector<std::string>{"{t2.1}", "{t4.1}", "{{t3}.1}", "{t1.1}"}));
}

TEST(SyncNet, Failures) {
  std::shared_ptr<net> grouped = parseNet("tr a :x tr b :x pxl a b");
  std::shared_ptr<net> plain = parseNet("tr c :x");
  for (const auto& ns : {std::vector<const net*>{plain.get(), grouped.get()},
                         std::vector<const net*>{grouped.get()}}) {
    Result<net> r = syncNet(ns);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, " syncing product transitions is not supported yet in marlo");
  }

  // a > b in the first net and c > d in the second: the products {a|d} and {b|c} each have
  // priority over the other.
  std::shared_ptr<net> n1 = parseNet("tr a :x tr b :y pr a > b");
  std::shared_ptr<net> n2 = parseNet("tr c :y tr d :x pr c > d");
  Result<net> r = syncNet({n1.get(), n2.get()});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text, "cyclic dependencies between priorities");

  // Two transitions labelled a in each of 64 nets make 2^64 products, and in each of 40 nets
  // 2^40: more than 64 bits can count, and more than any memory.
  std::shared_ptr<net> two = parseNet("tr t1 :a tr t2 :a");
  for (size_t k : {64u, 40u}) {
    std::vector<const net*> ns(k, two.get());
    r = syncNet(ns);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text, "the product has more transitions than memory can hold");
  }
}

TEST(SyncNet, PrioritiesLiftedAndClosed) {
  // a > b in the first net, each synchronised with one transition of the second; b's product
  // has priority over the lone c, so a's has too once closed.
  std::shared_ptr<net> n1 = parseNet("tr a :x tr b :y tr c pr a > b pr b > c");
  std::shared_ptr<net> n2 = parseNet("tr d :x tr e :y");
  Result<net> r = syncNet({n1.get(), n2.get()});
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r.value().trans, (std::vector<std::string>{"{c.1}", "{a.1|d.2}", "{b.1|e.2}"}));
  EXPECT_TRUE(r.value().hasprio);
  EXPECT_EQ(r.value().prio, (std::vector<set::Set>{{}, {0, 2}, {0}}));
}

// The participants of a product transition, read back from its name {t1.1|t3.2}.
productVector participantsOf(const std::vector<net>& ns, const std::string& name) {
  productVector v;
  std::string inner = name.substr(1, name.size() - 2);
  size_t start = 0;
  while (start <= inner.size()) {
    size_t end = inner.find('|', start);
    if (end == std::string::npos) end = inner.size();
    std::string part = inner.substr(start, end - start);
    size_t dot = part.rfind('.');
    int64_t k = std::stoll(part.substr(dot + 1)) - 1;
    v.push_back({k, fixture::trIndex(ns[static_cast<size_t>(k)], part.substr(0, dot))});
    start = end + 1;
  }
  return v;
}

// The lifted priorities are those that priotersect gives on every pair of products.
TEST(SyncNet, PrioritiesAreThoseOfPriotersectOnEveryPair) {
  std::mt19937 gen{1};
  for (int round = 0; round < 200; round++) {
    SCOPED_TRACE(round);
    std::vector<net> ns;
    for (int k = 0; k < 3; k++) ns.push_back(randomNet(gen, k != 1, false));
    std::vector<const net*> ps{&ns[0], &ns[1], &ns[2]};
    // The products do not depend on priorities: take them from a product without any.
    std::vector<net> bare = ns;
    for (net& n : bare) n.hasprio = false;
    Result<net> products = syncNet({&bare[0], &bare[1], &bare[2]});
    ASSERT_TRUE(products.ok());
    std::vector<productVector> strans;
    for (const std::string& name : products.value().trans) {
      strans.push_back(participantsOf(ns, name));
    }
    std::vector<set::Set> lifted(strans.size());
    for (size_t k1 = 0; k1 < strans.size(); k1++) {
      for (size_t k2 = 0; k2 < strans.size(); k2++) {
        if (k1 != k2 && priotersect(ps, strans[k1], strans[k2])) {
          lifted[k1].push_back(static_cast<int64_t>(k2));
        }
      }
    }
    net want;
    want.trans = products.value().trans;
    want.hasprio = true;
    want.prio = lifted;
    Status closed = want.prioclosure();
    Result<net> r = syncNet(ps);
    ASSERT_EQ(r.ok(), !closed);
    if (r.ok()) {
      EXPECT_EQ(r.value().prio, want.prio);
    } else {
      EXPECT_EQ(r.error().text, closed->text);
    }
  }
}

TEST(RemoveNet, DropsTheLabelledTransitions) {
  std::shared_ptr<net> n = parseNet(
      "net N pl p (2) pl lonely (1) tr t0 :a p -> q tr t1 :b q -> p tr t2 :a lonely -> "
      "tr t3 p -> p pxl t0 t2 pxl t1 pr t3 > t1");
  n->rel = relation::AddL(n->rel, {1, 2});
  net r = removeNet(*n, "a");
  EXPECT_EQ(r.String(),
            "#\n"
            "# net N\n"
            "# 3 places, 2 transitions\n"
            "#\n"
            "\n"
            "pl p (2)\n"
            "pl lonely (1)\n"
            "pl q\n"
            "tr t1 : b [0,w[ q -> p\n"
            "tr t3 [0,w[ p -> p\n");
  // {t0, t2} vanishes, {t1, t2} becomes {t1}, which was there already.
  ASSERT_TRUE(r.rel.present());
  EXPECT_EQ(*r.rel.sets, (std::vector<set::Set>{{0}, {1}}));
  EXPECT_FALSE(r.hasprio);

  net same = removeNet(*n, "c");
  EXPECT_EQ(same.trans, n->trans);
  EXPECT_FALSE(same.hasprio);
  EXPECT_FALSE(removeNet(*parseNet("tr t :a"), "b").rel.present());
}

TEST(Labeloccurs, EmptyListKeepsEveryLabel) {
  struct Case {
    std::string s;
    std::unordered_set<std::string> ss;
    bool want;
  };
  for (const Case& c : {Case{"a", {}, true}, Case{"a", {"b", "a"}, true}, Case{"a", {"b"}, false},
                        Case{"", {}, false}, Case{"", {""}, false}, Case{"a", {"A"}, false}}) {
    EXPECT_EQ(labeloccurs(c.s, c.ss), c.want) << c.s;
  }
}

// The partition of intersectNet, printed as names: "a c | b | d".
std::string partition(const net& n) {
  std::string s;
  for (const set::Set& c : *n.rel.sets) s += (s.empty() ? "" : " | ") + fixture::namesOf(n, c);
  return s;
}

TEST(IntersectNet, JoinsTheClassesOfSharedLabels) {
  struct Case {
    std::string first, second;
    std::vector<std::string> labs;
    std::string want;
  };
  for (const Case& c : {
           Case{"tr a :x tr b :y", "tr c :x tr d :z", {}, "{a.1} {c.2} | {b.1} | {d.2}"},
           Case{"tr a :x tr b :y", "tr c :x tr d :z", {"y"}, "{a.1} | {b.1} | {c.2} | {d.2}"},
           Case{"tr a :x tr b :y", "tr c :x tr d :y", {"y", "w"}, "{a.1} | {b.1} {d.2} | {c.2}"},
           // Two classes against three: six joint classes, which overlap.
           Case{"tr a :x tr b :x",
                "tr c :x tr d :x tr e :x",
                {},
                "{a.1} {c.2} | {a.1} {d.2} | {a.1} {e.2} | {b.1} {c.2} | {b.1} {d.2} | "
                "{b.1} {e.2}"},
           // Unlabelled transitions are never joined.
           Case{"tr a tr b :x", "tr c tr d :x", {}, "{a.1} | {b.1} {d.2} | {c.2}"},
           // A class of the first net's partition is joined as a whole.
           Case{"tr a :x tr b :x tr c pxl a b", "tr d :x", {}, "{a.1} {b.1} {d.2} | {c.1}"},
           Case{"", "", {}, ""},
       }) {
    SCOPED_TRACE(c.first + " / " + c.second);
    std::shared_ptr<net> first = parseNet(c.first), second = parseNet(c.second);
    Result<net> r = intersectNet(*first, *second, c.labs);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r.value().rel.present());
    EXPECT_EQ(partition(r.value()), c.want);
  }
}

// The partition as its steps build it: the classes of labels not kept added one by one with
// AddL, then every pair of classes of a kept label joined with Join.
relation::Relation stepByStep(net first, net second, const std::vector<std::string>& labs) {
  if (first.rel.size() == 0) first.rel = relation::New(first.ntrans());
  if (second.rel.size() == 0) second.rel = relation::New(second.ntrans());
  net m = mergeNet({&first, &second});
  std::set<std::string> kept;
  const std::unordered_set<std::string> listed(labs.begin(), labs.end());
  for (const std::string& l : first.label) {
    for (const std::string& l2 : second.label) {
      if (l == l2 && labeloccurs(l, listed)) kept.insert(l);
    }
  }
  relation::Relation r{std::vector<set::Set>{}};
  std::vector<set::Set> classes = m.rel.sets ? *m.rel.sets : std::vector<set::Set>{};
  auto labelOf = [&](const set::Set& c) { return m.label[static_cast<size_t>(c.front())]; };
  for (const set::Set& c : classes) {
    if (kept.count(labelOf(c)) == 0) r = relation::AddL(r, c);
  }
  for (const std::string& l : kept) {
    for (const set::Set& cl : classes) {
      for (const set::Set& cr : classes) {
        if (labelOf(cl) == l && labelOf(cr) == l && cl.front() < first.ntrans() &&
            cr.front() >= first.ntrans()) {
          r = relation::Join(r, cl, cr);
        }
      }
    }
  }
  return r;
}

TEST(IntersectNet, SameAsAddingClassesStepByStep) {
  std::mt19937 gen{1};
  const std::vector<std::vector<std::string>> labLists = {{}, {"x"}, {"y", "z"}, {"w"}};
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE(round);
    net first = randomNet(gen, false, round % 3 != 0);
    net second = randomNet(gen, false, round % 2 != 0);
    const std::vector<std::string>& labs = labLists[static_cast<size_t>(round) % labLists.size()];
    relation::Relation want = stepByStep(first, second, labs);
    Result<net> r = intersectNet(first, second, labs);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().rel, want);
  }
}

TEST(IntersectNet, TooManyJointClasses) {
  // 2^16 transitions labelled a on each side: 2^32 joint classes.
  net big;
  for (int64_t t = 0; t < (int64_t{1} << 16); t++) {
    big.addTransition("t" + std::to_string(t), "a", defaultInterval());
  }
  net other = big;
  Result<net> r = intersectNet(big, other, {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text, "the intersection has more joint classes than memory can hold");
}

}  // namespace
}  // namespace scg
