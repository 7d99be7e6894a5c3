#include "classes/hugearray.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace scg {
namespace {

// Growth moves the pages of the array: every value written before must read back after, across
// many doublings and past the size where large blocks ask for huge pages.
TEST(HugeArray, KeepsItsValuesAcrossGrowth) {
  hugeArray<uint64_t> a;
  constexpr uint64_t n = 3'000'000;
  for (uint64_t i = 0; i < n; i++) a.push_back(i * 0x9E3779B97F4A7C15ULL);
  ASSERT_EQ(a.size(), n);
  for (uint64_t i = 0; i < n; i += 4999) ASSERT_EQ(a[i], i * 0x9E3779B97F4A7C15ULL) << i;
  const unsigned char bytes[] = {1, 2, 3};
  hugeArray<unsigned char> b;
  for (int k = 0; k < 100000; k++) b.append(bytes, 3);
  EXPECT_EQ(b.size(), 300000u);
  EXPECT_EQ(b[299999], 3);
}

// Elements added by resize are zero, also where the array held values before it shrank.
TEST(HugeArray, ResizeZeroesWhatItAdds) {
  hugeArray<int64_t> a;
  for (int64_t i = 0; i < 5000; i++) a.push_back(i + 1);
  a.resize(10);
  a.resize(20000);
  for (size_t i = 10; i < 20000; i++) ASSERT_EQ(a[i], 0) << i;
  EXPECT_EQ(a[9], 10);
}

TEST(HugeArray, MovesLeaveTheSourceEmpty) {
  hugeArray<int> a;
  a.push_back(7);
  hugeArray<int> b(std::move(a));
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is specified
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0], 7);
  a = std::move(b);
  EXPECT_EQ(a[0], 7);
}

}  // namespace
}  // namespace scg
