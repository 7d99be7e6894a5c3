/*
 * Checks that driver::formatElapsed prints a nanosecond count as seconds rounded to three decimals
 * plus a newline, so 999999999 becomes 1.000s.
 */
#include "main/driver.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(FormatElapsed, PrintsSecondsWithThreeDecimals) {
  struct Case {
    int64_t d;
    std::string want;
  };
  for (const Case& c :
       {Case{0, "0.000s\n"}, Case{42'000'000, "0.042s\n"}, Case{1'500'000'000, "1.500s\n"},
        Case{999'999'999, "1.000s\n"}, Case{3'000'400'000, "3.000s\n"},
        Case{86'400'123'000'000, "86400.123s\n"}}) {
    EXPECT_EQ(driver::formatElapsed(c.d), c.want) << c.d;
  }
}

}  // namespace
