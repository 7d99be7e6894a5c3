/*
 * Tests for parseContest, which reads the contest's XML property files against a parsed net. Small
 * helpers assemble the XML text: file wraps properties in a property-set root, property adds an id
 * and a formula, and tokens, constant and le build integer expressions. Each test either compares
 * the result with parseProperties on the same property written in marlo's language, checks that
 * unhandled formulas come back as CANNOT in their place, or checks the exact error text and
 * position for refused files. Every test parses the same net, kNet.
 */
#include "props/contest.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/fixture.hpp"
#include "props/language.hpp"

namespace props {
namespace {

// Places p with one token, q with two and the braced name {a b}; the braced place lets a PNML id
// containing a space, "a b", be matched to it.
const char* const kNet =
    "pl p (1)\n"
    "pl q (2)\n"
    "pl {a b}\n"
    "tr t p -> q\n"
    "tr u q*2 -> {a b}\n";

std::string file(const std::string& properties) {
  return "<?xml version=\"1.0\"?>\n<property-set xmlns=\"http://mcc.lip6.fr/\">\n" + properties +
         "</property-set>\n";
}

// The description is fixed and only the id and formula vary, so equality with the language's
// property depends on those two alone.
std::string property(const std::string& id, const std::string& formula) {
  return "<property><id>" + id + "</id><description>generated</description><formula>" + formula +
         "</formula></property>\n";
}

// Splits a comma list and keeps each piece verbatim, spaces included, so " q " tests that the
// parser finds q anyway; "p,q" gives two place elements, and a trailing comma as in "p," adds no
// empty place because the loop stops when at reaches the end.
std::string tokens(const std::string& places) {
  std::string out = "<tokens-count>";
  size_t at = 0;
  while (at < places.size()) {
    size_t end = places.find(',', at);
    if (end == std::string::npos) end = places.size();
    out += "<place>" + places.substr(at, end - at) + "</place>";
    at = end + 1;
  }
  return out + "</tokens-count>";
}

std::string constant(int v) {
  return "<integer-constant>" + std::to_string(v) + "</integer-constant>";
}

// Operands are concatenated in order, so le(a, b) reads as a <= b.
std::string le(const std::string& a, const std::string& b) {
  return "<integer-le>" + a + b + "</integer-le>";
}

// Every element of the contest's reachability, fireability and upper-bound files reads as the
// same property written in marlo's language; a PNML id finds the braced name it stands for.
TEST(parseContest, ElementsReadAsTheLanguage) {
  auto n = scg::fixture::parseNet(kNet);
  struct Case {
    std::string formula;
    const char* same;
  };
  // Each formula is paired with the same property written in the language; the fireable case lists
  // two transitions, and the place-bound case lists q before p to match "bound(p, q)".
  for (const Case& c : std::vector<Case>{
           {"<exists-path><finally>" + le(tokens("p,q"), constant(3)) + "</finally></exists-path>",
            "EF p + q <= 3"},
           {"<all-paths><globally><negation><is-fireable><transition>t</transition><transition>"
            "u</transition></is-fireable></negation></globally></all-paths>",
            "AG not fireable(t, u)"},
           {"<exists-path><finally><conjunction><disjunction>" + le(tokens("p"), constant(1)) +
                le(constant(2), tokens("q")) +
                "</disjunction><is-fireable><transition>t</transition></is-fireable>"
                "</conjunction></finally></exists-path>",
            "EF (p <= 1 or 2 <= q) and fireable(t)"},
           {"<all-paths><globally>" + le(tokens("a b"), tokens(" q ")) + "</globally></all-paths>",
            "AG {a b} <= q"},
           {"<exists-path><finally><deadlock/></finally></exists-path>", "EF deadlock"},
           {"<place-bound><place>q</place><place>p</place></place-bound>", "bound(p, q)"},
       }) {
    SCOPED_TRACE(c.same);
    // Both sides carry the id M.00, the language text through its "M.00: " prefix, so the equality
    // compares whole properties, ids included.
    scg::Result<std::vector<props::property>> got =
        parseContest(file(property("M.00", c.formula)), *n);
    ASSERT_TRUE(got.ok()) << got.error().text;
    scg::Result<std::vector<props::property>> want =
        parseProperties(std::string("M.00: ") + c.same, *n);
    ASSERT_TRUE(want.ok()) << want.error().text;
    EXPECT_EQ(got.value(), want.value());
  }
}

// The temporal operators of the contest's LTL and CTL files read as the language's: one
// all-paths over a formula without quantifiers is linear time, a quantifier before each
// temporal operator branching time.
TEST(parseContest, TemporalElementsReadAsTheLanguage) {
  auto n = scg::fixture::parseNet(kNet);
  // p1 is p <= 1 and q2 is 2 <= q, reused as the atoms of every temporal case below.
  const std::string p1 = le(tokens("p"), constant(1)), q2 = le(constant(2), tokens("q"));
  auto until = [](const std::string& before, const std::string& reach) {
    return "<until><before>" + before + "</before><reach>" + reach + "</reach></until>";
  };
  struct Case {
    std::string formula;
    const char* same;
  };
  // The first four cases put one all-paths over a formula with no inner quantifier and must read
  // as linear time; the rest put a quantifier before each temporal operator and read as branching
  // time.
  for (const Case& c : std::vector<Case>{
           {"<all-paths><globally><finally>" + p1 + "</finally></globally></all-paths>",
            "A G F p <= 1"},
           {"<all-paths>" + until(p1, "<next><negation>" + q2 + "</negation></next>") +
                "</all-paths>",
            "A p <= 1 U X not 2 <= q"},
           {"<all-paths><disjunction><finally>" + p1 + "</finally><globally>" + q2 +
                "</globally></disjunction></all-paths>",
            "A F p <= 1 or G 2 <= q"},
           {"<all-paths><finally>" + p1 + "</finally></all-paths>", "A F p <= 1"},
           {"<all-paths><globally><exists-path><finally>" + p1 +
                "</finally></exists-path></globally></all-paths>",
            "AG EF p <= 1"},
           {"<exists-path>" + until(p1, "<deadlock/>") + "</exists-path>",
            "E[ p <= 1 U deadlock ]"},
           {"<negation><exists-path><next>" + p1 + "</next></exists-path></negation>",
            "not EX p <= 1"},
           {"<conjunction><all-paths><finally>" + p1 + "</finally></all-paths><exists-path>" +
                "<globally>" + q2 + "</globally></exists-path></conjunction>",
            "AF p <= 1 and EG 2 <= q"},
           {"<all-paths>" + until(p1, "<all-paths><next>" + q2 + "</next></all-paths>") +
                "</all-paths>",
            "A[ p <= 1 U AX 2 <= q ]"},
       }) {
    SCOPED_TRACE(c.same);
    scg::Result<std::vector<props::property>> got =
        parseContest(file(property("M.00", c.formula)), *n);
    ASSERT_TRUE(got.ok()) << got.error().text;
    scg::Result<std::vector<props::property>> want =
        parseProperties(std::string("M.00: ") + c.same, *n);
    ASSERT_TRUE(want.ok()) << want.error().text;
    EXPECT_EQ(got.value(), want.value());
  }
}

// What marlo does not answer is kept, as CANNOT, between properties that are answered.
TEST(parseContest, UnansweredFormsKeptInOrder) {
  auto n = scg::fixture::parseNet(kNet);
  const std::string atom = le(tokens("p"), constant(1));
  // A bare finally with no quantifier, EG F, an E X nested under A G F, an until whose reach comes
  // before its before, operators given two children, a sum holding a constant, and an empty
  // formula.
  const std::vector<std::string> cannot{
      "<finally>" + atom + "</finally>",
      "<exists-path><globally><finally>" + atom + "</finally></globally></exists-path>",
      "<all-paths><globally><finally><exists-path><next>" + atom +
          "</next></exists-path></finally></globally></all-paths>",
      "<all-paths><until><reach>" + atom + "</reach><before>" + atom +
          "</before></until></all-paths>",
      "<exists-path><next>" + atom + atom + "</next></exists-path>",
      "<exists-path><finally><integer-le><integer-sum>" + tokens("p") + constant(1) +
          "</integer-sum>" + constant(2) + "</integer-le></finally></exists-path>",
      "<exists-path><finally>" + atom + atom + "</finally></exists-path>",
      "",
  };
  // An EF first and a bound last frame the CANNOT entries, showing they neither drop out nor shift
  // the answered ones around them.
  std::string text =
      property("first", "<exists-path><finally>" + atom + "</finally></exists-path>");
  for (size_t i = 0; i < cannot.size(); i++) text += property("c" + std::to_string(i), cannot[i]);
  text += property("last", "<place-bound><place>p</place></place-bound>");
  scg::Result<std::vector<props::property>> ps = parseContest(file(text), *n);
  ASSERT_TRUE(ps.ok()) << ps.error().text;
  // One entry per unhandled formula plus the two framing properties, so none were merged or
  // skipped.
  ASSERT_EQ(ps.value().size(), cannot.size() + 2);
  EXPECT_EQ(ps.value().front().k, kind::EF);
  EXPECT_EQ(ps.value().back().k, kind::BOUND);
  for (size_t i = 0; i < cannot.size(); i++) {
    SCOPED_TRACE(cannot[i]);
    // Ids c0, c1, … confirm each CANNOT entry sits in its original position.
    EXPECT_EQ(ps.value()[i + 1].id, "c" + std::to_string(i));
    EXPECT_EQ(ps.value()[i + 1].k, kind::CANNOT);
  }
}

TEST(parseContest, RefusedFiles) {
  auto n = scg::fixture::parseNet(kNet);
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  // Three hundred opening negations exceed the 256 limit; property-set is depth 1, so the 256th
  // negation, at column 15 + 255·10 = 2565, is the first element too deep.
  std::string deep;
  for (int i = 0; i < 300; i++) deep += "<negation>";
  // Each case is a whole file text and the exact error expected, including line and column.
  for (const Case& c : std::vector<Case>{
           {"unknown place",
            file(property("x", "<exists-path><finally>" + le(tokens("r"), constant(1)) +
                                   "</finally></exists-path>")),
            " unknown place \"r\" at line: 3 column: 114"},
           {"unknown transition",
            file(property("x",
                          "<exists-path><finally><is-fireable><transition>p</transition>"
                          "</is-fireable></finally></exists-path>")),
            " unknown transition \"p\" at line: 3 column: 101"},
           {"not a count",
            file(property("x", "<exists-path><finally>" +
                                   le(tokens("p"), "<integer-constant>-1</integer-constant>") +
                                   "</finally></exists-path>")),
            " integer-constant \"-1\" is not a count at line: 3 column: 145"},
           {"malformed", "<property-set><property>\n",
            " malformed XML (no element found) at line: 2 column: 1"},
           {"mismatched", "<property-set></property>",
            " malformed XML (mismatched tag) at line: 1 column: 17"},
           {"DTD",
            "<?xml version=\"1.0\"?>\n<!DOCTYPE property-set [\n <!ENTITY a \"aaaa\">\n]>\n"
            "<property-set>&a;</property-set>\n",
            " document type declarations (DTD) are refused at line: 2 column: 24"},
           {"too deep", "<property-set>" + deep,
            " elements nested deeper than 256 at line: 1 column: 2565"},
           {"not a property set", "<pnml/>",
            " found element \"pnml\"; expected property-set at line: 1 column: 1"},
           {"no id", file("<property><formula/></property>\n"),
            " property without an id at line: 3 column: 1"},
           {"no formula", file("<property><id>x</id></property>\n"),
            " property without a formula at line: 3 column: 1"},
           {"empty", file(""), " no property at line: 2 column: 1"},
       }) {
    SCOPED_TRACE(c.what);
    // Every case must fail, and the error text is compared in full, so any change to wording or
    // position reporting shows here.
    scg::Result<std::vector<props::property>> ps = parseContest(c.text, *n);
    ASSERT_FALSE(ps.ok());
    EXPECT_EQ(ps.error().text, c.error);
  }
}

}  // namespace
}  // namespace props
