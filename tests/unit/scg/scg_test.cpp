#include "scg/scg.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scg/fixture.hpp"
#include "scg/strong.hpp"
#include "scg/weak.hpp"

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

}  // namespace
}  // namespace scg
