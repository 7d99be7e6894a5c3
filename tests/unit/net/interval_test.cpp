#include "net/interval.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "net/fixture.hpp"

namespace scg {
namespace {

using fixture::kMax;
using fixture::kMin;
using fixture::le;
using fixture::lt;
using fixture::W;

// The arithmetic is usable at compile time, where the firing rules build their constants.
static_assert(cmin(lt(4), le(4)) == le(4));
static_assert(cadd(le(1), W) == W);

TEST(Coeff, FromBound) {
  struct Case {
    Bound b;
    Coeff c;
  };
  for (const Case& c : {Case{{BINF, 0}, W}, Case{{BCLOSED, 3}, le(3)}, Case{{BOPEN, -2}, lt(-2)},
                        Case{{BCLOSED, kMax}, le(kMax)}}) {
    SCOPED_TRACE(c.c.String());
    EXPECT_EQ(coeff(c.b), c.c);
  }
}

TEST(Coeff, SumAndDifference) {
  struct Case {
    Coeff x, y, sum, diff;
  };
  for (const Case& c : {
           Case{le(5), le(2), le(7), le(3)},
           Case{lt(5), le(2), lt(7), lt(3)},
           Case{le(5), lt(2), lt(7), lt(3)},
           Case{lt(-1), lt(-3), lt(-4), lt(2)},
           Case{le(-3), le(4), le(1), le(-7)},
           // An infinite first operand wins both; an infinite second one makes the sum
           // infinite but subtracts as (0, no strictness).
           Case{W, le(2), W, W},
           Case{W, lt(2), W, W},
           Case{le(5), W, W, le(5)},
           Case{lt(1), W, W, lt(1)},
           Case{W, W, W, W},
           // Saturation instead of wrap-around.
           Case{le(kMax), le(1), le(kMax), le(kMax - 1)},
           Case{le(kMax), le(-1), le(kMax - 1), le(kMax)},
           Case{lt(kMin), le(-1), lt(kMin), lt(kMin + 1)},
           Case{le(kMin), le(1), le(kMin + 1), le(kMin)},
       }) {
    SCOPED_TRACE(c.x.String() + " and " + c.y.String());
    EXPECT_EQ(cadd(c.x, c.y), c.sum);
    EXPECT_EQ(csub(c.x, c.y), c.diff);
  }
}

TEST(Coeff, OrderMinMax) {
  struct Case {
    Coeff x, y;
    bool xGreater, yGreater;
    Coeff min, max;
  };
  for (const Case& c : {
           // At equal values the strict bound is the greater one, for min and max alike.
           Case{lt(4), le(4), true, false, le(4), lt(4)},
           Case{lt(-2), le(-2), true, false, le(-2), lt(-2)},
           Case{le(3), le(4), false, true, le(3), le(4)},
           Case{lt(3), le(4), false, true, lt(3), le(4)},
           Case{le(3), lt(4), false, true, le(3), lt(4)},
           Case{le(-5), lt(0), false, true, le(-5), lt(0)},
           Case{W, le(4), true, false, le(4), W},
           Case{W, lt(kMax), true, false, lt(kMax), W},
           Case{W, W, true, true, W, W},
           Case{le(4), le(4), false, false, le(4), le(4)},
           Case{lt(4), lt(4), false, false, lt(4), lt(4)},
       }) {
    SCOPED_TRACE(c.x.String() + " vs " + c.y.String());
    EXPECT_EQ(cgthan(c.x, c.y), c.xGreater);
    EXPECT_EQ(cgthan(c.y, c.x), c.yGreater);
    EXPECT_EQ(cmin(c.x, c.y), c.min);
    EXPECT_EQ(cmin(c.y, c.x), c.min);
    EXPECT_EQ(cmax(c.x, c.y), c.max);
    EXPECT_EQ(cmax(c.y, c.x), c.max);
  }
}

// Exact classes keep, of two upper bounds of equal value, the strict one, as a difference-bound
// matrix does; a lower bound and an upper bound of equal value leave no room when either is
// strict. The default order is kept for comparison on the same pairs.
TEST(Coeff, ExactOrder) {
  struct Case {
    Coeff x, y;
    Coeff exactMin, defaultMin;
    bool exactAbove, defaultAbove;  // x as a lower bound above y as an upper bound
  };
  for (const Case& c : {
           Case{lt(4), le(4), lt(4), le(4), true, true},
           Case{le(4), lt(4), lt(4), le(4), true, false},
           Case{lt(4), lt(4), lt(4), lt(4), true, false},
           Case{le(4), le(4), le(4), le(4), false, false},
           Case{lt(3), le(4), lt(3), lt(3), false, false},
           Case{le(5), lt(4), lt(4), lt(4), true, true},
           Case{lt(-2), le(-2), lt(-2), le(-2), true, true},
           Case{W, lt(4), lt(4), lt(4), true, true},
           Case{le(4), W, le(4), le(4), false, false},
       }) {
    SCOPED_TRACE(c.x.String() + " vs " + c.y.String());
    EXPECT_EQ(umin<true>(c.x, c.y), c.exactMin);
    EXPECT_EQ(umin<true>(c.y, c.x), c.exactMin);
    EXPECT_EQ(umin<false>(c.x, c.y), c.defaultMin);
    EXPECT_EQ(umin<false>(c.y, c.x), c.defaultMin);
    EXPECT_EQ(above<true>(c.x, c.y), c.exactAbove);
    EXPECT_EQ(above<false>(c.x, c.y), c.defaultAbove);
  }
}

TEST(Coeff, AdmitsZero) {
  struct Case {
    Coeff c;
    bool pos;
  };
  for (const Case& c :
       {Case{W, true}, Case{le(0), true}, Case{lt(0), false}, Case{lt(1), true}, Case{le(1), true},
        Case{le(-1), false}, Case{lt(-1), false}, Case{le(kMin), false}}) {
    SCOPED_TRACE(c.c.String());
    EXPECT_EQ(cpos(c.c), c.pos);
  }
}

TEST(Coeff, Texts) {
  struct Case {
    Coeff c;
    std::string text, item;
  };
  for (const Case& c : {Case{W, "w", " w"}, Case{le(5), "=5", " = 5"}, Case{lt(-2), "x-2", " < -2"},
                        Case{le(0), "=0", " = 0"},
                        Case{lt(kMin), "x-9223372036854775808", " < -9223372036854775808"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.c.String(), c.text);
    std::string buf = "k";
    c.c.writeToBuffer(buf);
    EXPECT_EQ(buf, "k" + c.item);
  }
}

TEST(TimeInterval, Text) {
  struct Case {
    TimeInterval i;
    std::string text;
  };
  for (const Case& c : {
           Case{defaultInterval(), "[0,w["},
           Case{{{BOPEN, 2}, {BCLOSED, 5}}, "]2,5]"},
           Case{{{BCLOSED, 3}, {BCLOSED, 3}}, "[3,3]"},
           Case{{{BCLOSED, 2}, {BOPEN, 5}}, "[2,5["},
           Case{{{BOPEN, 1}, {BINF, 0}}, "]1,w["},
           Case{{{BCLOSED, -1}, {BOPEN, 0}}, "[-1,0["},
           Case{voidInterval(), "[void]"},
           Case{{{BINF, 0}, {BCLOSED, 4}}, "[void]"},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.i.String(), c.text);
  }
}

}  // namespace
}  // namespace scg
