#include "main/progress.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

namespace {

constexpr int64_t ms = 1000000;

TEST(ShortCount, FourCharactersAndAUnit) {
  struct Case {
    int64_t n;
    std::string want;
  };
  for (const Case& c :
       {Case{0, "0"}, Case{9999, "9999"}, Case{10000, "10.0k"}, Case{12345, "12.3k"},
        Case{123456, "123k"}, Case{999499, "999k"}, Case{999500, "1.00M"}, Case{1234567, "1.23M"},
        Case{45'600'000'000, "45.6G"}, Case{std::numeric_limits<int64_t>::max(), "9.22E"}}) {
    EXPECT_EQ(progress::shortCount(c.n), c.want) << c.n;
  }
}

TEST(LineText, CountsRateAndMemory) {
  const scg::ProgressCounts c{1'500'000, 812, 1'499'000, 3'244'351};
  EXPECT_EQ(progress::lineText(c, 12'700 * ms, 310'000, int64_t{106} << 20),
            "12s: 1.50M classes (310k/s), 812 markings, 1.50M domains, 3.24M edges, 106 MiB");
  EXPECT_EQ(progress::lineText(c, 999 * ms, 0, -1),
            "0s: 1.50M classes (0/s), 812 markings, 1.50M domains, 3.24M edges");
}

// A fake clock that the test moves; memory in use is always 1 MiB.
struct terminal {
  int64_t t = 0;
  std::ostringstream out;
  progress::statusLine line{out, [this] { return t; }, [] { return int64_t{1} << 20; },
                            [] { return int64_t{200}; }};

  // The bytes written since the last call.
  std::string drain() {
    std::string s = out.str();
    out.str("");
    return s;
  }
};

TEST(StatusLine, QuietForASecondThenRedrawnAQuarterApartAndErased) {
  terminal term;
  term.t = 900 * ms;
  term.line.Report({5000, 10, 4000, 9000});
  EXPECT_EQ(term.drain(), "");
  term.t = 1000 * ms;
  term.line.Report({20000, 10, 19000, 50000});
  EXPECT_EQ(term.drain(),
            "\r1s: 20.0k classes (20.0k/s), 10 markings, 19.0k domains, 50.0k edges, 1 MiB");
  term.t = 1200 * ms;
  term.line.Report({30000, 10, 29000, 70000});
  EXPECT_EQ(term.drain(), "");
  // 250 ms after the last line: the rate counts the classes since then, and the shorter line
  // is padded over the longer one.
  term.t = 1250 * ms;
  term.line.Report({25000, 9, 9, 9});
  EXPECT_EQ(term.drain(), "\r1s: 25.0k classes (20.0k/s), 9 markings, 9 domains, 9 edges, 1 MiB" +
                              std::string(9, ' '));
  term.line.Erase();
  EXPECT_EQ(term.drain(), "\r" + std::string(66, ' ') + "\r");
  term.line.Erase();
  EXPECT_EQ(term.drain(), "");
}

TEST(StatusLine, NothingToEraseOnAShortRun) {
  terminal term;
  term.t = 400 * ms;
  term.line.Report({1, 1, 1, 1});
  term.line.Erase();
  EXPECT_EQ(term.drain(), "");
}

// The width is asked at each line: a terminal made narrower cuts the next line shorter.
TEST(StatusLine, CutToTheColumnsOfTheTerminal) {
  int64_t t = 0, columns = 12;
  std::ostringstream out;
  progress::statusLine line(
      out, [&] { return t; }, [] { return int64_t{-1}; }, [&] { return columns; });
  t = 2000 * ms;
  line.Report({1, 2, 3, 4});
  EXPECT_EQ(out.str(), "\r2s: 1 class");
  columns = 6;
  t = 3000 * ms;
  line.Report({1, 2, 3, 4});
  EXPECT_EQ(out.str(), "\r2s: 1 class\r3s: 1      ");
}

// Reports that come quicker than every few milliseconds double the stride, slower ones halve
// it, never below 1.
TEST(StatusLine, StrideFollowsTheTimeBetweenReports) {
  terminal term;
  int64_t stride = scg::Progress::firstStride;
  for (int i = 0; i < 3; i++) {
    term.t += 1 * ms;
    int64_t next = term.line.Report({});
    EXPECT_EQ(next, stride * 2);
    stride = next;
  }
  term.t += 10 * ms;
  EXPECT_EQ(term.line.Report({}), stride);
  for (int i = 0; i < 20; i++) {
    term.t += 50 * ms;
    stride = term.line.Report({});
  }
  EXPECT_EQ(stride, 1);
}

}  // namespace
