/*
 * Tests the set library on vectors of int64_t: ordering by Compare, the positions given by
 * Relation, insertion, merging operations, the first common element, linear membership, and
 * shifting. The text helper prints sets in SCOPED_TRACE messages.
 */
#include "set/set.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// {1, 2} prints as "[ 1 2 ]", and the empty set as "[ ]".
std::string text(const set::Set& s) {
  std::string t = "[";
  for (int64_t v : s) t += " " + std::to_string(v);
  return t + " ]";
}

TEST(SetCompare, OrdersLexicographicallyWithPrefixesFirst) {
  struct Case {
    set::Set s1, s2;
    int64_t want;
  };
  // A proper prefix comes first. With INT64_MIN against INT64_MAX, or INT64_MAX against -1, the
  // difference of the elements would overflow int64_t, and only -1 or 1 is expected.
  for (const Case& c : {Case{{1, 2}, {1, 2, 3}, -1}, Case{{1, 3}, {1, 2, 5}, 1}, Case{{}, {}, 0},
                        Case{{INT64_MIN}, {INT64_MAX}, -1}, Case{{INT64_MAX}, {-1}, 1}}) {
    EXPECT_EQ(set::Compare(c.s1, c.s2), c.want);
  }
}

TEST(SetCompare, GivesTheFirstDifferenceOrTheLengthDifference) {
  struct Case {
    set::Set s1, s2;
    int64_t want;
  };
  for (const Case& c :
       {Case{{1, 7, 9}, {1, 3}, 4}, Case{{2}, {5, 6}, -3}, Case{{4, 5}, {4, 5, 6, 7}, -2},
        Case{{4, 5, 6, 7}, {}, 4}, Case{{3, 4}, {3, 4}, 0}}) {
    // {1, 7, 9} against {1, 3} gives 7 - 3 = 4, since the first unequal elements decide before
    // length does. {4, 5} against {4, 5, 6, 7} gives the length difference, -2.
    SCOPED_TRACE(text(c.s1) + " vs " + text(c.s2));
    EXPECT_EQ(set::Compare(c.s1, c.s2), c.want);
  }
}

TEST(SetRelation, GivesPositionsOnlyWhenIncluded) {
  // Each element of the first set maps to its index in the second: 2 and 5 sit at 1 and 3. An
  // empty first set also yields an empty result, so an empty answer does not tell inclusion apart
  // from failure.
  EXPECT_EQ(set::Relation({2, 5}, {1, 2, 4, 5}), (std::vector<int64_t>{1, 3}));
  EXPECT_TRUE(set::Relation({2, 3}, {1, 2, 4, 5}).empty());
  EXPECT_TRUE(set::Relation({}, {1}).empty());
}

TEST(SetRelation, FindsEveryPositionOrNone) {
  EXPECT_EQ(set::Relation({1, 2, 4, 5}, {1, 2, 4, 5}), (std::vector<int64_t>{0, 1, 2, 3}));
  EXPECT_EQ(set::Relation({9}, {0, 3, 9}), (std::vector<int64_t>{2}));
  // An element past the end of s2, and one below its start, each spoil the whole answer.
  EXPECT_TRUE(set::Relation({1, 6}, {1, 2, 4, 5}).empty());
  EXPECT_TRUE(set::Relation({0, 2}, {1, 2, 4, 5}).empty());
  EXPECT_TRUE(set::Relation({}, {}).empty());
}

TEST(SetAdd, PlacesANewElementInOrderAndKeepsAPresentOne) {
  struct Case {
    set::Set s;
    int64_t v;
    set::Set want;
  };
  // Insertion keeps ascending order at the front, middle or end, and a value already present
  // leaves the set as it was.
  for (const Case& c :
       {Case{{}, 4, {4}}, Case{{2, 5, 8}, 1, {1, 2, 5, 8}}, Case{{2, 5, 8}, 6, {2, 5, 6, 8}},
        Case{{2, 5, 8}, 9, {2, 5, 8, 9}}, Case{{2, 5, 8}, 5, {2, 5, 8}},
        Case{{2, 5, 8}, 2, {2, 5, 8}}, Case{{-3, 0}, -7, {-7, -3, 0}}}) {
    SCOPED_TRACE(text(c.s) + " + " + std::to_string(c.v));
    EXPECT_EQ(set::Add(c.s, c.v), c.want);
  }
}

TEST(SetMerge, CombinesTwoOrderedSets) {
  struct Case {
    set::Set s1, s2;
    set::Set minus, inter, uni;
    bool included, disjoint;
  };
  for (const Case& c : {
           // First row: minus keeps 1 and 5, intersection keeps 3 and 7, union merges both. The
           // empty set is included in every set and disjoint from every set, itself included.
           Case{{1, 3, 5, 7}, {3, 4, 7, 9}, {1, 5}, {3, 7}, {1, 3, 4, 5, 7, 9}, false, false},
           Case{{2, 4}, {1, 2, 3, 4}, {}, {2, 4}, {1, 2, 3, 4}, true, false},
           Case{{1, 2, 3, 4}, {2, 4}, {1, 3}, {2, 4}, {1, 2, 3, 4}, false, false},
           Case{{1, 2}, {5, 6}, {1, 2}, {}, {1, 2, 5, 6}, false, true},
           Case{{5, 6}, {1, 2}, {5, 6}, {}, {1, 2, 5, 6}, false, true},
           Case{{}, {1}, {}, {}, {1}, true, true},
           Case{{1}, {}, {1}, {}, {1}, false, true},
           Case{{}, {}, {}, {}, {}, true, true},
           Case{{-2, 0, 3}, {-2, 0, 3}, {}, {-2, 0, 3}, {-2, 0, 3}, true, false},
       }) {
    SCOPED_TRACE(text(c.s1) + " and " + text(c.s2));
    EXPECT_EQ(set::Setminus(c.s1, c.s2), c.minus);
    EXPECT_EQ(set::Intersection(c.s1, c.s2), c.inter);
    EXPECT_EQ(set::Union(c.s1, c.s2), c.uni);
    EXPECT_EQ(set::Included(c.s1, c.s2), c.included);
    EXPECT_EQ(set::Disjoint(c.s1, c.s2), c.disjoint);
  }
}

TEST(SetIntersect, GivesThePositionInTheFirstSetOfTheSmallestCommonElement) {
  struct Case {
    set::Set s1, s2;
    int64_t want;
  };
  // {0, 8} against {1, 2, 3, 8} shares only 8, which sits at position 1 of the first set. With no
  // common element, or an empty side, the result is -1.
  for (const Case& c : {Case{{1, 4, 6}, {2, 4, 6}, 1}, Case{{1}, {2}, -1}, Case{{2, 4, 6}, {6}, 2},
                        Case{{0, 8}, {1, 2, 3, 8}, 1}, Case{{}, {1}, -1}, Case{{1}, {}, -1}}) {
    SCOPED_TRACE(text(c.s1) + " and " + text(c.s2));
    EXPECT_EQ(set::Intersect(c.s1, c.s2), c.want);
  }
}

TEST(SetMember, ScansFromTheFrontAndAcceptsUnsortedLists) {
  struct Case {
    set::Set s;
    int64_t v, want;
  };
  // Unsorted lists and repeated elements: a search that assumes order gets these wrong.
  for (const Case& c :
       {Case{{5, 1, 3}, 1, 1}, Case{{5, 1, 3}, 3, 2}, Case{{5, 1, 3}, 4, -1}, Case{{7, 2, 7}, 7, 0},
        Case{{9, 8, 7, 6, 5}, 5, 4}, Case{{}, 0, -1}, Case{{1, 2, 3}, 1, 0}}) {
    SCOPED_TRACE(text(c.s) + " " + std::to_string(c.v));
    EXPECT_EQ(set::Member(c.s, c.v), c.want);
  }
}

TEST(SetShift, AddsToEveryElementInTheGivenOrder) {
  EXPECT_EQ(set::Shift({1, 3, 4}, 10), (set::Set{11, 13, 14}));
  EXPECT_EQ(set::Shift({1, 3}, -2), (set::Set{-1, 1}));
  // The elements are not re-sorted: {4, 0, 2} shifted by 1 stays in that order as {5, 1, 3}.
  EXPECT_EQ(set::Shift({4, 0, 2}, 1), (set::Set{5, 1, 3}));
  EXPECT_TRUE(set::Shift({}, 5).empty());
}

}  // namespace
