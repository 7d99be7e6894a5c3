/*
 * Tests the conversion of an automaton to Graphviz DOT text. stateMarking reads a loop label made
 * only of S.`place` atoms, each with an optional *count, into a marking string. dotQuote produces
 * a quoted DOT string. dotText uses both: loops with markings become node labels, and every other
 * transition stays an edge.
 */
#include "aut2dot/dot.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace aut2dot {
namespace {

TEST(StateMarking, ReadsThePropertiesOfKaut) {
  struct Case {
    std::string label;
    std::optional<std::string> marking;
  };
  for (const Case& c : {
           // Atoms must be separated by exactly one space; an E. atom, a doubled or trailing
           // space, an unclosed backquote, or a bare or non-numeric count rejects the whole label.
           Case{"S.`p1`", "p1"},
           Case{"S.`p2`*2 S.`p1`", "p2*2 p1"},
           Case{"S.`a b.1`*10 S.`q`", "a b.1*10 q"},
           Case{"", std::nullopt},
           Case{"E.`t1`", std::nullopt},
           Case{"S.`p` E.`t`", std::nullopt},
           Case{"S.`p`*", std::nullopt},
           Case{"S.`p`*2x", std::nullopt},
           Case{"S.`p`  S.`q`", std::nullopt},
           Case{"S.`p", std::nullopt},
           Case{"S.`p` ", std::nullopt},
       }) {
    EXPECT_EQ(stateMarking(c.label), c.marking) << c.label;
  }
}

TEST(DotQuote, EscapesQuotesBackslashesAndLineBreaks) {
  EXPECT_EQ(dotQuote("t1"), "\"t1\"");
  EXPECT_EQ(dotQuote("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(dotQuote("a\\"), "\"a\\\\\"");
  // A literal backslash followed by n is doubled, unlike the real line break below, which becomes
  // \n.
  EXPECT_EQ(dotQuote("\\n"), "\"\\\\n\"");
  EXPECT_EQ(dotQuote("x\ny"), "\"x\\ny\"");
  EXPECT_EQ(dotQuote(""), "\"\"");
}

// The published example's first two classes under -kaut: loops with markings become node
// labels; a real loop (t4 takes and puts back its token) and a loop of -aut stay edges.
TEST(DotText, InitialStateMarkingsAndEdges) {
  // Initial state 1 and three states, as the start edge and nodes 0 to 2 show; each transition is
  // source, label, target.
  aut a{1,
        3,
        {{0, "S.`p2`*2 S.`p1`", 0},
         {0, "E.`t1`", 1},
         {1, "S.`p3` S.`p5` S.`p4`", 1},
         {1, "E.`t4`", 1},
         {2, "t\"x\\", 2}}};
  EXPECT_EQ(dotText(a),
            "digraph aut {\n"
            "  start [shape=point];\n"
            "  start -> 1;\n"
            "  0 [label=\"0\\np2*2 p1\"];\n"
            "  1 [label=\"1\\np3 p5 p4\"];\n"
            "  2;\n"
            "  0 -> 1 [label=\"E.`t1`\"];\n"
            "  1 -> 1 [label=\"E.`t4`\"];\n"
            "  2 -> 2 [label=\"t\\\"x\\\\\"];\n"
            "}\n");
}

}  // namespace
}  // namespace aut2dot
