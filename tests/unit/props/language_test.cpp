/*
 * Tests the property reader against small nets given as text: each case parses one property string
 * with parseProperties and checks what came back, whether a state formula's value in a fixed
 * class, the ids and kinds of a property list, the exact error text, or the printed shape of a
 * temporal formula. A last test covers isXML on the first characters of a file.
 */
#include "props/language.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/fixture.hpp"
#include "props/show.hpp"

namespace props {
namespace {

// Places p and q start with 1 and 2 tokens; the two brace-quoted names, one with a blank and one
// of non-ASCII bytes, start empty. Both t and u are enabled in the initial marking, since u needs
// q*2.
const char* const kNet =
    "pl p (1)\n"
    "pl q (2)\n"
    "pl {a b}\n"
    "pl {\xC3\xA9}\n"
    "tr t p -> q\n"
    "tr u q*2 -> {a b}\n";

// Each formula is read and evaluated in the initial marking p q*2, where t alone labels an
// edge: the value shows how the text was read (precedence, sums, names).
TEST(parseProperties, ReadsFormulasAsWritten) {
  auto n = scg::fixture::parseNet(kNet);
  struct Case {
    const char* text;
    bool holds;
  };
  // Indexed by transition in declaration order: only t is marked, so fireable(u) is false while
  // enabled(u), which reads the tokens, is true; fireable(u, t) holds because t is in the list.
  std::vector<uint32_t> fired{1, 0};
  // Token counts per place in declaration order: p=1, q=2, and 0 for both brace-quoted places.
  const std::vector<int64_t> tokens{1, 2, 0, 0};
  const classView v{*n, n->initialMarking, tokens, false, fired, 1};
  // Cases whose two readings differ pin down the precedence. For example, "not p = 1 or q = 2" is
  // true only if not binds to p = 1 alone: (not true) or true. The repeated place in "p + p = 2"
  // counts twice: 1 + 1 = 2.
  for (const Case& c : {
           Case{"EF true", true},
           Case{"EF false", false},
           Case{"EF p + q = 3", true},
           Case{"EF p+q<3", false},
           Case{"EF q >= p + 1", true},
           Case{"EF 2 + p > q", true},
           Case{"EF p + p = 2", true},
           Case{"EF q != 2", false},
           Case{"EF p > 0 and q < 2", false},
           Case{"EF p > 0 or q < 2", true},
           Case{"EF p = 0 or q = 2 and p = 1", true},
           Case{"EF (p = 0 or q = 2) and p = 0", false},
           Case{"EF not p = 1 or q = 2", true},
           Case{"EF not (p = 1 or q = 1)", false},
           Case{"EF not not deadlock", false},
           Case{"EF enabled(u)", true},
           Case{"EF fireable(u)", false},
           Case{"EF fireable(u, t)", true},
           Case{"EF {a b} = 0 and {p} = 1", true},
           Case{"AG {q}>=2", true},
       }) {
    SCOPED_TRACE(c.text);
    scg::Result<std::vector<property>> ps = parseProperties(c.text, *n);
    ASSERT_TRUE(ps.ok()) << ps.error().text;
    ASSERT_EQ(ps.value().size(), 1u);
    // Only the state part is evaluated at the view; the leading EF or AG just wraps it.
    EXPECT_EQ(ps.value()[0].f.holds(v), c.holds);
  }
}

TEST(parseProperties, NamesKindsAndComments) {
  auto n = scg::fixture::parseNet(kNet);
  // Blank lines and # comments are skipped, an id may be given before a colon, and a line may end
  // in \r\n.
  scg::Result<std::vector<property>> ps = parseProperties(
      "# a comment line\n"
      "EF true\n"
      "\n"
      "  name.1 : AG false # a comment after\n"
      "Liveness\n"
      "mine: OneSafe\r\n"
      "bound(q, p, q)\n",
      *n);
  ASSERT_TRUE(ps.ok()) << ps.error().text;
  struct Want {
    std::string id;
    kind k;
  };
  // Unnamed properties get "q" plus their 1-based position among all properties, so bound(...),
  // the fifth, is q5; a global property word is its own id.
  const std::vector<Want> want{{"q1", kind::EF},
                               {"name.1", kind::AG},
                               {"Liveness", kind::LIVE},
                               {"mine", kind::ONESAFE},
                               {"q5", kind::BOUND}};
  ASSERT_EQ(ps.value().size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(ps.value()[i].id, want[i].id);
    EXPECT_EQ(ps.value()[i].k, want[i].k);
  }
  // bound(q, p, q) yields places {0, 1}: the repeated q appears once and the indices come out in
  // place order.
  EXPECT_EQ(ps.value()[4].places, (std::vector<int64_t>{0, 1}));
  for (const char* g :
       {"ReachabilityDeadlock", "OneSafe", "QuasiLiveness", "StableMarking", "Liveness"}) {
    // Each global word alone parses, takes its word as id, and globalName maps its kind back to
    // that word.
    scg::Result<std::vector<property>> one = parseProperties(g, *n);
    ASSERT_TRUE(one.ok()) << one.error().text;
    EXPECT_EQ(one.value()[0].id, g);
    EXPECT_EQ(globalName(one.value()[0].k), g);
  }
}

TEST(parseProperties, ErrorsCarryTheirPosition) {
  auto n = scg::fixture::parseNet(kNet);
  struct Case {
    const char* text;
    const char* error;
  };
  // Messages start with a blank and give a 1-based line and column of the offending token; at the
  // end of the line the column is one past the last character, e.g. "EF p >" has 6 characters, so
  // column 7.
  for (const Case& c : {
           // A transition name where a place is expected is reported as an unknown place, as for
           // "EF t > 0".
           Case{"EF r > 0", " unknown place \"r\" at line: 1 column: 4"},
           Case{"EF t > 0", " unknown place \"t\" at line: 1 column: 4"},
           Case{"EF enabled(p)", " unknown transition \"p\" at line: 1 column: 12"},
           Case{"EF p >",
                " found the end of the line; expected a place or a number at line: 1 "
                "column: 7"},
           Case{"EF (p > 0", " found the end of the line; expected \")\" at line: 1 column: 10"},
           Case{"EH p > 0",
                " found \"EH\"; expected EF, AG, another CTL operator, A, bound or a global "
                "property at line: 1 column: 1"},
           Case{"p > 0",
                " found \"p\"; expected EF, AG, another CTL operator, A, bound or a global "
                "property at line: 1 column: 1"},
           Case{"A p > 0 U",
                " found the end of the line; expected a state formula at line: 1 "
                "column: 10"},
           Case{"A (p > 0 U q > 0",
                " found the end of the line; expected \")\" at line: 1 "
                "column: 17"},
           Case{"A G p > 0 G", " found \"G\"; expected the end of the line at line: 1 column: 11"},
           Case{"E[ p > 0 q > 0 ]", " found \"q\"; expected \"U\" at line: 1 column: 10"},
           Case{"A[ p > 0 U q > 0",
                " found the end of the line; expected \"]\" at line: 1 "
                "column: 17"},
           Case{"AG EF p > 0 q",
                " found \"q\"; expected the end of the line at line: 1 column: 13"},
           Case{"EF p > 0 or EX",
                " found the end of the line; expected a state formula at line: "
                "1 column: 15"},
           Case{"EF p > 0 q", " found \"q\"; expected the end of the line at line: 1 column: 10"},
           Case{"EF p", " found the end of the line; expected a comparison at line: 1 column: 5"},
           Case{"EF p ! 1", " found \"!\"; expected a comparison at line: 1 column: 6"},
           Case{"EF p == 1", " found \"=\"; expected a place or a number at line: 1 column: 7"},
           Case{"EF p > 99999999999999999999",
                " number 99999999999999999999 too large at line: 1 column: 8"},
           Case{"EF and", " found \"and\"; expected a state formula at line: 1 column: 4"},
           Case{"EF p > 0 and",
                " found the end of the line; expected a state formula at line: 1 "
                "column: 13"},
           Case{"bound()", " found \")\"; expected a place at line: 1 column: 7"},
           Case{"bound(p q)", " found \"q\"; expected \",\" at line: 1 column: 9"},
           Case{"EF fireable t", " found \"t\"; expected \"(\" at line: 1 column: 13"},
           Case{"EF {\xC3\xA9} > 0 and x > 0", " unknown place \"x\" at line: 1 column: 16"},
           Case{"EF \xC3\xA9 > 0",
                " found \"\xC3\xA9\"; expected a state formula at line: 1 "
                "column: 4"},
           Case{"EF true\n# fine\n  AG {a b > 0",
                " found \"{a b > 0\"; expected a state formula at line: 3 column: 6"},
           Case{"# nothing but comments\n\n", " no property"},
       }) {
    // In the multi-line case the line count includes the comment line, and column 6 follows the
    // two leading blanks and "AG ".
    SCOPED_TRACE(c.text);
    scg::Result<std::vector<property>> ps = parseProperties(c.text, *n);
    ASSERT_FALSE(ps.ok());
    EXPECT_EQ(ps.error().text, c.error);
  }
}

// Temporal formulas: precedence, the grouping of state subformulas into one atom, and the words
// of the operators, which still name places where a place is expected.
TEST(parseProperties, ReadsTemporalFormulas) {
  // Places named F, AF and U clash with operator words: followed by a comparison they are read as
  // places, as in "A F > 0".
  auto n = scg::fixture::parseNet("pl p (1)\npl q\npl F\npl AF\npl U\ntr t p -> q\n");
  struct Case {
    const char* text;
    kind k;
    const char* read;
  };
  // In the printed form, brackets hold one state atom with its lowercase and/or/not, while
  // uppercase AND/OR/NOT combine temporal parts. A leading A gives an LTL property, CTL operators
  // give CTL, and a lone EF over a state formula stays kind EF with an empty temporal tree.
  for (const Case& c : {
           Case{"A G F p > 0", kind::LTL, "G(F([p>0]))"},
           Case{"A F > 0", kind::LTL, "[F>0]"},
           Case{"A F F + 1 > 0", kind::LTL, "F([F+1>0])"},
           Case{"A G (p > 0 or q > 0 and not deadlock)", kind::LTL,
                "G([or(p>0,and(q>0,not(deadlock)))])"},
           Case{"A p > 0 U q > 0 U deadlock", kind::LTL, "U([p>0],U([q>0],[deadlock]))"},
           Case{"A U > 0 R X U = 1", kind::LTL, "R([U>0],X([U=1]))"},
           Case{"A X p > 0 and q > 0 or deadlock", kind::LTL, "OR(AND(X([p>0]),[q>0]),[deadlock])"},
           Case{"A not (p > 0 and F q > 0)", kind::LTL, "NOT(AND([p>0],F([q>0])))"},
           Case{"A G (enabled(t) and F fireable(t))", kind::LTL,
                "G(AND([enabled(t)],F([fireable(t)])))"},
           Case{"AG EF p > 0", kind::CTL, "AG(EF([p>0]))"},
           Case{"EF p > 0 and AG q = 0", kind::CTL, "AND(EF([p>0]),AG([q=0]))"},
           Case{"EF (p > 0 or EX q > 0)", kind::CTL, "EF(OR([p>0],EX([q>0])))"},
           Case{"E[ p > 0 U AX deadlock ]", kind::CTL, "EU([p>0],AX([deadlock]))"},
           Case{"A[not p > 0 U q + p = 1]", kind::CTL, "AU([not(p>0)],[q+p=1])"},
           Case{"EG AF > 0", kind::CTL, "EG([AF>0])"},
           Case{"EG AF AF > 0", kind::CTL, "EG(AF([AF>0]))"},
           Case{"not EX (p > 0)", kind::CTL, "NOT(EX([p>0]))"},
           Case{"EF p > 0", kind::EF, ""},
       }) {
    SCOPED_TRACE(c.text);
    scg::Result<std::vector<property>> ps = parseProperties(c.text, *n);
    ASSERT_TRUE(ps.ok()) << ps.error().text;
    ASSERT_EQ(ps.value().size(), 1u);
    EXPECT_EQ(ps.value()[0].k, c.k);
    EXPECT_EQ(show::temporal(ps.value()[0].t, *n), c.read);
  }
}

TEST(isXML, MarkupAfterBlanksAndByteOrderMark) {
  // A file counts as XML when its first non-blank character, after an optional byte order mark, is
  // '<'; a '<' inside a # comment line, or no text at all, does not.
  EXPECT_TRUE(isXML("<property-set/>"));
  EXPECT_TRUE(isXML("\xEF\xBB\xBF \n\t<?xml version=\"1.0\"?>"));
  EXPECT_FALSE(isXML("EF p < 1"));
  EXPECT_FALSE(isXML("# <not xml>\n"));
  EXPECT_FALSE(isXML(""));
}

}  // namespace
}  // namespace props
