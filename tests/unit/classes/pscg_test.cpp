#include "classes/pscg.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes/strong.hpp"
#include "classes/weak.hpp"
#include "net/fixture.hpp"
#include "net/net.hpp"

namespace scg {
namespace {

using fixture::classWith;
using fixture::domainText;
using fixture::le;
using fixture::lt;
using fixture::namesOf;
using fixture::parseNet;
using fixture::trIndex;

set::Set transitions(const net& n, const std::vector<std::string>& names) {
  set::Set s;
  for (const std::string& name : names) s = set::Add(std::move(s), trIndex(n, name));
  return s;
}

// a and b merge into a: the lower bounds take the larger (2 < a beats 2 <= a), the upper bounds
// the smaller; a's row and column take, per other transition, the tighter of the rows and
// columns of a and b; then c-d and d-c are tightened through the merged a (7 + 1 and 2 + <3).
TEST(MergeSync, BoundsRowColumnAndTighteningThroughTheFirstMember) {
  std::shared_ptr<net> n = parseNet(
      "pl p (1)\npl q (1)\npl r (1)\npl u (1)\n"
      "tr a p\ntr b q\ntr c r\ntr d u\n");
  dbm d{{le(2), lt(2), le(0), le(0)},
        {le(4), le(6), le(9), le(9)},
        // (a,b) (a,c) (a,d) (b,a) (b,c) (b,d) (c,a) (c,b) (c,d) (d,a) (d,b) (d,c)
        {le(2), le(5), le(1), le(5), lt(3), le(4), le(8), le(7), le(9), le(6), le(2), le(9)}};
  workTask w = classWith(*n, d);
  pfireScratch scratch;
  mergeSync(w, transitions(*n, {"a", "b"}), scratch);
  EXPECT_EQ(domainText(*n, scratch.wr),
            "2 < a <= 4, 0 <= c <= 9, 0 <= d <= 9"
            " | a-c < 3, a-d <= 1, c-a <= 7, c-d <= 8, d-a <= 2, d-c < 5");
}

// Successors of the initial class by the set {a, b}, in both semantics, worked by hand.
TEST(SyncFire, SuccessorOfTheInitialClass) {
  struct Case {
    std::string what, text, persistent, marking, linear, strong;
  };
  const Case cases[] = {
      // a puts p back, b takes q; c needs p and d needs q, so only e is persistent, and c,
      // enabled again, restarts. Linear: the set fires at a common date θ in [1,2] (a's [0,2]
      // and b's [1,2]), and θe - θ lies in [4-2, 6-1]. Strong: θ is the clock of every
      // member, at least b's lower bound 1 and at most 2, and e's clock is θ.
      {"conflicts",
       "pl p (1)\npl q (1)\npl r (1)\n"
       "tr a :s [0,2] p -> p\ntr b :s [1,2] q\ntr c [3,5] p?1\ntr d [3,5] q?1\ntr e [4,6] r\n"
       "pxl a b\n",
       "e", "p r ",
       "0 <= a <= 2, 3 <= c <= 5, 2 <= e <= 5"
       " | a-c <= -1, a-e <= 0, c-a <= 5, c-e <= 3, e-a <= 5, e-c <= 2",
       "0 <= a <= 0, 0 <= c <= 0, 1 <= e <= 2"
       " | a-c <= 0, a-e <= -1, c-a <= 0, c-e <= -1, e-a <= 2, e-c <= 2"},
      // The set's output y inhibits c: persistent once the inputs are gone, c is absent from
      // the successor. d keeps its timing: linear θd - θ in [0,3]; strong, d's clock is at
      // most 2, the upper bound of a and b.
      {"inhibited",
       "pl p (1)\npl q (1)\npl r (1)\npl u (1)\n"
       "tr a :s [0,2] p -> x\ntr b :s [0,2] q -> y\ntr c [0,5] r y?-1\ntr d [1,3] u\n"
       "pxl a b\n",
       "c d", "r u x y ", "0 <= d <= 3", "0 <= d <= 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<net> n = parseNet(c.text);
    const set::Set sync = transitions(*n, {"a", "b"});
    const set::Set e0 = n->enabled(n->initialMarking);
    EXPECT_EQ(namesOf(*n, pPersistent(*n, n->initialMarking, e0, sync)), c.persistent);
    workTask lin = wpfire(*n, classWith(*n, winitDBM(*n, e0)), sync);
    EXPECT_EQ(n->printMarkingKey(lin.marking), c.marking);
    EXPECT_EQ(domainText(*n, lin), c.linear);
    workTask str = spfire(*n, classWith(*n, sinitDBM(*n, e0)), sync);
    EXPECT_EQ(str.marking, lin.marking);
    EXPECT_EQ(domainText(*n, str), c.strong);
  }
}

// Strong classes keep one clock per transition. a was enabled 10 time units before b and i,
// so a's clock is 10 and theirs 0: {a, b} can fire at once (a's clock is past 5, b's lower
// bound is 0), which leaves i's clock at 0, and no later than when a's clock reaches 20.
TEST(SPFire, MembersKeepTheirOwnClocks) {
  std::shared_ptr<net> n = parseNet(
      "pl p (1)\npl q (1)\npl r (1)\n"
      "tr a :s [5,20] p\ntr b :s [0,30] q\ntr i [0,100] r\n");
  // (a,b) (a,i) (b,a) (b,i) (i,a) (i,b)
  dbm d{{le(10), le(0), le(0)},
        {le(10), le(0), le(0)},
        {le(10), le(10), le(-10), le(0), le(-10), le(0)}};
  workTask w = classWith(*n, d);
  workTask s = spfire(*n, w, transitions(*n, {"a", "b"}));
  EXPECT_EQ(domainText(*n, s), "0 <= i <= 10");
}

}  // namespace
}  // namespace scg
