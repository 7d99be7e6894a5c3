#include "classes/sparse.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "classes/system.hpp"
#include "classes/types.hpp"
#include "lang/parser.hpp"

namespace scg {
namespace {

constexpr Coeff le(int64_t v) { return {CLE, v}; }
constexpr Coeff lt(int64_t v) { return {CLT, v}; }

std::string packed(const dbm& d) {
  std::string k;
  packDBMKey(k, d);
  return k;
}

// A dense domain whose rows are given as (a, b, row of g with the diagonal left out).
dbm denseOf(const std::vector<std::pair<std::pair<Coeff, Coeff>, std::vector<Coeff>>>& rows) {
  dbm d;
  for (const auto& [ab, g] : rows) {
    d.a.push_back(ab.first);
    d.b.push_back(ab.second);
    d.g.insert(d.g.end(), g.begin(), g.end());
  }
  return d;
}

TEST(CanonicalDBM, KeepsTheLargestGroupOfFreeShapedTransitionsOut) {
  const Coeff w = cinf();
  struct Case {
    const char* name;
    dbm d;
    std::vector<int64_t> rows;
    std::vector<Coeff> c;
  };
  const std::vector<Case> cases = {
      {"no free-shaped transition",
       denseOf({{{le(1), le(2)}, {le(2)}}, {{le(0), le(2)}, {le(2)}}}),
       {0, 1},
       {}},
      {"every transition free-shaped",
       denseOf({{{le(0), w}, {w, w}}, {{le(0), w}, {w, w}}, {{le(0), w}, {w, w}}}),
       {},
       {}},
      {"one timed, two free with one column",
       denseOf({{{le(0), w}, {w, w}}, {{le(1), le(3)}, {le(3), le(3)}}, {{le(0), w}, {w, w}}}),
       {1},
       {le(3)}},
      {"a strict lower bound is not free",
       denseOf({{{lt(0), w}, {w}}, {{le(0), w}, {w}}}),
       {0},
       {w}},
      // Columns 0 and 2 agree (≤ 3) and outnumber column 3 (≤ 1): 3 stays stored.
      {"two groups, the larger one free",
       denseOf({{{le(0), w}, {w, w, w}},
                {{le(1), le(3)}, {le(3), le(3), le(1)}},
                {{le(0), w}, {w, w, w}},
                {{le(0), w}, {w, w, w}}}),
       {1, 3},
       {le(3), w}},
      // One free-shaped transition each: the group of the lowest position wins.
      {"a tie goes to the lowest position",
       denseOf({{{le(1), le(5)}, {le(2), le(5)}}, {{le(0), w}, {w, w}}, {{le(0), w}, {w, w}}}),
       {0, 2},
       {le(2), w}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dbm canon;
    canonicalDBM(c.d, canon);
    EXPECT_EQ(canon.width, c.d.size());
    EXPECT_EQ(canon.rows, c.rows);
    EXPECT_EQ(canon.c, c.c);
    EXPECT_EQ(densify(canon), c.d);
    EXPECT_EQ(packed(canon), packed(c.d));
    EXPECT_EQ(unpackDBMKey(packed(c.d), c.d.size()), c.d);
  }
}

// Random dense domains over few values, rich in free-shaped rows with a few columns.
dbm randomDomain(std::mt19937& gen) {
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  auto bound = [&] {
    switch (pick(0, 3)) {
      case 0:
        return cinf();
      case 1:
        return lt(pick(0, 2));
      default:
        return le(pick(0, 2));
    }
  };
  const int64_t n = pick(0, 5);
  std::vector<bool> shaped(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) shaped[static_cast<size_t>(i)] = pick(0, 2) != 0;
  std::vector<Coeff> columns[2];
  for (auto& col : columns) {
    for (int64_t j = 0; j < n; j++) col.push_back(bound());
  }
  std::vector<int64_t> columnOf(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; i++) columnOf[static_cast<size_t>(i)] = pick(0, 1);
  dbm d;
  for (int64_t i = 0; i < n; i++) {
    d.a.push_back(shaped[static_cast<size_t>(i)] ? le(0) : le(pick(0, 1)));
    d.b.push_back(shaped[static_cast<size_t>(i)] ? cinf() : bound());
  }
  for (int64_t i = 0; i < n; i++) {
    for (int64_t j = 0; j < n; j++) {
      if (i == j) continue;
      if (shaped[static_cast<size_t>(i)]) {
        d.g.push_back(cinf());
      } else if (shaped[static_cast<size_t>(j)]) {
        d.g.push_back(shaped[static_cast<size_t>(i)]
                          ? cinf()
                          : columns[columnOf[static_cast<size_t>(j)]][static_cast<size_t>(i)]);
      } else {
        d.g.push_back(bound());
      }
    }
  }
  return d;
}

TEST(CanonicalDBM, PacksTwoDomainsAlikeExactlyWhenTheyAreEqual) {
  std::mt19937 gen{1};
  std::vector<dbm> domains;
  for (int iter = 0; iter < 400; iter++) domains.push_back(randomDomain(gen));
  for (const dbm& d : domains) {
    dbm canon;
    canonicalDBM(d, canon);
    ASSERT_EQ(densify(canon), d);
    ASSERT_EQ(packed(canon), packed(d));
    ASSERT_EQ(unpackSparseDBMKey(packed(d)), canon);
  }
  for (size_t x = 0; x < domains.size(); x++) {
    for (size_t y = x + 1; y < domains.size(); y++) {
      ASSERT_EQ(packed(domains[x]) == packed(domains[y]), domains[x] == domains[y])
          << x << " " << y;
    }
  }
}

// A net where most transitions are free ([0,w[ or no interval), the others timed in every shape
// (strict bounds, [a,w[ that turns free after a while, point intervals), with weights,
// inhibitor and read arcs.
std::string randomMixedNet(std::mt19937& gen) {
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  std::string text;
  const int64_t places = pick(2, 4);
  const int64_t transitions = pick(2, 7);
  for (int64_t t = 0; t < transitions; t++) {
    text += "tr t" + std::to_string(t);
    switch (pick(0, 9)) {
      case 0:
        text += " [2,w[";
        break;
      case 1:
        text += " ]0,w[";
        break;
      case 2:
        text += " ]1,3[";
        break;
      case 3:
        text += " [1,2]";
        break;
      case 4:
        text += " [0,2]";
        break;
      case 5:
        text += " [0,w[";
        break;
      default:
        break;  // [0,w[ by default
    }
    text += " p" + std::to_string(pick(0, places - 1));
    if (pick(0, 2) == 0) text += "*2";
    if (pick(0, 4) == 0) text += " p" + std::to_string(pick(0, places - 1)) + "?-2";
    if (pick(0, 4) == 0) text += " p" + std::to_string(pick(0, places - 1)) + "?1";
    text += " ->";
    // Tokens stay bounded: a transition gives back at most what it takes.
    text += " p" + std::to_string(pick(0, places - 1));
    text += "\n";
  }
  for (int64_t p = 0; p < places; p++) {
    text += "pl p" + std::to_string(p) + " (" + std::to_string(pick(0, 2)) + ")\n";
  }
  return text;
}

struct outputs {
  std::string summary, listing, aut, kaut;
};

outputs outputsOf(const std::shared_ptr<net>& n, bool isstrong, bool dense, bool exact = false) {
  SCG g(std::make_shared<system>(n, isstrong, dense, exact), std::make_shared<tables>());
  EXPECT_FALSE(g.Generate());
  outputs o;
  std::ostringstream s, v, a, k;
  g.FprintStatistics(s);
  g.FprintV(v, true);
  FprintAut(a, g, false);
  FprintKaut(k, g, true);
  return {s.str(), v.str(), a.str(), k.str()};
}

TEST(SparseSystem, GivesTheOutputsOfTheDenseComputation) {
  std::mt19937 gen{7};
  for (int iter = 0; iter < 300; iter++) {
    const std::string text = randomMixedNet(gen);
    std::istringstream in(text);
    parser p(in);
    ASSERT_FALSE(p.parse()) << text;
    // Each semantics in both orders of upper bounds (-exact).
    for (bool isstrong : {false, true}) {
      for (bool exact : {false, true}) {
        SCOPED_TRACE(text + (isstrong ? "strong" : "linear") + (exact ? " exact" : ""));
        const outputs sparse = outputsOf(p.net, isstrong, false, exact);
        const outputs dense = outputsOf(p.net, isstrong, true, exact);
        ASSERT_EQ(sparse.summary, dense.summary);
        ASSERT_EQ(sparse.listing, dense.listing);
        ASSERT_EQ(sparse.aut, dense.aut);
        ASSERT_EQ(sparse.kaut, dense.kaut);
      }
    }
  }
}

TEST(SparseSystem, HandWorkedFreeAndTimedTransitions) {
  // a [2,w[ persists while the free b fires: after 2 units it has lower bound 0 and no upper
  // bound, but its difference with c, which was enabled with it, still bounds it; c ]0,w[ is
  // never free; d is free throughout.
  const std::string text =
      "tr a [2,w[ p -> p\n"
      "tr b q -> q\n"
      "tr c ]0,w[ r -> r\n"
      "tr d [0,2] s -> s\n"
      "pl p (1)\npl q (1)\npl r (1)\npl s (1)\n";
  std::istringstream in(text);
  parser p(in);
  ASSERT_FALSE(p.parse());
  for (bool isstrong : {false, true}) {
    SCOPED_TRACE(isstrong ? "strong" : "linear");
    const outputs sparse = outputsOf(p.net, isstrong, false);
    const outputs dense = outputsOf(p.net, isstrong, true);
    EXPECT_EQ(sparse.summary, dense.summary);
    EXPECT_EQ(sparse.listing, dense.listing);
  }
}

}  // namespace
}  // namespace scg
