/*
 * Tests readAut, which turns an .aut text into an aut value (initial state, state count, edges in
 * file order) or fails with a message that starts with a line number. Each test runs a table of
 * cases through the read helper and compares the parsed value or the exact error text. The last
 * test shows that a count above the limit in the header refuses the input.
 */
#include "aut2dot/aut.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace aut2dot {
namespace {

// A string stream lets each case be plain text; the default limit of 1000 is far above every count
// in the first two tests, so it never causes their refusals.
scg::Result<aut> read(const std::string& text, int64_t limit = 1000) {
  std::istringstream in(text);
  return readAut(in, limit);
}

TEST(ReadAut, HeaderAndEdgesInTheOrderOfTheFile) {
  struct Case {
    std::string text;
    aut want;
  };
  for (const Case& c : {
           // The expected value is initial state, state count, then edges: des(0,2,2) gives
           // initial 0, 2 states and the edges (0,"t1",1) and (1,"i",0).
           Case{"des(0,2,2)\n(0,\"t1\",1)\n(1,\"i\",0)\n", {0, 2, {{0, "t1", 1}, {1, "i", 0}}}},
           // Blanks, carriage returns, blank lines, an unquoted label, no final line break.
           Case{"\n des (1, 1, 2)\r\n\n( 1 , a b ,0 )", {1, 2, {{1, "a b", 0}}}},
           // A label runs from the first comma to the last: quotes, commas, backslashes stay.
           Case{"des(0,3,1)\n(0,\"a\"b\",0)\n(0,\"x,\\\"1\",0)\n(0,\"\",0)\n",
                {0, 1, {{0, "a\"b", 0}, {0, "x,\\\"1", 0}, {0, "", 0}}}},
           Case{"des(0,0,1)\n", {0, 1, {}}},
       }) {
    SCOPED_TRACE(c.text);
    scg::Result<aut> a = read(c.text);
    // ASSERT leaves the test at once, so value() is never read from a failed result.
    ASSERT_TRUE(a.ok()) << a.error().text;
    EXPECT_EQ(a.value(), c.want);
  }
}

TEST(ReadAut, MalformedInputNamesItsLine) {
  struct Case {
    std::string text, error;
  };
  for (const Case& c : {
           Case{"", "1: empty input; expected the header des(initial,edges,states)"},
           Case{"\n\n", "3: empty input; expected the header des(initial,edges,states)"},
           Case{"(0,\"a\",1)\n",
                "1: expected the header des(initial,edges,states), found \"(0,\\\"a\\\",1)\""},
           Case{"des(0,1)\n",
                "1: expected the header des(initial,edges,states), found \"des(0,1)\""},
           Case{"des(0,-1,2)\n",
                "1: expected the header des(initial,edges,states), found \"des(0,-1,2)\""},
           Case{"des(2,0,2)\n", "1: the initial state 2 is not one of the 2 states"},
           Case{"des(0,2,2)\n(0,\"a\",1)\n\n0,\"b\",1\n",
                "4: expected an edge (from,\"label\",to), found \"0,\\\"b\\\",1\""},
           Case{"des(0,1,2)\n(0,\"a,1)\n",
                "2: expected an edge (from,\"label\",to), found \"(0,\\\"a,1)\""},
           Case{"des(0,1,2)\n(0,,1)\n",
                "2: expected an edge (from,\"label\",to), found \"(0,,1)\""},
           Case{"des(0,1,2)\n(0,\"a\",x)\n",
                "2: expected an edge (from,\"label\",to), found \"(0,\\\"a\\\",x)\""},
           Case{"des(0,1,2)\n(0,\"a\",2)\n",
                "2: the state 2 is not one of the 2 states of the header"},
           Case{"des(0,1,2)\n(0,\"a\",1)\n(1,\"b\",0)\n", "3: more edges than the 1 of the header"},
           Case{"des(0,3,2)\n(0,\"a\",1)\n(1,\"b\",0)\n",
                "3: the input ends after 2 edges; the header announces 3"},
           Case{"des(0,1,1)\n(0,\"" + std::string(70, 'x') + "\",0\n",
                "2: expected an edge (from,\"label\",to), found \"(0,\\\"" + std::string(56, 'x') +
                    "\"..."},
       }) {
    SCOPED_TRACE(c.text);
    scg::Result<aut> a = read(c.text);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().text, c.error);
  }
}

// The header alone decides: what follows it is not read.
TEST(ReadAut, RefusesMoreStatesOrEdgesThanTheLimit) {
  // Counts equal to the limit pass; a count one above it is refused.
  EXPECT_TRUE(read("des(0,3,3)\n(0,\"a\",1)\n(1,\"a\",2)\n(2,\"a\",0)\n", 3).ok());
  struct Case {
    std::string text, error;
  };
  for (const Case& c : {
           // The suggested -limit is the larger of the two counts: 4 states here, and 933146 edges
           // in the next case.
           Case{"des(0,3,4)\nnot read",
                " too large for a picture: 4 states and 3 edges, more than the limit 3; -limit 4 "
                "draws it anyway"},
           Case{"des(0,933146,199040)\n",
                " too large for a picture: 199040 states and 933146 edges, more than the limit 3; "
                "-limit 933146 draws it anyway"},
       }) {
    scg::Result<aut> a = read(c.text, 3);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().text, c.error);
  }
}

}  // namespace
}  // namespace aut2dot
