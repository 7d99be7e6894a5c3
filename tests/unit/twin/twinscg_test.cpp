#include "twin/twinscg.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "classes/strong.hpp"
#include "classes/weak.hpp"
#include "net/fixture.hpp"

namespace scg {
namespace {

using fixture::classWith;
using fixture::domainText;
using fixture::le;
using fixture::lt;
using fixture::parseNet;
using fixture::trIndex;
using fixture::W;

// The upper bound of a persistent i after a joint firing is the tighter of its distances to
// the two fired transitions, a non-strict bound winning at equal values.
TEST(WCprst2, UpperBoundIsTheCloserFiredTransition) {
  struct Case {
    Coeff toT1, toT2, upper;
  };
  const Case cases[] = {
      {le(3), lt(3), le(3)}, {lt(3), le(3), le(3)}, {le(2), le(4), le(2)},
      {le(4), le(2), le(2)}, {W, le(5), le(5)},     {W, W, W},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toT1.String() + " " + c.toT2.String());
    // Positions: 0 is i, 1 is t1, 2 is t2; every other difference is unbounded.
    workTask w;
    w.enabled = {0, 1, 2};
    w.dbm = dbm{{le(0), le(0), le(0)}, {W, W, W}, std::vector<Coeff>(6, W)};
    w.dbm.at(0, 1) = c.toT1;
    w.dbm.at(0, 2) = c.toT2;
    EXPECT_EQ(wcprst2(w, 0, 1, 2).second, c.upper);
    EXPECT_EQ(wcprst2(w, 0, 1, 2).first, le(0));
  }
}

// a and b fire together; d shares a's input place and is disabled, c persists and is bounded
// by both fired transitions: θc - θa <= 9 and θc - θb <= 8.
TEST(WTwoFire2, PersistentBoundedByBothFiredTransitions) {
  std::shared_ptr<net> n = parseNet(
      "tr a [1,4] p -> q\ntr b [2,6] r -> s\ntr c [0,10] u ->\ntr d [3,5] p ->\n"
      "pl p (1)\npl r (1)\npl u (1)\n");
  workTask w = classWith(*n, winitDBM(*n, n->enabled(n->initialMarking)));
  workTask s = wtwofire2(*n, w, trIndex(*n, "a"), trIndex(*n, "b"));
  EXPECT_EQ(n->printMarkingKey(s.marking), "q s u ");
  EXPECT_EQ(domainText(*n, s), "0 <= c <= 8");
  EXPECT_EQ(s.id, 0);
  EXPECT_EQ(twoPersistent(*n, w.marking, w.enabled, trIndex(*n, "a"), trIndex(*n, "b")),
            (set::Set{trIndex(*n, "c")}));
}

// A joint firing that leaves nothing persistent restarts every clock from the static intervals,
// as the initial domain would.
TEST(WTwoFire2, NothingPersistentGivesTheInitialDomain) {
  std::shared_ptr<net> n = parseNet("tr a [1,4] p -> p\ntr b [2,6] p -> p\npl p (2)\n");
  workTask w = classWith(*n, winitDBM(*n, n->enabled(n->initialMarking)));
  workTask s = wtwofire2(*n, w, 0, 1);
  EXPECT_EQ(s.dbm, winitDBM(*n, s.enabled));
  workTask ss = stwofire2(*n, classWith(*n, sinitDBM(*n, w.enabled)), 0, 1);
  EXPECT_EQ(ss.dbm, sinitDBM(*n, ss.enabled));
}

// b's output disables k through an inhibitor arc. k was enabled as long as i, with deadline 2,
// so the joint firing happened by clock 2: i's clock is at most 2, although k is no longer
// enabled after the firing (only transitions still enabled keep i's bound to themselves).
TEST(STwoFire2, TransitionDisabledByTheFiringStillBoundsPersistentClocks) {
  std::shared_ptr<net> n = parseNet(
      "tr a [0,3] p -> p\ntr b [0,3] q -> q r\ntr i [0,5] s ->\ntr k [0,2] u r?-1 ->\n"
      "pl p (1)\npl q (1)\npl s (1)\npl u (1)\n");
  workTask w = classWith(*n, sinitDBM(*n, n->enabled(n->initialMarking)));
  ASSERT_TRUE(sfirable(w, *n, 0) && sfirable(w, *n, 1));
  workTask s = stwofire2(*n, w, 0, 1);
  EXPECT_EQ(domainText(*n, s),
            "0 <= a <= 0, 0 <= b <= 0, 0 <= i <= 2"
            " | a-b <= 0, a-i <= 0, b-a <= 0, b-i <= 0, i-a <= 2, i-b <= 2");
}

// Two persistent clocks keep their difference; the lower bound of a clock rises to what the
// slower fired transition implies.
TEST(SCprst2, LowerBoundFromEachFiredTransition) {
  std::shared_ptr<net> n = parseNet(
      "tr a [2,3] p ->\ntr b [1,3] q ->\ntr i [0,9] s ->\n"
      "pl p (1)\npl q (1)\npl s (1)\n");
  workTask w = classWith(*n, sinitDBM(*n, n->enabled(n->initialMarking)));
  // All clocks equal: i has advanced as far as a, whose clock reached 2.
  auto [alpha, beta] = scprst2(w, *n, 2, 0, 1, le(2), le(1), {2});
  EXPECT_EQ(alpha, le(2));
  EXPECT_EQ(beta, le(3));
}

}  // namespace
}  // namespace scg
