#include "classes/weak.hpp"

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

workTask initialClass(const net& n) {
  return classWith(n, winitDBM(n, n.enabled(n.initialMarking)));
}

TEST(WInitDBM, StaticIntervalsWithImpliedDifferences) {
  std::shared_ptr<net> n = parseNet(
      "tr t [0,2] p\ntr u ]3,5[ q\ntr v [1,w[ r\n"
      "pl p (1)\npl q (1)\npl r (1)\n");
  EXPECT_EQ(domainText(*n, initialClass(*n)),
            "0 <= t <= 2, 3 < u < 5, 1 <= v < w"
            " | t-u < -1, t-v <= 1, u-t < 5, u-v < 4, v-t < w, v-u < w");
  EXPECT_EQ(winitDBM(*n, {}), dbm{});
}

// Two independent transitions: which can fire first, and the bounds left to u once t fired.
TEST(WFire, FirableAndPersistentBounds) {
  struct Case {
    std::string t, u;
    bool tFirable, uFirable;
    std::string uAfterT;
  };
  const Case cases[] = {
      {"[0,2]", "[3,5]", true, false, "1 <= u <= 5"},
      {"[0,2]", "[2,4]", true, true, "0 <= u <= 4"},
      // θt < 2 <= θu: u cannot fire first, and it stays strictly after t.
      {"]0,2[", "[2,4]", true, false, "0 < u < 4"},
      {"[0,2]", "]2,4]", true, false, "0 < u <= 4"},
      {"[0,w[", "[1,1]", true, true, "0 <= u <= 1"},
      {"[2,2]", "[2,2]", true, true, "0 <= u <= 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("t " + c.t + " u " + c.u);
    std::shared_ptr<net> n =
        parseNet("tr t " + c.t + " p\ntr u " + c.u + " q\npl p (1)\npl q (1)\n");
    workTask w = initialClass(*n);
    EXPECT_EQ(wfirable(w, trIndex(*n, "t")), c.tFirable);
    EXPECT_EQ(wfirable(w, trIndex(*n, "u")), c.uFirable);
    workTask s = wfire(*n, w, trIndex(*n, "t"));
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(n->printMarkingKey(s.marking), "q ");
    EXPECT_EQ(domainText(*n, s), c.uAfterT);
  }
}

// t puts its token back, so it is enabled again; u only reads p but loses it while t fires;
// v is untouched and keeps its timing.
TEST(WFire, ConflictAndOwnFiringRestartStaticIntervals) {
  std::shared_ptr<net> n = parseNet(
      "tr t [1,2] p -> p\ntr u [3,5] p?1\ntr v [3,5] q\n"
      "pl p (1)\npl q (1)\n");
  workTask w = initialClass(*n);
  ASSERT_TRUE(wfirable(w, trIndex(*n, "t")));
  workTask s = wfire(*n, w, trIndex(*n, "t"));
  EXPECT_EQ(s.marking, w.marking);
  EXPECT_EQ(domainText(*n, s),
            "1 <= t <= 2, 3 <= u <= 5, 1 <= v <= 4"
            " | t-u <= -1, t-v <= 1, u-t <= 4, u-v <= 4, v-t <= 3, v-u <= 1");
}

// t marks z, which inhibits u: u drops out although no token of its own was taken, and the
// persistent v and x keep the difference bounds they had between them.
TEST(WFire, InhibitorFedByFiredTransitionDropsPersistent) {
  std::shared_ptr<net> n = parseNet(
      "tr t [0,1] p -> z\ntr u [0,5] s z?-1\ntr v [2,6] q\ntr x [3,4] r\n"
      "pl p (1)\npl s (1)\npl q (1)\npl r (1)\n");
  workTask w = initialClass(*n);
  ASSERT_TRUE(wfirable(w, trIndex(*n, "t")));
  workTask s = wfire(*n, w, trIndex(*n, "t"));
  EXPECT_EQ(domainText(*n, s), "1 <= v <= 6, 2 <= x <= 4 | v-x <= 3, x-v <= 2");
}

// A domain whose differences between v and x are not those implied by the bounds: after t
// fires, v and x get 0 <= θ <= 5 and the implied difference 5; the old bound wins only when
// it is greater in the coefficient order (a strict bound counts as greater at equal values).
TEST(WUpdateDBM, PersistentDifferencesKeepTighterOldBound) {
  std::shared_ptr<net> n = parseNet(
      "tr t [0,1] p\ntr v [0,5] q\ntr x [0,5] r\n"
      "pl p (1)\npl q (1)\npl r (1)\n");
  struct Case {
    Coeff vx, xv;
    std::string want;
  };
  const Case cases[] = {
      {le(1), le(7), "0 <= v <= 5, 0 <= x <= 5 | v-x <= 1, x-v <= 5"},
      {lt(5), lt(4), "0 <= v <= 5, 0 <= x <= 5 | v-x <= 5, x-v < 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vx.String() + " " + c.xv.String());
    // g in row-major order: t-v, t-x, v-t, v-x, x-t, x-v.
    workTask w = classWith(*n, dbm{{le(0), le(0), le(0)},
                                   {le(1), le(5), le(5)},
                                   {le(1), le(1), le(5), c.vx, le(5), c.xv}});
    workTask s = wfire(*n, w, trIndex(*n, "t"));
    EXPECT_EQ(domainText(*n, s), c.want);
  }
}

TEST(WCprst, BoundsFromDifferencesWithTheFiredTransition) {
  std::shared_ptr<net> n = parseNet(
      "tr t [0,9] p\ntr v [0,9] q\ntr x [0,9] r\n"
      "pl p (1)\npl q (1)\npl r (1)\n");
  // θv − θt <= 4, θt − θv < -1 and θx − θv <= -2: θv is more than 1 after θt and at least 2
  // after θx; the larger, non-strict candidate wins.
  workTask w = classWith(*n, dbm{{le(0), le(0), le(0)},
                                 {le(9), le(9), le(9)},
                                 {lt(-1), le(9), le(4), le(9), le(9), le(-2)}});
  EXPECT_EQ(wcprst(w, trIndex(*n, "v"), trIndex(*n, "t")), std::pair(le(2), le(4)));
  // At equal values the strict candidate wins.
  w.dbm.at(2, 1) = le(-1);
  EXPECT_EQ(wcprst(w, trIndex(*n, "v"), trIndex(*n, "t")), std::pair(lt(1), le(4)));
  // Infinite differences give no candidate; the lower bound stays 0.
  w.dbm.at(0, 1) = W;
  w.dbm.at(2, 1) = W;
  EXPECT_EQ(wcprst(w, trIndex(*n, "v"), trIndex(*n, "t")), std::pair(le(0), le(4)));
}

TEST(WUpdateDBM, NothingPersistentIgnoresTheFiredIndex) {
  std::shared_ptr<net> n = parseNet("tr t [1,2] p\ntr u [3,w[ q\npl p (1)\npl q (1)\n");
  workTask w = initialClass(*n);
  // With an empty persistent list callers may pass any index, even one of no transition.
  EXPECT_EQ(wupdateDBM(*n, w, 1000, w.enabled, {}), w.dbm);
  EXPECT_EQ(wupdateDBM(*n, w, -1, {}, {}), dbm{});
}

}  // namespace
}  // namespace scg
