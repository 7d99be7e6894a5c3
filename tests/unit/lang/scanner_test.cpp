/*
 * Tests the scanner that turns a stream into tokens, each with a kind, a text and the position of
 * its last character. kinds and positions scan a string stream until EOF, stopping at 1000 tokens
 * so a scanner that never reaches EOF fails instead of hanging. The tests cover keywords,
 * identifiers, labels, markings and interval constraints, as well as illegal characters. They also
 * cover the one-character push-back of read and unread, invalid bytes, read failures, input cut at
 * buffer boundaries, and the printed forms of token kinds and tokens.
 */
#include "lang/scanner.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lang/token.hpp"
#include "lang/tokenkind_string.hpp"

namespace scg {
namespace {

// The text an invalid byte is replaced with, one U+FFFD per byte that starts no valid sequence.
const std::string replacement = "\xEF\xBF\xBD";

// Every token before EOF as "KIND:text"; EOF itself must come within a bounded number of tokens.
std::vector<std::string> kinds(const std::string& input) {
  std::istringstream in(input);
  scanner s(in);
  std::vector<std::string> out;
  for (int i = 0; i < 1000; i++) {
    token t = s.scan();
    // An EOF token carries the text "EOF", so that text is checked here and not added to out.
    if (t.tok == tokenKind::EOF_) {
      EXPECT_EQ(t.s, "EOF");
      return out;
    }
    out.push_back(String(t.tok) + ":" + t.s);
  }
  ADD_FAILURE() << "no EOF";
  return out;
}

// Every token, EOF included, as "KIND line: L column: C".
std::vector<std::string> positions(const std::string& input) {
  std::istringstream in(input);
  scanner s(in);
  std::vector<std::string> out;
  for (int i = 0; i < 1000; i++) {
    token t = s.scan();
    // Positions print as "line: L column: C", with the line counted from 1.
    out.push_back(String(t.tok) + " " + t.pos.String());
    if (t.tok == tokenKind::EOF_) break;
  }
  return out;
}

TEST(ScannerScan, TokenKindsAndTexts) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  const std::string nul(1, '\0');
  // Inside a weight, a marking or a constraint the scanner accepts only the expected characters.
  // So "p* 2" yields an illegal space and then a plain INT. Keywords match in any letter case and
  // always give lowercase text. A leading "{" makes an identifier that runs to the matching "}",
  // even across newlines and "#".
  for (const Case& c : {
           Case{"TR Tr tr {tr} Tr1 pxl NT",
                {"TR:tr", "TR:tr", "TR:tr", "IDENT:{tr}", "IDENT:Tr1", "PXL:pxl", "NOTE:nt"}},
           Case{"Pl NET pR neW dUp LOAD ren Merge SYNC remove InterSect",
                {"PL:pl", "NET:net", "PRIO:pr", "NEW:new", "DUP:dup", "LOAD:load", "REN:ren",
                 "MERGE:merge", "SYNC:sync", "REMOVE:remove", "INTERSECT:intersect"}},
           Case{"{a}b a{b }x p_1'.x",
                {"IDENT:{a}", "IDENT:b", "IDENT:a{b", "IDENT:}x", "IDENT:p_1'.x"}},
           Case{"{a b\n# :(}c", {"IDENT:{a b\n# :(}", "IDENT:c"}},
           Case{"t1->p2", {"IDENT:t1", "ARROW:->", "IDENT:p2"}},
           Case{"p*2 p* 2", {"IDENT:p", "STAR:2", "IDENT:p", "ILLEGAL: ", "INT:2"}},
           Case{"-x y", {"ILLEGAL:-", "IDENT:y"}},
           Case{"_a .b 'c",
                {"ILLEGAL:_", "IDENT:a", "ILLEGAL:.", "IDENT:b", "ILLEGAL:'", "IDENT:c"}},
           Case{"p?-x p?-12 p?x p?3",
                {"IDENT:p", "INHIBITOR:", "IDENT:x", "IDENT:p", "INHIBITOR:12", "IDENT:p",
                 "ILLEGAL:x", "IDENT:p", "READ:3"}},
           Case{"p*", {"IDENT:p", "ILLEGAL:EOF"}},
           Case{"() (12) ( 1) (1 )",
                {"MARKING:", "MARKING:12", "ILLEGAL: ", "INT:1", "ILLEGAL:)",
                 "ILLEGAL: ", "ILLEGAL:)"}},
           Case{"(1", {"ILLEGAL:EOF"}},
           Case{"[2, 5] ]0,w[ [1,,2] [1 2] [ 3 , 3 ]",
                {"TIMINGC:[ 2 5 ]", "TIMINGC:] 0 w [", "TIMINGC:[ 1  2 ]", "TIMINGC:[ 12 ]",
                 "TIMINGC:[ 3 3 ]"}},
           // Scanning resumes after the offending character: the ] opens a new constraint.
           Case{"[0,W] [1", {"ILLEGAL:W", "TIMINGC:]  [", "INT:1"}},
           Case{"[1", {"ILLEGAL:EOF"}},
           Case{":a :{x y} : \n lbl(#)[: x",
                {"LABEL:a", "LABEL:{x y}", "LABEL:lbl(#)[:", "IDENT:x"}},
           Case{":a", {"ILLEGAL:EOF"}},
           Case{":a\n", {"LABEL:a"}},
           Case{": \n", {"ILLEGAL:EOF"}},
           Case{"{ab", {"ILLEGAL:EOF"}},
           Case{":{ab\n", {"ILLEGAL:EOF"}},
           Case{"> < / 12 007", {"GT:>", "LT:<", "SLASH:/", "INT:12", "INT:007"}},
           Case{"tr # comment ( [\npl # last", {"TR:tr", "PL:pl"}},
           Case{"a#b\rc", {"IDENT:a", "IDENT:c"}},
           // A NUL character is illegal wherever it stands, and the text goes on after it.
           Case{"tr" + nul + "pl", {"TR:tr", "ILLEGAL:" + nul, "PL:pl"}},
           Case{"{a" + nul + "b} :x" + nul + " :{" + nul + "} #" + nul + "\npl",
                {"ILLEGAL:" + nul, "IDENT:b}", "ILLEGAL:" + nul, "ILLEGAL:" + nul, "IDENT:}",
                 "ILLEGAL:" + nul, "PL:pl"}},
           Case{"\xC3\xA9 ab\xC3\xA9 :\xC3\xA9 {\xC3\xA9}",
                {"ILLEGAL:\xC3\xA9", "IDENT:ab", "ILLEGAL:\xC3\xA9", "LABEL:\xC3\xA9",
                 "IDENT:{\xC3\xA9}"}},
           // Each byte that starts no valid sequence reads as one U+FFFD.
           Case{"\xFF a\xE2\x82 \xC0\x80 \xED\xA0\x80 \xEF\xBF\xBD",
                {"ILLEGAL:" + replacement, "IDENT:a", "ILLEGAL:" + replacement,
                 "ILLEGAL:" + replacement, "ILLEGAL:" + replacement, "ILLEGAL:" + replacement,
                 "ILLEGAL:" + replacement, "ILLEGAL:" + replacement, "ILLEGAL:" + replacement,
                 "ILLEGAL:" + replacement}},
           Case{":\xFF\xFE {\xFF}",
                {"LABEL:" + replacement + replacement, "IDENT:{" + replacement + "}"}},
       }) {
    SCOPED_TRACE(c.in);
    // A label ends at a newline, so ":a" with no newline and an unclosed "{" both end as an
    // illegal EOF.
    EXPECT_EQ(kinds(c.in), c.want);
  }
}

TEST(ScannerScan, PositionsOfLastCharacters) {
  struct Case {
    std::string in;
    std::vector<std::string> want;
  };
  for (const Case& c : {
           Case{"tr t1 (3)\n  [2, 5] ->p*2 ?-1 ",
                {"TR line: 1 column: 2", "IDENT line: 1 column: 5", "MARKING line: 1 column: 9",
                 "TIMINGC line: 2 column: 8", "ARROW line: 2 column: 11",
                 "IDENT line: 2 column: 12", "STAR line: 2 column: 14",
                 "INHIBITOR line: 2 column: 18", "EOF line: 2 column: 19"}},
           Case{"a\nb\ncccccc1 \n",
                {"IDENT line: 2 column: -1", "IDENT line: 3 column: -1", "IDENT line: 3 column: 7",
                 "EOF line: 4 column: 0"}},
           // The newline that ends a token is already counted when the token is complete.
           Case{"a\nb\ncccccc1\n",
                {"IDENT line: 2 column: -1", "IDENT line: 3 column: -1", "IDENT line: 4 column: -1",
                 "EOF line: 4 column: 0"}},
           // At the end of input the push-back is refused, yet ahead still grows.
           Case{"ab", {"IDENT line: 1 column: 1", "EOF line: 1 column: 1"}},
           Case{"x # c", {"IDENT line: 1 column: 1", "EOF line: 1 column: 4"}},
           Case{"# c\r\ntr ", {"TR line: 2 column: 2", "EOF line: 2 column: 3"}},
           Case{"{a\nb} :{c\nd}",
                {"IDENT line: 2 column: 2", "LABEL line: 3 column: 2", "EOF line: 3 column: 2"}},
           // Columns count code points; an invalid byte is one character.
           Case{"\xC3\xA9 {\xC3\xA9} :\xC3\xBC x \xFF\xFE y ",
                {"ILLEGAL line: 1 column: 1", "IDENT line: 1 column: 5", "LABEL line: 1 column: 8",
                 "IDENT line: 1 column: 10", "ILLEGAL line: 1 column: 12",
                 "ILLEGAL line: 1 column: 13", "IDENT line: 1 column: 15",
                 "EOF line: 1 column: 16"}},
       }) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(positions(c.in), c.want);
  }
}

TEST(ScannerScan, KeepsReturningEOF) {
  // The second input holds a NUL between "tr" and "pl". After EOF, further scans keep returning
  // EOF and read keeps returning eof.
  for (const std::string& in : {std::string(), std::string("tr\0pl (1)", 9), std::string("# x")}) {
    std::istringstream stream(in);
    scanner s(stream);
    while (s.scan().tok != tokenKind::EOF_) {
    }
    for (int i = 0; i < 3; i++) EXPECT_EQ(s.scan().tok, tokenKind::EOF_);
    EXPECT_EQ(s.read(), eof);
  }
}

TEST(ScannerRead, OneCharacterOfPushBack) {
  std::istringstream in("ab");
  scanner s(in);
  EXPECT_EQ(s.read(), 'a');
  // The three fields appear to be line, column and a count subtracted from the column when
  // printed. unread raises that count by one.
  EXPECT_EQ(s.pos, (textPos{0, 1, 0}));
  s.unread();
  EXPECT_EQ(s.pos, (textPos{0, 1, 1}));
  // The second push-back is refused by the reader: 'a' comes back once only.
  s.unread();
  EXPECT_EQ(s.read(), 'a');
  EXPECT_EQ(s.read(), 'b');
  EXPECT_EQ(s.pos, (textPos{0, 1, 0}));
}

TEST(ScannerRead, EndOfInputChangesNothingButRefusedPushBacks) {
  // Reading the newline moves to line index 1, column 0. Reading at the end leaves the position
  // unchanged, while each refused unread adds 1 to the last field. That gives "column: -2".
  std::istringstream in("a\n");
  scanner s(in);
  EXPECT_EQ(s.read(), 'a');
  EXPECT_EQ(s.read(), '\n');
  EXPECT_EQ(s.pos, (textPos{1, 0, 0}));
  EXPECT_EQ(s.read(), eof);
  EXPECT_EQ(s.pos, (textPos{1, 0, 0}));
  s.unread();
  s.unread();
  EXPECT_EQ(s.read(), eof);
  EXPECT_EQ(s.pos, (textPos{1, 0, 2}));
  EXPECT_EQ(s.pos.String(), "line: 2 column: -2");
}

TEST(ScannerRead, NulIsACharacterAtItsPosition) {
  std::istringstream in(std::string("a\0b", 3));
  scanner s(in);
  EXPECT_EQ(s.read(), 'a');
  // A NUL is returned as the character 0 and counted as column 2, like any other character.
  EXPECT_EQ(s.read(), 0);
  EXPECT_EQ(s.pos, (textPos{0, 2, 0}));
  EXPECT_EQ(s.read(), 'b');
  EXPECT_EQ(s.read(), eof);
  // The length 6 includes the literal's own terminating NUL, so the stream ends with two NULs. The
  // third token is the first of them, at column 5.
  std::istringstream again(std::string("pl p\0", 6));
  scanner t(again);
  t.scan();
  t.scan();
  token k = t.scan();
  EXPECT_EQ(k, (token{tokenKind::ILLEGAL, {0, 5, 0}, std::string(1, '\0')}));
}

TEST(ScannerRead, AFailedReadIsKeptAndEndsTheInput) {
  // Opening /proc/self/mem succeeds, reading it at offset 0 fails.
  std::ifstream in("/proc/self/mem", std::ios::binary);
  ASSERT_TRUE(in.is_open());
  scanner s(in);
  // No error is recorded before anything is read.
  EXPECT_EQ(s.readError(), 0);
  EXPECT_EQ(s.scan().tok, tokenKind::EOF_);
  // The failed read shows as EOF to scan, and its errno, EIO, is kept for readError.
  EXPECT_EQ(s.readError(), EIO);
}

TEST(ScannerRead, CharactersAcrossBufferBoundaries) {
  // The euro sign takes three bytes; each padding places a cut at another byte of it.
  for (size_t pad : {4093, 4094, 4095, 4096, 8190}) {
    SCOPED_TRACE(pad);
    std::istringstream in(std::string(pad, ' ') + "\xE2\x82\xAC :\xE2\x82\xAC\n");
    scanner s(in);
    token t = s.scan();
    EXPECT_EQ(t.tok, tokenKind::ILLEGAL);
    EXPECT_EQ(t.s, "\xE2\x82\xAC");
    // The padding spaces fill columns 1 to pad, and the multi-byte character counts as one column,
    // so it sits at column pad+1.
    EXPECT_EQ(t.pos.col, static_cast<int64_t>(pad) + 1);
    EXPECT_EQ(s.scan().s, "\xE2\x82\xAC");
    EXPECT_EQ(s.scan().tok, tokenKind::EOF_);
  }
}

TEST(ScannerScan, TokensLongerThanTheBuffer) {
  std::string name(10000, 'a');
  std::string body = "{" + std::string(9000, 'x') + "\n}";
  std::istringstream in(name + " " + body + " :" + name + " ");
  scanner s(in);
  EXPECT_EQ(s.scan().s, name);
  EXPECT_EQ(s.scan().s, body);
  token label = s.scan();
  EXPECT_EQ(label.tok, tokenKind::LABEL);
  EXPECT_EQ(label.s, name);
  EXPECT_EQ(label.pos.String(), "line: 2 column: 10003");
}

TEST(ScannerSubScanners, CalledDirectly) {
  std::istringstream in("12a 7");
  scanner s(in);
  // scanNumber starts from the character it is given and appends digits until a non-digit, which
  // it pushes back. So '9' then "12" gives "912", and 'a' is read next.
  EXPECT_EQ(s.scanNumber('9'), "912");
  EXPECT_EQ(s.read(), 'a');
  EXPECT_EQ(s.read(), ' ');
  // Given eof as the first character, only the digits read count, so the result is "7".
  EXPECT_EQ(s.scanNumber(eof), "7");
  // position stamps the scanner's current position onto a new token. Here that is column 5, after
  // the refused push-back at the end of the input.
  EXPECT_EQ(s.position(tokenKind::GT, ">"), (token{tokenKind::GT, {0, 5, 1}, ">"}));
}

TEST(TokenKind, String) {
  struct Case {
    tokenKind k;
    std::string want;
  };
  // A value with no name prints as "tokenKind(n)", negative values included.
  for (const Case& c :
       {Case{tokenKind::TR, "TR"}, Case{tokenKind::EOF_, "EOF"},
        Case{tokenKind::INHIBITOR, "INHIBITOR"}, Case{tokenKind::SLASH, "SLASH"},
        Case{tokenKind::NOTE, "NOTE"}, Case{static_cast<tokenKind>(28), "tokenKind(28)"},
        Case{static_cast<tokenKind>(-1), "tokenKind(-1)"}}) {
    EXPECT_EQ(String(c.k), c.want);
  }
  EXPECT_EQ(static_cast<int64_t>(tokenKind::INT), 26);
}

TEST(Token, DebuggingForm) {
  token t{tokenKind::IDENT, {2, 5, 1}, "ab"};
  EXPECT_EQ(t.String(), "token (5) ab line: 3 column: 4 \n");
}

}  // namespace
}  // namespace scg
