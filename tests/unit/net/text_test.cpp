#include "net/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace scg {
namespace {

TEST(Quote, EscapesLikeAQuotedStringLiteral) {
  struct Case {
    std::string_view in, want;
  };
  using namespace std::string_view_literals;
  for (const Case& c : {
           // The empty string gives just the two quotes; the cases using sv build string_views
           // with the "sv" suffix, so an embedded NUL is kept rather than ending the string.
           Case{"", R"("")"},
           Case{"p0", R"("p0")"},
           Case{"{a b}", R"("{a b}")"},
           Case{R"(say "hi")", R"("say \"hi\"")"},
           Case{R"(a\b)", R"("a\\b")"},
           Case{"'", R"("'")"},
           // Printable characters beyond ASCII are kept as they are.
           Case{"caf\u00e9", "\"caf\u00e9\""},
           Case{"\u65e5\u672c", "\"\u65e5\u672c\""},
           Case{"\u00a7\u20ac", "\"\u00a7\u20ac\""},
           Case{"\U0001F600", "\"\U0001F600\""},
           Case{"\uFFFD", "\"\uFFFD\""},
           Case{"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
           Case{"\0x"sv, R"("\x00x")"},
           Case{"\x1b[", R"("\x1b[")"},
           Case{"\x7f", R"("\x7f")"},
           // Other non-printable characters, and bytes that are no valid UTF-8.
           Case{"a\u00a0b", R"("a\u00a0b")"},
           Case{"\u200b", R"("\u200b")"},
           Case{"\u0085", R"("\u0085")"},
           Case{"\u00ad", R"("\u00ad")"},
           Case{"\u2028", R"("\u2028")"},
           Case{"\u3000", R"("\u3000")"},
           Case{"\uFEFF", R"("\ufeff")"},
           Case{"\uE000", R"("\ue000")"},
           Case{"\U000F0000", R"("\U000f0000")"},
           Case{"\xff", R"("\xff")"},
           Case{"a\xc3", R"("a\xc3")"},
           Case{"\xe2\x82z", R"("\xe2\x82z")"},
           Case{"\x80\xbf", R"("\x80\xbf")"},
           Case{"\xc0\xaf", R"("\xc0\xaf")"},
           Case{"\xed\xa0\x80", R"("\xed\xa0\x80")"},
           Case{"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
           Case{"\xe9t\xc3\xa9", "\"\\xe9t\u00e9\""},
       }) {
    // The trace shows the expected output, because the input itself may hold control bytes.
    SCOPED_TRACE(c.want);
    EXPECT_EQ(quote(c.in), c.want);
  }
}

TEST(NumberText, WritesAndReadsDecimals) {
  EXPECT_EQ(itoa(0), "0");
  EXPECT_EQ(itoa(-42), "-42");
  // INT64_MIN has no positive counterpart in int64_t, yet it must print in full.
  EXPECT_EQ(itoa(INT64_MIN), "-9223372036854775808");
  std::string buf = "x";
  // appendInt extends the buffer; the leading "x" stays.
  appendInt(buf, INT64_MAX);
  EXPECT_EQ(buf, "x9223372036854775807");

  struct Case {
    std::string_view in;
    bool ok;
    int64_t v;
  };
  // One leading sign and leading zeros are accepted; an empty string, a lone sign, a trailing
  // letter, a leading blank, a doubled sign and INT64_MAX + 1 are refused.
  for (const Case& c :
       {Case{"12", true, 12}, Case{"-7", true, -7}, Case{"+7", true, 7}, Case{"007", true, 7},
        Case{"9223372036854775807", true, INT64_MAX}, Case{"-9223372036854775808", true, INT64_MIN},
        Case{"9223372036854775808", false, 0}, Case{"", false, 0}, Case{"+", false, 0},
        Case{"-", false, 0}, Case{"1a", false, 0}, Case{" 1", false, 0}, Case{"++5", false, 0}}) {
    SCOPED_TRACE(std::string(c.in));
    int64_t v = 0;
    // v is only compared on success; its value after a refusal is not checked.
    EXPECT_EQ(parseInt(c.in, v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.v);
    }
  }
}

TEST(NumberText, ParseIntRejectsAMinusAfterThePlus) {
  int64_t v = 0;
  EXPECT_FALSE(parseInt("+-5", v));
  EXPECT_FALSE(parseInt("+-0", v));
}

TEST(NumberText, SaturatesLongRunsOfDigits) {
  // An empty run gives 0, and any run beyond INT64_MAX is clamped to INT64_MAX instead of failing.
  EXPECT_EQ(saturatedDigits(""), 0);
  EXPECT_EQ(saturatedDigits("0042"), 42);
  EXPECT_EQ(saturatedDigits("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(saturatedDigits("9223372036854775808"), INT64_MAX);
  EXPECT_EQ(saturatedDigits("99999999999999999999999"), INT64_MAX);
}

}  // namespace
}  // namespace scg
