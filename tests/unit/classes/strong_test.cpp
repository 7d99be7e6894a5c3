#include "classes/strong.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "net/fixture.hpp"
#include "net/net.hpp"

namespace scg {
namespace {

using fixture::classWith;
using fixture::domainText;
using fixture::le;
using fixture::lt;
using fixture::parseNet;
using fixture::trIndex;
using fixture::W;

const char* const kPlaces = "pl p (1)\npl q (1)\npl r (1)\n";

workTask initialClass(const net& n) {
  return classWith(n, sinitDBM(n, n.enabled(n.initialMarking)));
}

TEST(SInitDBM, ClocksAtZeroThenNormalised) {
  struct Case {
    std::string net, want;
  };
  const Case cases[] = {
      {"tr t [0,w[ p\ntr u [0,w[ q\n", "0 <= t < w, 0 <= u < w | t-u < w, u-t < w"},
      {"tr t [1,1] p\ntr u [3,3] q\n", "0 <= t <= 0, 0 <= u <= 0 | t-u <= 0, u-t <= 0"},
      // A clock that may still reach the lower bound 2 (or above 0) is left alone at entry.
      {"tr t [2,w[ p\ntr u [1,3] q\n", "0 <= t <= 0, 0 <= u <= 0 | t-u <= 0, u-t <= 0"},
      {"tr t ]0,w[ p\n", "0 <= t <= 0"},
      // A clock already at its lower bound 0 loses its upper bound; u − t is bounded by u's
      // static upper bound.
      {"tr t [0,w[ p\ntr u [1,3] q\n", "0 <= t < w, 0 <= u <= 0 | t-u < w, u-t <= 3"},
      {"tr t z\ntr u z\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.net);
    std::shared_ptr<net> n = parseNet(c.net + kPlaces);
    EXPECT_EQ(domainText(*n, initialClass(*n)), c.want);
  }
}

TEST(SFirable, FromTheInitialClass) {
  struct Case {
    std::string t, u;
    bool tFirable, uFirable;
  };
  const Case cases[] = {
      {"[1,1]", "[3,3]", true, false},
      {"[1,1]", "[1,3]", true, true},
      {"[1,1]", "]1,3]", true, false},
      {"]1,2]", "[1,1]", false, true},
      // An unbounded transition never forces another one to fire first.
      {"[1,w[", "[3,3]", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("t " + c.t + " u " + c.u);
    std::shared_ptr<net> n = parseNet("tr t " + c.t + " p\ntr u " + c.u + " q\n" + kPlaces);
    workTask w = initialClass(*n);
    EXPECT_EQ(sfirable(w, *n, trIndex(*n, "t")), c.tFirable);
    EXPECT_EQ(sfirable(w, *n, trIndex(*n, "u")), c.uFirable);
  }
}

TEST(SFirable, ComparesWithTheCandidatesAdvance) {
  std::shared_ptr<net> n = parseNet("tr t [1,1] p\ntr u [3,3] q\n" + std::string(kPlaces));
  struct Case {
    Coeff tu, ut;  // bounds on xt − xu and xu − xt
    bool tFirable, uFirable;
  };
  const Case cases[] = {
      // u's clock is 2 ahead: it reaches 3 exactly when t's reaches 1.
      {le(-2), le(2), true, true},
      // At equal values the strict advance counts as the greater bound: u is not held back.
      {lt(-2), lt(2), true, true},
      {le(-1), le(1), true, false},
      // u's clock 3 ahead: u reaches 3 while t's clock is 0, so t cannot fire first.
      {le(-3), le(3), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tu.String() + " " + c.ut.String());
    workTask w = classWith(*n, dbm{{le(0), le(0)}, {W, W}, {c.tu, c.ut}});
    EXPECT_EQ(sfirable(w, *n, trIndex(*n, "t")), c.tFirable);
    EXPECT_EQ(sfirable(w, *n, trIndex(*n, "u")), c.uFirable);
  }
}

TEST(SFire, PersistentClocksAdvanceByTheFiringDelay) {
  std::shared_ptr<net> n = parseNet("tr t [1,1] p\ntr u [3,3] q\n" + std::string(kPlaces));
  workTask s = sfire(*n, initialClass(*n), trIndex(*n, "t"));
  EXPECT_EQ(s.id, 0);
  EXPECT_EQ(n->printMarkingKey(s.marking), "q r ");
  EXPECT_EQ(domainText(*n, s), "1 <= u <= 1");
}

// Clocks xt = 0, xu = 3, xv = 1 when t fires (it refills p and restarts at 0). t fires within
// [1,5], so xu reaches [4,6] (capped by u's own bound) and xv [2,4] (capped by u's bound 6
// minus the 2 units u is ahead); their old difference is tighter than the new bounds imply.
TEST(SFire, ScprstReadsAdvancesInTheRightDirection) {
  std::shared_ptr<net> n =
      parseNet("tr t [1,5] p -> p\ntr u [4,6] q\ntr v [0,9] r\n" + std::string(kPlaces));
  // g in row-major order: t-u, t-v, u-t, u-v, v-t, v-u.
  workTask w = classWith(*n, dbm{{le(0), le(3), le(1)},
                                 {le(0), le(3), le(1)},
                                 {le(-3), le(-1), le(3), le(2), le(1), le(-2)}});
  int64_t t = trIndex(*n, "t");
  ASSERT_TRUE(sfirable(w, *n, t));
  EXPECT_EQ(scprst(w, *n, trIndex(*n, "u"), 0, le(1), {}), std::pair(le(4), le(6)));
  EXPECT_EQ(scprst(w, *n, trIndex(*n, "v"), 0, le(1), {}), std::pair(le(2), le(4)));
  workTask s = sfire(*n, w, t);
  EXPECT_EQ(s.marking, w.marking);
  EXPECT_EQ(domainText(*n, s),
            "0 <= t <= 0, 4 <= u <= 6, 2 <= v <= 4"
            " | t-u <= -4, t-v <= -2, u-t <= 6, u-v <= 2, v-t <= 4, v-u <= -2");

  // An unbounded advance of t over v says nothing about v's clock, whatever t's lower bound.
  w.dbm.at(0, 2) = W;
  EXPECT_EQ(scprst(w, *n, trIndex(*n, "v"), 0, le(5), {}), std::pair(le(1), le(4)));
}

// t is unbounded with lower bound 2, u fires from the initial class (all clocks 0), v is
// bounded and persistent.
TEST(SFire, NormalisesUnboundedPersistentClocks) {
  struct Case {
    std::string net, want;
  };
  const Case cases[] = {
      // xt in [1,3] may still be below 2: it only loses its upper bound.
      {"tr t [2,w[ p\ntr u [1,3] q\n", "1 <= t < w"},
      // Same, but xt = xv and xv <= 3: the closure gives the upper bound back.
      {"tr t [2,w[ p\ntr u [1,3] q\ntr v [0,5] r\n",
       "1 <= t <= 3, 1 <= v <= 3 | t-v <= 0, v-t <= 0"},
      // xt = 2: reset to 2 <= xt, unbounded; xv − xt is bounded by v's static bound 5 minus 2,
      // and no closure tightens it to xv's bound.
      {"tr t [2,w[ p\ntr u [2,2] q\ntr v [0,5] r\n", "2 <= t < w, 2 <= v <= 2 | t-v < w, v-t <= 3"},
      // xt = 2 has not passed the open bound of ]2,w[ yet: left alone.
      {"tr t ]2,w[ p\ntr u [2,2] q\ntr v [0,5] r\n",
       "2 <= t <= 2, 2 <= v <= 2 | t-v <= 0, v-t <= 0"},
      // xt > 2 is past the closed lower bound 2 as well.
      {"tr t [2,w[ p\ntr u ]2,3] q\ntr v [0,5] r\n", "2 <= t < w, 2 < v <= 3 | t-v < w, v-t <= 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.net);
    std::shared_ptr<net> n = parseNet(c.net + kPlaces);
    workTask w = initialClass(*n);
    int64_t u = trIndex(*n, "u");
    ASSERT_TRUE(sfirable(w, *n, u));
    EXPECT_EQ(domainText(*n, sfire(*n, w, u)), c.want);
  }
}

TEST(Normalization, RelaxesOrResetsUnboundedClocks) {
  std::shared_ptr<net> n = parseNet("tr t [2,w[ p\ntr v [0,3] q\n" + std::string(kPlaces));
  struct Case {
    std::string name;
    dbm d;
    std::string want;
  };
  // g in row-major order: t-v, v-t.
  const Case cases[] = {
      {"xt may reach 2 and xt - xv <= 1 lets it: both bounds dropped",
       {{le(0), le(1)}, {le(2), le(3)}, {le(1), le(3)}},
       "0 <= t < w, 1 <= v <= 3 | t-v < w, v-t <= 3"},
      {"xt = xv - 1 keeps its difference, and the closure its upper bound",
       {{le(0), le(1)}, {le(2), le(3)}, {le(-1), le(1)}},
       "0 <= t <= 2, 1 <= v <= 3 | t-v <= -1, v-t <= 1"},
      {"xt <= 1 cannot reach 2 yet: left alone",
       {{le(0), le(0)}, {le(1), le(1)}, {le(1), le(1)}},
       "0 <= t <= 1, 0 <= v <= 1 | t-v <= 1, v-t <= 1"},
      {"xt < 2 counts as reaching 2",
       {{le(1), le(1)}, {lt(2), lt(2)}, {lt(1), lt(1)}},
       "1 <= t < w, 1 <= v < 2 | t-v < w, v-t < 1"},
      {"xt > 2 is reset to 2 <= xt; v - t from v's static bound, not closed",
       {{lt(2), le(0)}, {le(4), le(2)}, {le(4), lt(0)}},
       "2 <= t < w, 0 <= v <= 2 | t-v < w, v-t <= 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    workTask w = classWith(*n, c.d);
    w.dbm = normalization(*n, w.enabled, w.dbm);
    EXPECT_EQ(domainText(*n, w), c.want);
  }
}

TEST(Normalization, RelaxedAndResetClocksTogether) {
  std::shared_ptr<net> n =
      parseNet("tr t [2,w[ p\ntr t2 [1,w[ q\ntr v [0,3] r\n" + std::string(kPlaces));
  // Independent clocks xt in [0,2], xt2 in [1,3], xv in [0,3]: t is relaxed, t2 reset.
  workTask w = classWith(*n, dbm{{le(0), le(1), le(0)},
                                 {le(2), le(3), le(3)},
                                 {le(1), le(2), le(3), le(3), le(3), le(2)}});
  w.dbm = normalization(*n, w.enabled, w.dbm);
  EXPECT_EQ(domainText(*n, w),
            "0 <= t < w, 1 <= t2 < w, 0 <= v <= 3"
            " | t-t2 < w, t-v < w, t2-t < w, t2-v < w, v-t <= 3, v-t2 <= 2");
}

TEST(Normalization, BoundedDomainUnchanged) {
  std::shared_ptr<net> n = parseNet("tr v [0,3] q\ntr x [0,3] r\n" + std::string(kPlaces));
  // Not closed (v − x <= 9 is looser than the bounds imply): no closure runs either.
  dbm d{{le(0), le(0)}, {le(3), le(3)}, {le(1), le(9)}};
  EXPECT_EQ(normalization(*n, n->enabled(n->initialMarking), d), d);
}

TEST(SUpdateDBM, NothingPersistentIgnoresTheFiredIndex) {
  std::shared_ptr<net> n = parseNet("tr t [1,2] p\ntr u [3,w[ q\n" + std::string(kPlaces));
  workTask w = initialClass(*n);
  EXPECT_EQ(supdateDBM(*n, w, 1000, w.enabled, {}), w.dbm);
  EXPECT_EQ(supdateDBM(*n, w, -1, {}, {}), dbm{});
}

}  // namespace
}  // namespace scg
