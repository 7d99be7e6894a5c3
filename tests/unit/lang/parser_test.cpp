/*
 * Tests the net-description parser by running it on in-memory text and checking either the net it
 * builds or the exact error text it returns. The helpers wrap a string in a stream and a parser
 * (source), run parse, and report the error text or the resulting net. show renders a marking with
 * place names so expectations read as text. The tests cover each statement keyword, the push-back
 * of one token, and the name-to-index maps, including when the parser's current net is replaced by
 * hand.
 */
#include "lang/parser.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lang/token.hpp"
#include "net/interval.hpp"
#include "net/marking.hpp"

namespace scg {
namespace {

// Counts written with more digits than an int64_t holds are read as kMax, as the Arcs and Markings
// cases expect.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
const std::string maxDigits = "9223372036854775807";
// Twenty digits, one more than maxDigits, so this value cannot fit in an int64_t.
const std::string bigDigits = "99999999999999999999";

// A parser with the input stream it reads.
struct source {
  // in is declared before p so it is constructed first; p(in) in the constructor then binds to a
  // stream that already exists.
  std::istringstream in;
  parser p;
  explicit source(std::string text) : in(std::move(text)), p(in) {}
};

// The error text of parsing input, or "ok".
std::string parseError(const std::string& input) {
  source src(input);
  Status st = src.p.parse();
  // A Status tests true only when it holds an error, whose text is then returned.
  return st ? st->text : "ok";
}

// The net is returned through its shared pointer, so it outlives the parser and the stream that
// are destroyed on return. A failed parse records a test failure but still returns the net.
std::shared_ptr<net> parseOK(const std::string& input) {
  source src(input);
  Status st = src.p.parse();
  // Operands streamed after a gtest assertion are evaluated only when it fails, so st->text is
  // read only when st holds an error.
  EXPECT_FALSE(st) << st->text;
  return src.p.net;
}

// "p:1 q:-1", with place names.
std::string show(const net& n, const marking& m) {
  std::string out;
  for (const atom& a : m) {
    if (!out.empty()) out += ' ';
    // An index outside the place list prints as "?", for example "?:1" for value -1, so a bad
    // index shows up in the comparison instead of being read out of range.
    bool known = a.value >= 0 && a.value < n.nplaces();
    out += (known ? n.places[static_cast<size_t>(a.value)] : "?") + ":" + std::to_string(a.mult);
  }
  return out;
}

struct ErrorCase {
  std::string in;
  std::string want;
};

// Every case is checked even after a failure, and SCOPED_TRACE tags each failure with its input.
void expectErrors(std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parseError(c.in), c.want);
  }
}

// Where the relative loads of a file are looked for first: its directory, "/" at the root.
TEST(LoadDir, TheDirectoryPartOfThePath) {
  struct Case {
    std::string file, dir;
  };
  // The last path component is dropped along with its slash. A bare file gives "", a root file
  // gives "/", and "d/" gives "d".
  for (const Case& c : {Case{"a.net", ""}, Case{"d/a.net", "d"}, Case{"d/e/a.net", "d/e"},
                        Case{"/a.net", "/"}, Case{"./a.net", "."}, Case{"d/", "d"}}) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(loadDir(c.file), c.dir);
  }
}

TEST(ParserParse, EmptyInputsGiveAnEmptyNet) {
  // The inputs are empty, comment-only and whitespace-only. Each one leaves a net with no name, no
  // places or transitions, no conflict relation and no priority.
  for (const std::string& in :
       {std::string(), std::string("# only\n# comments"), std::string("\n \t\r\n")}) {
    std::shared_ptr<net> n = parseOK(in);
    EXPECT_EQ(n->name, "");
    EXPECT_TRUE(n->places.empty());
    EXPECT_TRUE(n->trans.empty());
    EXPECT_FALSE(n->rel.present());
    EXPECT_FALSE(n->hasprio);
  }
}

TEST(ParserParse, StatementsMustStartWithAKeyword) {
  // Each message names the token found and the position of its last character, with columns
  // starting at 1. For example, "(1) " reports the marking text "1" at column 3, where its ")"
  // stands. "[1,2] " reports the normalised interval text ending at column 5. In "tr t [-1,2]" the
  // interval scan stops at "-", which then starts a statement.
  expectErrors({
      {"p ", " found \"p\"; expected keywords, line: 1 column: 1"},
      {":x ", " found \"x\"; expected keywords, line: 1 column: 2"},
      {"(1) ", " found \"1\"; expected keywords, line: 1 column: 3"},
      {"[1,2] ", " found \"[ 1 2 ]\"; expected keywords, line: 1 column: 5"},
      {"?3 ", " found \"3\"; expected keywords, line: 1 column: 2"},
      {"-> ", " found \"->\"; expected keywords, line: 1 column: 2"},
      {"12 ", " found \"12\"; expected keywords, line: 1 column: 2"},
      {"/ ", " found \"/\"; expected keywords, line: 1 column: 1"},
      {"\xC3\xA9", " found \"\xC3\xA9\"; expected keywords, line: 1 column: 1"},
      {"\x01", " found \"\\x01\"; expected keywords, line: 1 column: 1"},
      // A NUL character is an illegal character at its position, not the end of the input.
      {std::string("tr t\n  q\0 r", 11), " found \"\\x00\"; expected keywords, line: 2 column: 4"},
      {"{a\n", " found \"EOF\"; expected keywords, line: 2 column: 0"},
      // A label after the marking is left over for the next statement.
      {"pl p (1) :x ", " found \"x\"; expected keywords, line: 1 column: 11"},
      {"tr t\n  < ", " found \"<\"; expected keywords, line: 2 column: 3"},
      {"tr t [-1,2]", " found \"-\"; expected keywords, line: 1 column: 7"},
  });
}

// Reading /proc/self/mem at offset 0 fails, so the stream breaks on its first read. The parser
// reports this as a read error with its cause instead of treating it as the end of the input.
TEST(ParserParse, AFailedReadIsAnErrorNotTheEnd) {
  std::ifstream in("/proc/self/mem", std::ios::binary);
  parser p(in);
  Status st = p.parse();
  ASSERT_TRUE(st);
  EXPECT_EQ(st->text, " read error at line: 1 column: 0: input/output error");
}

TEST(ParserParse, NetName) {
  // A second net statement replaces the name, and the braces keep the space inside it.
  EXPECT_EQ(parseOK("net n1 tr t net {n 2} ")->name, "{n 2}");
  expectErrors({
      {"net tr\n", " found \"tr\"; expected identifier after NET at line: 2 column: -1"},
      // At the end of input the refused push-back lowers the column.
      {"net", " found \"EOF\"; expected identifier after NET at line: 1 column: 2"},
  });
}

TEST(ParserParse, NewSetsTheNetAsideAndForgetsNames) {
  // new pushes the current net onto tpnstack and starts an empty one whose name maps begin again.
  // So p gets index 0 in the new net, and the transition map holds only b.
  source src("tr a pl p (1) new tr b p");
  ASSERT_FALSE(src.p.parse());
  ASSERT_EQ(src.p.tpnstack.size(), 1u);
  const net& first = *src.p.tpnstack[0];
  EXPECT_EQ(first.trans, std::vector<std::string>{"a"});
  EXPECT_EQ(show(first, first.initialMarking), "p:1");
  const net& current = *src.p.net;
  EXPECT_EQ(current.trans, std::vector<std::string>{"b"});
  EXPECT_EQ(current.places, std::vector<std::string>{"p"});
  EXPECT_EQ(show(current, current.cond[0]), "p:1");
  EXPECT_TRUE(current.initialMarking.empty());
  EXPECT_EQ(src.p.tr.size(), 1u);

  // After new, the name a declared before it is unknown, so the priority statement refuses it.
  EXPECT_EQ(parseError("tr a new pr a > a "),
            "found \"a\", expected valid transition identifier at line: 1 column: 13");
}

// unscan makes the next scan return the token just scanned, exactly once, and scanning then goes
// on from the input.
TEST(ParserScan, UnscanDeliversTheSameTokenOnce) {
  source src("tr t");
  token first = src.p.scan();
  src.p.unscan();
  EXPECT_EQ(src.p.scan(), first);
  token next = src.p.scan();
  EXPECT_EQ(next.tok, tokenKind::IDENT);
  EXPECT_EQ(next.s, "t");
}

TEST(ParserTR, Arcs) {
  struct Case {
    std::string in;
    std::string cond, inhibcond, inpt, delta;
  };
  const std::string max = std::to_string(kMax);
  // The Case columns are cond, inhibcond, inpt and delta of the single transition t. Weights
  // cancel in delta, so "p*2 -> p*2" leaves delta empty. An inhibitor keeps its smallest count:
  // "p?-2 p?-5" gives p:2, and "q?-" gives q:0. A second "->" is accepted, zero weights add no
  // atom, and declaring t again adds its arcs to the first ones.
  for (const Case& c : {
           // Trace of the first case: the input arcs p and q add p:1 q:1 to cond and p:-1 q:-1 to
           // inpt, and the output arc r adds r:1 to delta on top of the -1 entries.
           Case{"tr t p q -> r", "p:1 q:1", "", "p:-1 q:-1", "p:-1 q:-1 r:1"},
           Case{"tr t p*2 -> p*2", "p:2", "", "p:-2", ""},
           // A read arc raises the condition, an input arc adds to it, in the order written.
           Case{"tr t p*2 p?3", "p:3", "", "p:-2", "p:-2"},
           Case{"tr t p?3 p*2", "p:5", "", "p:-2", "p:-2"},
           Case{"tr t p?-2 p?-5 q?-", "", "p:2 q:0", "", ""},
           Case{"tr t -> q?1", "q:1", "", "", ""},
           Case{"tr t p -> -> q*3 p?-1", "p:1", "p:1", "p:-1", "p:-1 q:3"},
           Case{"tr t p*0 -> q*0", "", "", "", ""},
           Case{"tr t p tr t p -> q", "p:2", "", "p:-2", "p:-2 q:1"},
           Case{"tr t p*" + bigDigits + " q?" + bigDigits + " r?-" + bigDigits,
                "p:" + max + " q:" + max, "r:" + max, "p:-" + max, "p:-" + max},
           Case{"tr t p*" + bigDigits + " -> p*" + bigDigits + " p*" + bigDigits, "p:" + max, "",
                "p:-" + max, "p:" + max},
       }) {
    SCOPED_TRACE(c.in);
    std::shared_ptr<net> n = parseOK(c.in);
    ASSERT_EQ(n->trans, std::vector<std::string>{"t"});
    // Transition t is the only one declared, so its lists sit at index 0.
    EXPECT_EQ(show(*n, n->cond[0]), c.cond);
    EXPECT_EQ(show(*n, n->inhibcond[0]), c.inhibcond);
    EXPECT_EQ(show(*n, n->inpt[0]), c.inpt);
    EXPECT_EQ(show(*n, n->delta[0]), c.delta);
  }
}

TEST(ParserTR, Intervals) {
  struct Case {
    std::string constraint;
    std::string want;  // the interval, or the error text
  };
  for (const Case& c : {
           // With no constraint a transition gets "[0,w[". An infinite upper bound always prints
           // open, a repeated comma is skipped, and a later constraint replaces an earlier one.
           // Error columns count from the prefix "tr t ", which is five characters, so "[5,2]"
           // ends at column 10. "[1 2]" reads as the single bound 12, and a bound too large for 64
           // bits is refused rather than clamped.
           Case{"", "[0,w["},
           Case{"[3,3]", "[3,3]"},
           Case{"]2,w]", "]2,w["},
           Case{"[1,,2]", "[1,2]"},
           Case{"]0,5[", "]0,5["},
           Case{"[ 0 , w [", "[0,w["},
           Case{"[1,2] [3,4]", "[3,4]"},
           Case{"[5,2]", " in timing interval, [ 5 2 ] at line: 1 column: 10"},
           // An interval that holds no instant is refused like one whose ends cross.
           Case{"]1,1]", " in timing interval, ] 1 1 ] at line: 1 column: 10"},
           Case{"[1,1[", " in timing interval, [ 1 1 [ at line: 1 column: 10"},
           Case{"]0,0[", " in timing interval, ] 0 0 [ at line: 1 column: 10"},
           Case{"]1,2[", "]1,2["},
           Case{"]1,w[", "]1,w["},
           Case{"[1 2]", " in timing interval, [ 12 ] at line: 1 column: 10"},
           Case{"[w,5]", " in timing interval, [ w 5 ] at line: 1 column: 10"},
           Case{"[1,2,3]", " in timing interval, [ 1 2 3 ] at line: 1 column: 12"},
           Case{"[]", " in timing interval, [  ] at line: 1 column: 7"},
           Case{"[1,w5]", " in timing interval, [ 1 w5 ] at line: 1 column: 11"},
           Case{"[" + bigDigits + ",w[",
                " in timing interval, [ " + bigDigits + " w [ at line: 1 column: 29"},
       }) {
    SCOPED_TRACE(c.constraint);
    source src("tr t " + c.constraint + " ");
    Status st = src.p.parse();
    // On an error the text is compared; otherwise the interval is compared in its printed form.
    EXPECT_EQ(st ? st->text : src.p.net->staticInterval[0].String(), c.want);
  }
}

TEST(ParserTR, DeclaringAgain) {
  // Declaring t again without a constraint gives it the default interval. Its label a stays,
  // because the second declaration gives none, and its arcs add up to p:2. u keeps its braced
  // label when it is declared again bare.
  std::shared_ptr<net> n = parseOK("tr t :a [2,5] p tr t p tr u :{x y} tr u");
  EXPECT_EQ(n->trans, (std::vector<std::string>{"t", "u"}));
  EXPECT_EQ(n->staticInterval[0], defaultInterval());
  EXPECT_EQ(n->label, (std::vector<std::string>{"a", "{x y}"}));
  EXPECT_EQ(show(*n, n->cond[0]), "p:2");
  EXPECT_EQ(parseOK("tr t :a tr t :b\n")->label[0], "b");
}

TEST(ParserTR, PlacesInOrderOfFirstMention) {
  // Places are numbered in the order a tr or pl statement first names them. So b, a and c come
  // from the arcs, and d comes from the last pl.
  std::shared_ptr<net> n = parseOK("tr t b a -> c pl a (1) pl d");
  EXPECT_EQ(n->places, (std::vector<std::string>{"b", "a", "c", "d"}));
  EXPECT_EQ(show(*n, n->initialMarking), "a:1");
  EXPECT_EQ(show(*n, n->cond[0]), "b:1 a:1");
}

TEST(ParserTR, Errors) {
  // "tr tr" shows that a keyword is not a transition name. Overflow columns: "tr t p*" is 7
  // characters and the 20 digits end at 27, so the next p sits at column 29. In the second case
  // the second weight's digits end at column 50, and that token's text is reported.
  expectErrors({
      {"tr (1)", " found \"1\", expected valid transition name at line: 1 column: 6"},
      {"tr", " found \"EOF\", expected valid transition name at line: 1 column: 1"},
      {"tr tr", " found \"tr\", expected valid transition name at line: 1 column: 4"},
      // Sums that do not fit 64 bits fail at the arc that overflows.
      {"tr t p*" + bigDigits + " p ",
       " found \"p\", marking overflows 64 bits at line: 1 column: 29"},
      {"tr t p*" + bigDigits + " p*" + bigDigits + " ",
       " found \"" + bigDigits + "\", marking overflows 64 bits at line: 1 column: 50"},
      {"tr t -> p*" + bigDigits + " p ",
       " found \"p\", marking overflows 64 bits at line: 1 column: 32"},
  });
}

TEST(ParserPL, Markings) {
  struct Case {
    std::string in;
    std::string initial;
  };
  const std::string max = std::to_string(kMax);
  for (const Case& c : {
           // A place declared twice adds its markings, so 2 + 2 gives p:4. Labels are accepted
           // after a place name. An empty or zero marking adds no atom, yet still declares the
           // place, as the check below the loop shows.
           Case{"pl p (2) pl p (2)", "p:4"},
           Case{"pl p :x (1) pl q :{a b}", "p:1"},
           Case{"pl p () pl q (0)", ""},
           Case{"pl p (" + bigDigits + ") pl q (" + maxDigits + ")", "p:" + max + " q:" + max},
       }) {
    SCOPED_TRACE(c.in);
    std::shared_ptr<net> n = parseOK(c.in);
    EXPECT_EQ(show(*n, n->initialMarking), c.initial);
  }
  EXPECT_EQ(parseOK("pl p () pl q (0)")->places, (std::vector<std::string>{"p", "q"}));
}

TEST(ParserPL, Errors) {
  expectErrors({
      {"pl (1)", " found \"1\", expected valid place name at line: 1 column: 6"},
      {"pl\n tr\n", " found \"tr\", expected valid place name at line: 3 column: -1"},
      {"pl p (" + maxDigits + ") pl p (1) ",
       " found \"1\", marking overflows 64 bits at line: 1 column: 35"},
  });
}

TEST(ParserNOTE, ThreeItemsStoredNowhere) {
  // A note takes an identifier, an index and a braced body that may hold # and :. None of these
  // change the net.
  std::shared_ptr<net> n = parseOK("nt a 1 {free text # with : marks} tr t");
  EXPECT_EQ(n->trans, std::vector<std::string>{"t"});
  EXPECT_TRUE(n->places.empty());
  expectErrors({
      {"nt 1 ", " found \"1\", expected a note identifier at line: 1 column: 4"},
      {"nt a b ", " found \"b\", expected a note index at line: 1 column: 6"},
      {"nt a 1 :b ", " found \"b\", expected a note body at line: 1 column: 9"},
  });
}

TEST(ParserPRIO, GreaterAndLess) {
  struct Case {
    std::string in;
    std::vector<set::Set> prio;
  };
  for (const Case& c : {
           // In "pr a b > c", both a and b are placed above c, giving prio {2} for each. "pr b <
           // c" places c above b, so prio[2] = {1}. Repeated names collapse into the set. An empty
           // side is accepted and still sets hasprio. A transition declared later gets an empty
           // entry.
           Case{"tr a tr b tr c pr a b > c pr b < c", {{2}, {2}, {1}}},
           Case{"tr a tr b tr c pr a > c pr a a > b b", {{1, 2}, {}, {}}},
           Case{"tr a tr b pr > b pr a <", {{}, {}}},
           Case{"tr a tr b pr a > b tr c", {{1}, {}, {}}},
       }) {
    SCOPED_TRACE(c.in);
    std::shared_ptr<net> n = parseOK(c.in);
    EXPECT_TRUE(n->hasprio);
    EXPECT_EQ(n->prio, c.prio);
  }
  EXPECT_FALSE(parseOK("tr a tr b")->hasprio);
}

TEST(ParserPRIO, Errors) {
  expectErrors({
      {"pr a > b ", "found \"a\", expected valid transition identifier at line: 1 column: 4"},
      {"tr a pr a > zz ",
       "found \"zz\", expected valid transition identifier at line: 1 column: 14"},
      {"tr a pr a tr ", "found \"tr\", expected priority > or < at line: 1 column: 12"},
      {"tr a pr a", "found \"EOF\", expected priority > or < at line: 1 column: 8"},
  });
}

TEST(ParserPXL, Classes) {
  struct Case {
    std::string in;
    std::vector<set::Set> rel;
  };
  for (const Case& c : {
           // Transitions declared after the first class are not in the relation.
           Case{"tr a tr b tr c pxl a b tr d", {{0, 1}, {2}}},
           Case{"tr a pxl a", {{0}}},
           Case{"tr a tr b pxl b pxl a b", {{0, 1}}},
           Case{"tr a :x tr b :x tr c pxl a b", {{0, 1}, {2}}},
       }) {
    SCOPED_TRACE(c.in);
    std::shared_ptr<net> n = parseOK(c.in);
    ASSERT_TRUE(n->rel.present());
    EXPECT_EQ(*n->rel.sets, c.rel);
  }
}

TEST(ParserPXL, Errors) {
  // A label mismatch is reported at the position of the transition that breaks it. This happens
  // whether the label is missing on the first transition or on the second.
  expectErrors({
      {"tr a :x tr b pxl a b ",
       " transition \"b\" has not the expected label at line: 1 column: 20"},
      {"tr a tr b :x pxl a b ",
       " transition \"b\" has not the expected label at line: 1 column: 20"},
      {"pxl z ", " found \"z\", expected valid transition name at line: 1 column: 5"},
      {"tr a pxl a z ", " found \"z\", expected valid transition name at line: 1 column: 12"},
      {"pxl (1)", " found \"1\", expected identifier at line: 1 column: 7"},
  });
}

TEST(ParserCheck, NewNamesGetTheNextIndex) {
  // A new name takes the next index and adds one entry to every per-transition list: an empty
  // interval, an empty label and empty markings and sets. A name already known returns its index
  // without growing anything.
  source src("");
  parser& p = src.p;
  EXPECT_EQ(p.checkTR("x"), 0);
  EXPECT_EQ(p.checkTR("y"), 1);
  EXPECT_EQ(p.checkTR("x"), 0);
  const net& n = *p.net;
  EXPECT_EQ(n.staticInterval, (std::vector<TimeInterval>{voidInterval(), voidInterval()}));
  EXPECT_EQ(n.label, (std::vector<std::string>{"", ""}));
  for (size_t size :
       {n.cond.size(), n.inhibcond.size(), n.inpt.size(), n.delta.size(), n.prio.size()}) {
    EXPECT_EQ(size, 2u);
  }
  EXPECT_EQ(p.checkPL("p"), 0);
  EXPECT_EQ(p.checkPL("q"), 1);
  EXPECT_EQ(p.checkPL("p"), 0);
  EXPECT_EQ(n.places, (std::vector<std::string>{"p", "q"}));
}

// Name maps that no longer describe the current net (a net swapped in without resetNames):
// declarations that follow must still index within its lists and keep them aligned.
TEST(ParserCheck, StaleNamesGetFreshIndices) {
  // After the first tr statement the maps hold t, p and q, but the swapped-in net has only {t.1}
  // and {p.1}. The statements that follow must append t and p as indices 2 and 1 instead of
  // reusing the stale 0. So "pr u > t" yields prio[1] = {2}.
  source src("tr t p -> q tr u tr t p pr u > t");
  parser& p = src.p;
  // parseTR expects the TR keyword to be consumed already, so it is scanned first.
  ASSERT_EQ(p.scan().tok, tokenKind::TR);
  ASSERT_FALSE(p.parseTR());
  auto combined = std::make_shared<net>();
  combined->places = {"{p.1}"};
  combined->trans = {"{t.1}"};
  combined->label = {""};
  combined->staticInterval = {defaultInterval()};
  // The net has one transition whose condition, input and change each hold one atom on place 0.
  // prio is left unset, yet it still ends with three entries.
  combined->cond = {{{0, 1}}};
  combined->inhibcond = {{}};
  combined->inpt = {{{0, -1}}};
  combined->delta = {{{0, -1}}};
  p.net = combined;
  ASSERT_FALSE(p.parse());
  const net& n = *p.net;
  EXPECT_EQ(n.trans, (std::vector<std::string>{"{t.1}", "u", "t"}));
  EXPECT_EQ(n.places, (std::vector<std::string>{"{p.1}", "p"}));
  for (size_t size : {n.label.size(), n.staticInterval.size(), n.cond.size(), n.inhibcond.size(),
                      n.inpt.size(), n.delta.size(), n.prio.size()}) {
    EXPECT_EQ(size, 3u);
  }
  EXPECT_EQ(show(n, n.cond[2]), "p:1");
  EXPECT_EQ(n.prio, (std::vector<set::Set>{{}, {2}, {}}));
}

}  // namespace
}  // namespace scg
