#include "classes/scg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/pscg.hpp"
#include "classes/strong.hpp"
#include "classes/weak.hpp"
#include "net/fixture.hpp"
#include "twin/pnet.hpp"

namespace scg {
namespace {

SCG graphOf(const std::string& text, bool isstrong) {
  std::istringstream in(text);
  return NewSCG(in, isstrong);
}

std::vector<int64_t> successors(const SCG& g, int64_t c) {
  auto [first, last] = g.tables().graph[c];
  return std::vector<int64_t>(first, last);
}

TEST(Generate, NumbersClassesDepthFirstInOrderOfDiscovery) {
  // From class 0 both a and b are firable; b's successor is explored first (last pushed), so
  // the class reached through it from there is numbered 3, after a's and b's successors.
  SCG g = graphOf(
      "pl p (1)\n"
      "tr a [0,1] p -> q\n"
      "tr b [0,1] p -> r\n"
      "tr c [1,1] r -> s\n",
      false);
  g.Generate();
  EXPECT_EQ(successors(g, 0), (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(successors(g, 1).empty());
  EXPECT_EQ(successors(g, 2), (std::vector<int64_t>{3}));
  EXPECT_TRUE(successors(g, 3).empty());
  EXPECT_EQ(g.Net().printMarkingKey(g.rebuildClass(3).marking), "s ");
}

fixture::referenceGraph explore(const net& n, bool isstrong) {
  workTask w0;
  w0.marking = n.initialMarking;
  w0.enabled = n.enabled(w0.marking);
  w0.dbm = isstrong ? sinitDBM(n, w0.enabled) : winitDBM(n, w0.enabled);
  return fixture::exploreWith(
      n, w0,
      [&](const workTask& c) {
        std::vector<std::vector<int64_t>> items;
        for (int64_t t : c.enabled) {
          if (isstrong ? sfirable(c, n, t) : wfirable(c, t)) items.push_back({t});
        }
        return items;
      },
      [&](const workTask& c, const std::vector<int64_t>& item) {
        return isstrong ? sfire(n, c, item[0]) : wfire(n, c, item[0]);
      });
}

// The engine files packed keys, rebuilds popped classes from them and tests only the
// transitions a firing touches: none of it may change the graph.
TEST(Generate, SameGraphAsAPlainExploration) {
  std::mt19937 gen{1};
  for (int iter = 0; iter < 200; iter++) {
    const std::string text = fixture::randomNet(gen);
    for (bool isstrong : {false, true}) {
      SCOPED_TRACE(text + (isstrong ? "strong" : "linear"));
      SCG g = graphOf(text, isstrong);
      g.Generate();
      const fixture::referenceGraph ref = explore(g.Net(), isstrong);
      const tables& tab = g.tables();
      ASSERT_EQ(tab.states.size(), std::ssize(ref.succ));
      EXPECT_EQ(tab.markings.size(), ref.markings);
      EXPECT_EQ(tab.dbms.size(), ref.domains);
      for (int64_t c = 0; c < tab.states.size(); c++) {
        ASSERT_EQ(successors(g, c), ref.succ[static_cast<size_t>(c)]) << "class " << c;
      }
    }
  }
}

// The firing sets of a net with a relation: the sets of rel included in the enabled list whose
// members are each firable and whose inputs the marking holds together, in the order of rel.
fixture::referenceGraph exploreSets(const net& n, bool isstrong) {
  workTask w0;
  w0.marking = n.initialMarking;
  w0.enabled = n.enabled(w0.marking);
  w0.dbm = isstrong ? sinitDBM(n, w0.enabled) : winitDBM(n, w0.enabled);
  return fixture::exploreWith(
      n, w0,
      [&](const workTask& c) {
        std::vector<std::vector<int64_t>> items;
        for (const set::Set& sync : *n.rel.sets) {
          if (!set::Included(sync, c.enabled)) continue;
          bool firable = true;
          marking rest = c.marking;
          for (int64_t t : sync) {
            firable = firable && (isstrong ? sfirable(c, n, t) : wfirable(c, t));
            rest = madd(rest, n.inpt[static_cast<size_t>(t)]);
          }
          for (const atom& a : rest) firable = firable && a.mult >= 0;
          if (firable) items.push_back(sync);
        }
        return items;
      },
      [&](const workTask& c, const std::vector<int64_t>& item) {
        return isstrong ? spfire(n, c, item) : wpfire(n, c, item);
      });
}

// Random bounded nets with firing sets: every transition moves one token (and may read or be
// inhibited by a place), and one or two groups of two or three distinct transitions fire
// together. Members may share places, so some sets are held back by the tokens they take
// together; the transitions outside the groups fire alone.
std::string randomPxlNet(std::mt19937& gen) {
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  auto place = [&](int64_t places) { return " p" + std::to_string(pick(0, places - 1)); };
  std::string text;
  const int64_t places = pick(2, 4), ntrans = pick(3, 6);
  for (int64_t t = 0; t < ntrans; t++) {
    int64_t lo = pick(0, 3);
    bool leftOpen = pick(0, 1) == 0;
    std::string right = "w[";
    if (pick(0, 4) != 0) {
      int64_t width = pick(0, 3);
      bool rightOpen = pick(0, 3) == 0;
      // A point interval must be closed at both ends to hold its instant.
      if (width == 0) leftOpen = rightOpen = false;
      right = std::to_string(lo + width) + (rightOpen ? "[" : "]");
    }
    text += "tr t" + std::to_string(t) + (leftOpen ? " ]" : " [") + std::to_string(lo) + ",";
    text += right;
    text += place(places);
    if (pick(0, 4) == 0) text += place(places) + "?1";
    if (pick(0, 4) == 0) text += place(places) + "?-2";
    text += " ->" + place(places) + "\n";
  }
  for (int64_t p = 0; p < places; p++) {
    text += "pl p" + std::to_string(p) + " (" + std::to_string(pick(0, 2)) + ")\n";
  }
  for (int64_t g = pick(1, 2); g > 0; g--) {
    std::vector<int64_t> members(static_cast<size_t>(ntrans));
    for (int64_t t = 0; t < ntrans; t++) members[static_cast<size_t>(t)] = t;
    std::shuffle(members.begin(), members.end(), gen);
    text += "pxl";
    for (int64_t k = pick(2, 3) - 1; k >= 0; k--) {
      text += " t" + std::to_string(members[static_cast<size_t>(k)]);
    }
    text += "\n";
  }
  return text;
}

// The synchronised system walks the sets through an index of their first members, files and
// rebuilds classes like the single-net one, and tests only the transitions a set touches.
TEST(Generate, SameGraphAsAPlainExplorationOfFiringSets) {
  std::mt19937 gen{1};
  for (int iter = 0; iter < 200; iter++) {
    const std::string text = randomPxlNet(gen);
    for (bool isstrong : {false, true}) {
      SCOPED_TRACE(text + (isstrong ? "strong" : "linear"));
      SCG g = graphOf(text, isstrong);
      ASSERT_TRUE(g.Net().rel.present());
      ASSERT_FALSE(g.Generate());
      const fixture::referenceGraph ref = exploreSets(g.Net(), isstrong);
      const tables& tab = g.tables();
      ASSERT_EQ(tab.states.size(), std::ssize(ref.succ));
      EXPECT_EQ(tab.markings.size(), ref.markings);
      EXPECT_EQ(tab.dbms.size(), ref.domains);
      for (int64_t c = 0; c < tab.states.size(); c++) {
        ASSERT_EQ(successors(g, c), ref.succ[static_cast<size_t>(c)]) << "class " << c;
      }
    }
  }
}

// Sets of one transition each fire exactly as the transitions alone: the same graph as the
// single-net system, class for class.
TEST(Generate, SingletonSetsGiveTheGraphOfTheNet) {
  std::mt19937 gen{2};
  for (int iter = 0; iter < 200; iter++) {
    const std::string text = fixture::randomNet(gen);
    for (bool isstrong : {false, true}) {
      SCOPED_TRACE(text + (isstrong ? "strong" : "linear"));
      SCG plain = graphOf(text, isstrong);
      auto n = std::make_shared<net>(plain.Net().Clone());
      n->rel = relation::New(n->ntrans());
      SCG sets(std::make_shared<psystem>(n, isstrong), std::make_shared<tables>());
      ASSERT_FALSE(plain.Generate());
      ASSERT_FALSE(sets.Generate());
      ASSERT_EQ(sets.tables().states.size(), plain.tables().states.size());
      for (int64_t c = 0; c < plain.tables().states.size(); c++) {
        ASSERT_EQ(sets.tables().states.at(c), plain.tables().states.at(c)) << "class " << c;
        ASSERT_EQ(successors(sets, c), successors(plain, c)) << "class " << c;
      }
    }
  }
}

}  // namespace
}  // namespace scg
