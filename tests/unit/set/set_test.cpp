#include "set/set.hpp"

#include <gtest/gtest.h>

namespace {

TEST(SetCompare, OrdersLexicographicallyWithPrefixesFirst) {
  struct Case {
    set::Set s1, s2;
    int64_t want;
  };
  for (const Case& c : {Case{{1, 2}, {1, 2, 3}, -1}, Case{{1, 3}, {1, 2, 5}, 1}, Case{{}, {}, 0},
                        Case{{INT64_MIN}, {INT64_MAX}, -1}, Case{{INT64_MAX}, {-1}, 1}}) {
    EXPECT_EQ(set::Compare(c.s1, c.s2), c.want);
  }
}

TEST(SetRelation, GivesPositionsOnlyWhenIncluded) {
  EXPECT_EQ(set::Relation({2, 5}, {1, 2, 4, 5}), (std::vector<int64_t>{1, 3}));
  EXPECT_TRUE(set::Relation({2, 3}, {1, 2, 4, 5}).empty());
  EXPECT_TRUE(set::Relation({}, {1}).empty());
}

}  // namespace
