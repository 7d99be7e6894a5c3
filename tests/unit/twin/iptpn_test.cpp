/*
 * Checks the text that getIPTPN and iptpn write for a net with intervals, labels and priorities,
 * and for a pxl group, and that writing it does not change the net.
 */
#include "twin/iptpn.hpp"

#include <gtest/gtest.h>

#include <string>

#include "net/fixture.hpp"

namespace scg {
namespace {

using fixture::parseNet;

TEST(IPTPN, LeavesTheNetUnchanged) {
  auto n = parseNet(
      "net n\n"
      "pl p0 (1)\n"
      "tr t : a [1,3] p0 -> p1\n"
      "tr u ]0,w[ p1 -> p0\n"
      "pr t > u\n");
  // The priorities must close without error first: an empty Status tests false.
  ASSERT_FALSE(n->prioclosure());
  // A full copy is kept to compare the net after the text is generated.
  const net before = *n;
  EXPECT_EQ(n->getIPTPN(),
            "#\n# net n\n# 4 places, 2 transitions + 2 tc transitions\n#\n"
            "pl p0 (1)\npl {ptest_t} (1)\npl {ptest_u} (1)\n"
            "tr t : a p0 -> p1\npr {t.t} -* t\n"
            "tr u  p1 -> p0\npr {u.t} -* u\npr {t.t} -o u\n"
            "tr {t.t} [1,3] p0 {ptest_t} -> {ptest_t}\n"
            "tr {u.t} ]0,w[ p1 {ptest_u} -> {ptest_u}\n"
            "pr {t.t} -o {t.t}\npr {u.t} -o {u.t}\n");
  EXPECT_EQ(n->places, before.places);
  EXPECT_EQ(n->initialMarking, before.initialMarking);
  // No relation is left on the net by the conversion.
  EXPECT_FALSE(n->rel.present());
  EXPECT_EQ(n->String(), before.String());
}

// Weights reach the largest 64-bit value; the arcs of a group add up without wrapping.
TEST(IPTPN, GroupArcsSaturate) {
  auto n = parseNet(
      "tr a p*9223372036854775807 -> q\n"
      "tr b p*9223372036854775807 -> q\n"
      "pxl a b\n");
  // The two outputs to q add up to q*2, while the summed input weight on p stays at the largest
  // value.
  EXPECT_EQ(iptpn(*n),
            "# 2 places, 1 transitions + 0 tc transitions\n#\n"
            "tr {a|b}  p*9223372036854775807 -> q*2\n");
}

}  // namespace
}  // namespace scg
