#include "classes/firing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "classes/weak.hpp"
#include "net/fixture.hpp"
#include "net/net.hpp"

namespace scg {
namespace {

using fixture::markingOf;
using fixture::namesOf;
using fixture::parseNet;
using fixture::trIndex;
using Tokens = std::vector<std::pair<std::string, int64_t>>;

// t reads 3 tokens of p and consumes 1; u is inhibited by 2 tokens in r; v consumes 2 of p and
// 1 of s; z only feeds the inhibitor place of u.
const char* const kArcs =
    "tr t p p?3 -> q\n"
    "tr u r?-2\n"
    "tr v p*2 s\n"
    "tr z -> r*2\n";

TEST(Enabled, ReadInhibitorAndWeightedArcs) {
  std::shared_ptr<net> n = parseNet(kArcs);
  struct Case {
    Tokens m;
    std::string enabled;
  };
  const Case cases[] = {
      {{}, "u z"},
      // p = 2: v's weight is met, t's read arc of 3 is not.
      {{{"p", 2}, {"r", 1}, {"s", 1}}, "u v z"},
      {{{"p", 3}, {"r", 2}}, "t z"},
      {{{"p", 3}, {"r", 3}, {"s", 1}}, "t v z"},
      {{{"p", 4}, {"r", 1}, {"s", 1}, {"q", 9}}, "t u v z"},
  };
  for (const Case& c : cases) {
    marking m = markingOf(*n, c.m);
    SCOPED_TRACE(n->printMarkingKey(m));
    EXPECT_EQ(namesOf(*n, n->enabled(m)), c.enabled);
    for (int64_t t = 0; t < n->ntrans(); t++) {
      EXPECT_EQ(n->condition(m, t), set::Member(n->enabled(m), t) >= 0)
          << n->trans[static_cast<size_t>(t)];
    }
  }
}

TEST(Enabled, InhibitorWithoutWeightAlwaysDisables) {
  std::shared_ptr<net> n = parseNet("tr t r?-\n");
  EXPECT_FALSE(n->condition({}, 0));
  EXPECT_FALSE(n->condition(markingOf(*n, {{"r", 1}}), 0));
}

TEST(Persistent, OnlyInputTokensAreWithdrawn) {
  std::shared_ptr<net> n = parseNet(kArcs);
  struct Case {
    Tokens m;
    std::string fired, persistent;
  };
  const Case cases[] = {
      // t withdraws 1 token of p: 2 are left for v; u needs no token.
      {{{"p", 3}, {"s", 1}}, "t", "u v z"},
      // v withdraws 2: the token left in p is below t's read arc of 3.
      {{{"p", 3}, {"s", 1}}, "v", "u z"},
      {{{"p", 4}, {"s", 1}}, "v", "u z"},
      {{{"p", 4}, {"s", 1}}, "t", "u v z"},
      // z feeds r, but outputs are not looked at here: u stays in the list.
      {{{"p", 3}, {"s", 1}}, "z", "t u v"},
      {{{"p", 3}, {"s", 1}}, "u", "t v z"},
  };
  for (const Case& c : cases) {
    marking m = markingOf(*n, c.m);
    SCOPED_TRACE(n->printMarkingKey(m) + "fire " + c.fired);
    set::Set en = n->enabled(m);
    EXPECT_EQ(namesOf(*n, n->persistent(m, en, trIndex(*n, c.fired))), c.persistent);
  }
}

TEST(FireMarking, AddsTheChangeVector) {
  std::shared_ptr<net> n = parseNet(kArcs);
  marking m = markingOf(*n, {{"p", 3}, {"s", 1}});
  EXPECT_EQ(fireMarking(*n, m, trIndex(*n, "t")), markingOf(*n, {{"p", 2}, {"q", 1}, {"s", 1}}));
  EXPECT_EQ(fireMarking(*n, m, trIndex(*n, "v")), markingOf(*n, {{"p", 1}}));
  EXPECT_EQ(fireMarking(*n, m, trIndex(*n, "z")), markingOf(*n, {{"p", 3}, {"r", 2}, {"s", 1}}));
}

// Random nets with weighted, read, inhibitor and zero-weight arcs, and transitions without
// input: the index finds the same enabled list through the marked places as a test of every
// transition, and after firing t (or t with a second transition) testing only the transitions
// that the step touches agrees too.
TEST(NetIndex, AgreesWithTestingEveryTransition) {
  std::mt19937 gen{1};
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  for (int iter = 0; iter < 200; iter++) {
    std::string text;
    for (int64_t t = 0; t < pick(1, 6); t++) {
      text += "tr t" + std::to_string(t);
      for (int64_t a = 0; a < pick(0, 3); a++) {
        const char* kinds[] = {"", "?", "?-", "*"};
        text += " p" + std::to_string(pick(0, 4)) + kinds[pick(0, 3)] + std::to_string(pick(0, 3));
      }
      text += " ->";
      for (int64_t a = 0; a < pick(0, 2); a++) text += " p" + std::to_string(pick(0, 4));
      text += "\n";
    }
    for (int64_t p = 0; p < 5; p++) {
      text += "pl p" + std::to_string(p) + " (" + std::to_string(pick(0, 3)) + ")\n";
    }
    std::shared_ptr<net> n = parseNet(text);
    const netIndex index(*n);
    // The same index without the lists per transition, which gathers them at every firing.
    netIndex gathering = index;
    gathering.touched.clear();
    marking m = n->initialMarking;
    set::Set indexed, scratch, incremental;
    for (int step = 0; step < 10; step++) {
      set::Set before = n->enabled(m);
      index.enabled(*n, m, indexed);
      ASSERT_EQ(indexed, before) << text;
      if (before.empty()) break;
      std::vector<int64_t> fired{before[static_cast<size_t>(pick(0, std::ssize(before) - 1))]};
      if (pick(0, 1) == 1) fired.push_back(pick(0, n->ntrans() - 1));
      marking next;
      if (!fireMarking(*n, m, fired, next)) break;
      const set::Set& touched = index.touchedBy(*n, fired, scratch);
      ASSERT_TRUE(std::adjacent_find(touched.begin(), touched.end(), std::greater_equal<>()) ==
                  touched.end());
      set::Set gatheredScratch;
      ASSERT_EQ(gathering.touchedBy(*n, fired, gatheredScratch), touched);
      n->enabled(next, before, touched, incremental);
      ASSERT_EQ(incremental, n->enabled(next))
          << text << "after " << n->trans[static_cast<size_t>(fired[0])];
      m = std::move(next);
    }
  }
}

// K transitions that all take the token of one place: every firing touches all of them, so
// lists per transition would hold K² entries. The index keeps K, and still finds the K enabled
// transitions through the one marked place.
TEST(NetIndex, StaysLinearWhenOnePlaceFeedsManyTransitions) {
  const int64_t k = 2000;
  std::string text = "pl p (1)\n";
  for (int64_t t = 0; t < k; t++) text += "tr t" + std::to_string(t) + " p -> q\n";
  std::shared_ptr<net> n = parseNet(text);
  const netIndex index(*n);
  EXPECT_TRUE(index.touched.empty());
  EXPECT_EQ(std::ssize(index.readers[0]), k);
  set::Set e;
  index.enabled(*n, n->initialMarking, e);
  EXPECT_EQ(std::ssize(e), k);
  set::Set scratch;
  EXPECT_EQ(std::ssize(index.touchedBy(*n, std::vector<int64_t>{7}, scratch)), k);
}

}  // namespace
}  // namespace scg
