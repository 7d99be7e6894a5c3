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

// Random bounded nets: every transition puts back as many tokens as it takes, so markings are
// bounded and both graphs finite. Intervals mix open, closed and unbounded ends.
std::string randomNet(std::mt19937& gen) {
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  std::string text;
  const int64_t places = pick(1, 3);
  for (int64_t t = 0; t < pick(1, 5); t++) {
    int64_t lo = pick(0, 3);
    text += "tr t" + std::to_string(t) + (pick(0, 1) ? " [" : " ]") + std::to_string(lo) + ",";
    text += pick(0, 3) == 0 ? "w[" : std::to_string(lo + pick(1, 3)) + (pick(0, 1) ? "]" : "[");
    const int64_t weight = pick(1, 2);
    text += " p" + std::to_string(pick(0, places - 1)) + "*" + std::to_string(weight);
    if (pick(0, 3) == 0) text += " p" + std::to_string(pick(0, places - 1)) + "?-3";
    text += " -> p" + std::to_string(pick(0, places - 1)) + "*" + std::to_string(weight) + "\n";
  }
  for (int64_t p = 0; p < places; p++) {
    text += "pl p" + std::to_string(p) + " (" + std::to_string(pick(0, 2)) + ")\n";
  }
  return text;
}

// A plain exploration kept apart from the engine's own: the stack holds the classes as fired
// (never rebuilt), enabled lists are recomputed from scratch and classes are filed under their
// text keys in ordered maps.
struct referenceGraph {
  std::vector<std::vector<int64_t>> succ;
  int64_t markings = 0;
  int64_t domains = 0;
};

referenceGraph explore(const net& n, bool isstrong) {
  std::map<std::string, int64_t> markings, domains;
  std::map<std::pair<int64_t, int64_t>, int64_t> states;
  referenceGraph ref;
  auto file = [&](const workTask& w) {
    auto m = markings.try_emplace(getMarkingKey(w.marking), std::ssize(markings)).first->second;
    auto d = domains.try_emplace(getDBMKey(w.dbm), std::ssize(domains)).first->second;
    auto [it, fresh] = states.try_emplace({m, d}, std::ssize(states));
    return std::pair{it->second, fresh};
  };
  workTask w0;
  w0.marking = n.initialMarking;
  w0.enabled = n.enabled(w0.marking);
  w0.dbm = isstrong ? sinitDBM(n, w0.enabled) : winitDBM(n, w0.enabled);
  std::vector<workTask> stack{w0};
  file(w0);
  while (!stack.empty()) {
    workTask c = stack.back();
    stack.pop_back();
    std::vector<int64_t> succ;
    for (int64_t t : c.enabled) {
      if (!(isstrong ? sfirable(c, n, t) : wfirable(c, t))) continue;
      workTask w = isstrong ? sfire(n, c, t) : wfire(n, c, t);
      w.enabled = n.enabled(w.marking);
      auto [id, fresh] = file(w);
      succ.push_back(id);
      w.id = id;
      if (fresh) stack.push_back(w);
    }
    if (ref.succ.size() <= static_cast<size_t>(c.id))
      ref.succ.resize(static_cast<size_t>(c.id) + 1);
    ref.succ[static_cast<size_t>(c.id)] = succ;
  }
  ref.markings = std::ssize(markings);
  ref.domains = std::ssize(domains);
  return ref;
}

// The engine files packed keys, rebuilds popped classes from them and tests only the
// transitions a firing touches: none of it may change the graph.
TEST(Generate, SameGraphAsAPlainExploration) {
  std::mt19937 gen{1};
  for (int iter = 0; iter < 200; iter++) {
    const std::string text = randomNet(gen);
    for (bool isstrong : {false, true}) {
      SCOPED_TRACE(text + (isstrong ? "strong" : "linear"));
      SCG g = graphOf(text, isstrong);
      g.Generate();
      const referenceGraph ref = explore(g.Net(), isstrong);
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
