/*
 * Checks how a net record prints as net text, both whole and one transition's arcs at a time, and
 * that Clone copies deeply. The NetRecord fixture fills the record the way net-file declarations
 * do. Each transition appends one entry to each of the parallel per-transition vectors, and arcs
 * are folded into the cond, inhibcond, inpt and delta markings. The printer must recover the arcs
 * from those markings alone, as the expected strings show.
 */
#include "net/net.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/interval.hpp"
#include "net/marking.hpp"
#include "relation/relation.hpp"

namespace scg {
namespace {

// Builds nets the way the declarations of a net file fill the record.
class NetRecord : public ::testing::Test {
 public:
  // Each test gets a fresh record, because gtest builds a new fixture per test.
  net n;

  // The new place's index is nplaces() - 1; a token count of 0 adds nothing to initialMarking,
  // because add drops zero sums.
  int64_t place(const std::string& name, int64_t tokens = 0) {
    n.places.push_back(name);
    int64_t p = n.nplaces() - 1;
    n.initialMarking = add(std::move(n.initialMarking), p, tokens);
    return p;
  }
  // The default interval prints as [0,w[ in the later tests.
  int64_t transition(const std::string& name, const std::string& label = "",
                     TimeInterval interval = defaultInterval()) {
    n.trans.push_back(name);
    n.label.push_back(label);
    n.staticInterval.push_back(interval);
    // Each per-transition vector gets an empty entry, so every vector can be indexed by the
    // returned transition number; input, output, read and inhibitor index them unchecked by u(t).
    n.cond.emplace_back();
    n.inhibcond.emplace_back();
    n.inpt.emplace_back();
    n.delta.emplace_back();
    n.prio.emplace_back();
    return n.ntrans() - 1;
  }
  // An input arc of weight w puts -w into delta and inpt and +w into cond, so cond holds the
  // tokens the transition needs.
  void input(int64_t t, int64_t p, int64_t w = 1) {
    n.delta[u(t)] = add(std::move(n.delta[u(t)]), p, -w);
    n.inpt[u(t)] = add(std::move(n.inpt[u(t)]), p, -w);
    n.cond[u(t)] = add(std::move(n.cond[u(t)]), p, w);
  }
  // An output arc only changes delta, so a self loop with equal weights leaves delta at 0 and the
  // printer must rely on inpt.
  void output(int64_t t, int64_t p, int64_t w = 1) {
    n.delta[u(t)] = add(std::move(n.delta[u(t)]), p, w);
  }
  void read(int64_t t, int64_t p, int64_t w) {
    // Because cond already holds input weights, a read arc only raises it when its threshold
    // exceeds the input weight; otherwise it vanishes, as in the "covered" case.
    n.cond[u(t)] = setifbigger(std::move(n.cond[u(t)]), p, w);
  }
  void inhibitor(int64_t t, int64_t p, int64_t w) {
    // inhibcond keeps the lowest threshold per place; a weight of 0 is stored yet prints nothing.
    n.inhibcond[u(t)] = setiflower(std::move(n.inhibcond[u(t)]), p, w);
  }
  // Only the arc part of a transition line is returned: it starts with a space and ends with a
  // newline.
  std::string arcs(int64_t t) const {
    return n.PrintTransition(n.cond[u(t)], n.inhibcond[u(t)], n.inpt[u(t)], n.delta[u(t)]);
  }
  // Vectors are indexed by size_t while the fixture hands out int64_t numbers.
  static size_t u(int64_t i) { return static_cast<size_t>(i); }
};

TEST_F(NetRecord, PrintsTheWorkedExample) {
  n.name = "n";
  int64_t p0 = place("p0", 1), p1 = place("p1");
  // The closed bounds 1 and 3 print as [1,3], and the label follows " : ".
  int64_t t = transition("t", "a", {{BCLOSED, 1}, {BCLOSED, 3}});
  input(t, p0);
  output(t, p1, 2);
  // The header is a "#" line, the name, the counts and another "#" line, then a blank line; places
  // with tokens show the count in parentheses.
  EXPECT_EQ(n.String(),
            "#\n"
            "# net n\n"
            "# 2 places, 1 transitions\n"
            "#\n"
            "\n"
            "pl p0 (1)\n"
            "pl p1\n"
            "tr t : a [1,3] p0 -> p1*2\n");
}

TEST_F(NetRecord, PrintsOnlyTheHeaderOfAnEmptyNet) {
  EXPECT_EQ(n.String(), "#\n# net \n# 0 places, 0 transitions\n#\n\n");
  // With no transitions, an empty relation and a priority flag add nothing to the text.
  n.rel = relation::New(0);
  n.hasprio = true;
  EXPECT_EQ(n.String(), "#\n# net \n# 0 places, 0 transitions\n#\n\n");
}

TEST_F(NetRecord, PrintsArcsPlaceByPlace) {
  // All cases share these three places, and each case adds its own transition, so the arcs of
  // different cases never mix.
  int64_t a = place("a"), b = place("b"), c = place("c");
  struct Case {
    std::string name, want;
    // A plain function pointer works because none of the lambdas captures anything.
    void (*build)(NetRecord&, int64_t t, int64_t a, int64_t b, int64_t c);
  };
  const Case cases[] = {
      {"no arcs", " ->\n", [](NetRecord&, int64_t, int64_t, int64_t, int64_t) {}},
      {"input and output", " a -> b\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t b, int64_t) {
         f.input(t, a);
         f.output(t, b);
       }},
      {"weights", " a*3 b -> c*2\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t b, int64_t c) {
         f.input(t, a, 3);
         f.input(t, b);
         f.output(t, c, 2);
       }},
      {"no output places", " a b ->\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t b, int64_t) {
         f.input(t, a);
         f.input(t, b);
       }},
      {"no input places", " -> a c*4\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t, int64_t c) {
         f.output(t, a);
         f.output(t, c, 4);
       }},
      // Input and output on one place: the change is 0 but both arcs print.
      {"self loop", " a -> a\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t, int64_t) {
         f.input(t, a);
         f.output(t, a);
       }},
      {"output weight below input weight", " a*3 -> a\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t, int64_t) {
         f.input(t, a, 3);
         f.output(t, a);
       }},
      {"read arc", " b?2 ->\n",
       [](NetRecord& f, int64_t t, int64_t, int64_t b, int64_t) { f.read(t, b, 2); }},
      // Threshold 2 minus input weight 1.
      {"read arc after input arc", " a a?1 ->\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t, int64_t) {
         f.input(t, a);
         f.read(t, a, 2);
       }},
      // Threshold 2 + 1 minus input weight 1.
      {"read arc before input arc", " a a?2 ->\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t, int64_t) {
         f.read(t, a, 2);
         f.input(t, a);
       }},
      {"read arc covered by the input arc", " a*3 ->\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t, int64_t) {
         f.input(t, a, 3);
         f.read(t, a, 2);
       }},
      {"inhibitor arc", " c?-3 -> a\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t, int64_t c) {
         f.inhibitor(t, c, 3);
         f.output(t, a);
       }},
      {"inhibitor arc of weight 0", " ->\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t, int64_t) { f.inhibitor(t, a, 0); }},
      {"input, inhibitor, read on one place", " b*2 b?-5 b?2 -> c\n",
       [](NetRecord& f, int64_t t, int64_t, int64_t b, int64_t c) {
         // cond at b becomes 2 from the input, then max(2, 4) = 4 from the read arc, and it prints
         // as read threshold 4 - 2 = 2 next to the input weight 2 and the inhibitor at 5.
         f.inhibitor(t, b, 5);
         f.output(t, c);
         f.input(t, b, 2);
         f.read(t, b, 4);
       }},
      // Items follow the places, not the kinds of arc.
      {"places in index order", " a?1 b c?-1 -> a b*3\n",
       [](NetRecord& f, int64_t t, int64_t a, int64_t b, int64_t c) {
         f.output(t, b, 3);
         f.inhibitor(t, c, 1);
         f.input(t, b);
         f.read(t, a, 1);
         f.output(t, a);
       }},
  };
  // Transitions pile up across cases, but arcs(t) reads only the markings of t.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int64_t t = transition(k.name);
    k.build(*this, t, a, b, c);
    EXPECT_EQ(arcs(t), k.want);
  }
}

TEST_F(NetRecord, PrintsPlacesAndTransitionLines) {
  n.name = "{my net}";
  int64_t p = place("p", 3), q = place("q"), r = place("r", 1);
  // BOPEN prints "]" for a lower bound, and BINF prints as "w[".
  int64_t t0 = transition("t0", "", {{BOPEN, 2}, {BCLOSED, 5}});
  int64_t t1 = transition("t1", "fault", {{BOPEN, 0}, {BINF, 0}});
  // A void interval prints as [void] instead of bounds.
  int64_t t2 = transition("t2", "", voidInterval());
  input(t0, p, 2);
  read(t0, q, 1);
  output(t0, r);
  inhibitor(t1, r, 2);
  output(t2, q);
  EXPECT_EQ(n.String(),
            "#\n"
            "# net {my net}\n"
            "# 3 places, 3 transitions\n"
            "#\n"
            "\n"
            "pl p (3)\n"
            "pl q\n"
            "pl r (1)\n"
            "tr t0 ]2,5] p*2 q?1 -> r\n"
            "tr t1 : fault ]0,w[ r?-2 ->\n"
            "tr t2 [void] -> q\n");
}

TEST_F(NetRecord, PrintsGroupsOfTwoOrMoreAndPrioritiesWhenDeclared) {
  for (const char* name : {"a", "b", "c", "d"}) transition(name);
  const std::string header = "#\n# net \n# 0 places, 4 transitions\n#\n\n";
  const std::string trs = "tr a [0,w[ ->\ntr b [0,w[ ->\ntr c [0,w[ ->\ntr d [0,w[ ->\n";

  // The relation holds the sets {a,c,d}, {b} and {b,d}, and only groups of two or more print as
  // pxl lines; prio[t] lists the transitions that t has priority over, so prio[1] = {0,2} prints
  // as "pr b > a c".
  n.rel = relation::Relation{std::vector<set::Set>{{0, 2, 3}, {1}, {1, 3}}};
  n.prio = {{}, {0, 2}, {}, {1}};
  EXPECT_EQ(n.String(), header + trs + "pxl a c d\npxl b d\n");

  // Priority lines appear only once hasprio is set.
  n.hasprio = true;
  EXPECT_EQ(n.String(), header + trs + "pxl a c d\npxl b d\npr b > a c\npr d > b\n");

  // A relation from relation::New(4) prints no pxl line, while the priorities still print.
  n.rel = relation::New(4);
  EXPECT_EQ(n.String(), header + trs + "pr b > a c\npr d > b\n");
  // A default relation and all-empty prio sets leave only the places and transitions.
  n.rel = relation::Relation{};
  n.prio = {{}, {}, {}, {}};
  EXPECT_EQ(n.String(), header + trs);
}

TEST_F(NetRecord, CloneIsIndependentAndHasAPresentRelation) {
  n.name = "n";
  int64_t p = place("p", 1), q = place("q");
  int64_t t = transition("t", "a", {{BCLOSED, 1}, {BCLOSED, 3}});
  transition("u");
  input(t, p);
  output(t, q);
  read(t, q, 1);
  inhibitor(t, p, 4);
  n.hasprio = true;
  n.prio[0] = {1};
  const std::string text = n.String();

  // The clone's relation is present with size 0 even though the original's is absent.
  net c = n.Clone();
  EXPECT_TRUE(c.rel.present());
  EXPECT_EQ(c.rel.size(), 0);
  EXPECT_FALSE(n.rel.present());
  EXPECT_EQ(c.String(), text);

  // Changing every field of the clone must leave the original's text and its absent relation
  // unchanged.
  c.name = "m";
  c.places[0] = "x";
  c.trans[0] = "y";
  c.label[0] = "b";
  c.staticInterval[0] = voidInterval();
  c.cond[0] = add(std::move(c.cond[0]), 0, 5);
  c.inhibcond[0].clear();
  c.inpt[0] = add(std::move(c.inpt[0]), 1, -1);
  c.delta[0].clear();
  c.initialMarking = add(std::move(c.initialMarking), 1, 2);
  c.rel = relation::insert(std::move(c.rel), {0, 1});
  c.prio[0].clear();
  c.hasprio = false;
  EXPECT_EQ(n.String(), text);
  EXPECT_FALSE(n.rel.present());

  // rel.sets is reached through a pointer, so Clone must copy the sets themselves; clearing the
  // clone's first set must not reach n.
  n.rel = relation::Relation{std::vector<set::Set>{{0, 1}}};
  net d = n.Clone();
  EXPECT_EQ(d.rel, n.rel);
  d.rel.sets->front().clear();
  EXPECT_EQ(n.rel, (relation::Relation{std::vector<set::Set>{{0, 1}}}));
}

}  // namespace
}  // namespace scg
