/*
 * Checks the sparse marking helpers against table cases and against a dense std::map model.
 * Markings are lists of atom {value, mult} kept in index order. add merges a multiplicity into one
 * index and drops an atom whose sum is 0, while setifbigger and setiflower store a zero
 * multiplicity. madd merges two markings by index, get reads one index, and maddChecked refuses
 * sums beyond 64 bits. The text helper only formats markings for SCOPED_TRACE so that a failing
 * case shows its input.
 */
#include "net/marking.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>

namespace scg {
namespace {

// Renders atoms in stored order, so a trace also shows when the order is wrong.
std::string text(const marking& m) {
  std::string t = "[";
  for (const atom& a : m) t += " (" + std::to_string(a.value) + "," + std::to_string(a.mult) + ")";
  return t + " ]";
}

TEST(MarkingAdd, SumsInsertsAndRemovesAtoms) {
  struct Case {
    marking m;
    int64_t v, k;
    marking want;
  };
  // Every case starts from a copy of this marking, so an earlier case cannot change a later one.
  const marking m{{1, 1}, {4, 2}};
  for (const Case& c : {
           // Adding 3 at index 2 goes between indices 1 and 4; adding -2 at 4 sums to 0 and
           // removes that atom; a multiplicity of 0 leaves the marking as it was, even on an empty
           // one.
           Case{m, 2, 3, {{1, 1}, {2, 3}, {4, 2}}},
           Case{m, 4, -2, {{1, 1}}},
           Case{m, 0, 5, {{0, 5}, {1, 1}, {4, 2}}},
           Case{m, 7, -1, {{1, 1}, {4, 2}, {7, -1}}},
           Case{m, 1, 2, {{1, 3}, {4, 2}}},
           Case{m, 1, -3, {{1, -2}, {4, 2}}},
           Case{m, 3, 0, m},
           Case{m, 4, 0, m},
           Case{{}, 2, 1, {{2, 1}}},
           Case{{}, 2, 0, {}},
       }) {
    SCOPED_TRACE(text(c.m) + " + (" + std::to_string(c.v) + "," + std::to_string(c.k) + ")");
    // add takes its marking by value and returns the result, which is why the fixtures elsewhere
    // pass it with std::move.
    EXPECT_EQ(add(c.m, c.v, c.k), c.want);
  }
}

TEST(MarkingSetIf, KeepsTheLargerOrSmallerMultiplicity) {
  struct Case {
    marking m;
    int64_t v, k;
    marking bigger, lower;
  };
  for (const Case& c : {
           // A zero multiplicity is stored, unlike with add.
           Case{{}, 1, 0, {{1, 0}}, {{1, 0}}},
           Case{{{1, 2}}, 1, 5, {{1, 5}}, {{1, 2}}},
           Case{{{1, 2}}, 1, -1, {{1, 2}}, {{1, -1}}},
           Case{{{1, 2}}, 1, 2, {{1, 2}}, {{1, 2}}},
           Case{{{1, 2}, {5, 1}}, 3, 0, {{1, 2}, {3, 0}, {5, 1}}, {{1, 2}, {3, 0}, {5, 1}}},
           Case{{{1, 2}, {5, 1}}, 0, 4, {{0, 4}, {1, 2}, {5, 1}}, {{0, 4}, {1, 2}, {5, 1}}},
           Case{{{1, 2}, {5, 1}}, 6, -3, {{1, 2}, {5, 1}, {6, -3}}, {{1, 2}, {5, 1}, {6, -3}}},
       }) {
    SCOPED_TRACE(text(c.m) + " at " + std::to_string(c.v) + " with " + std::to_string(c.k));
    // An absent index always takes k, even a negative one: index 6 with -3 gives {6,-3} under
    // setifbigger too, so absence is not compared as if it were 0.
    EXPECT_EQ(setifbigger(c.m, c.v, c.k), c.bigger);
    EXPECT_EQ(setiflower(c.m, c.v, c.k), c.lower);
  }
}

TEST(MarkingMadd, MergesAndDropsZeroSums) {
  struct Case {
    marking m1, m2, want;
  };
  for (const Case& c : {
           // The atoms at index 2 are -1 and +1, so their sum is 0 and neither shows in the
           // result; indices 0 and 3 pass through.
           Case{{{0, 1}, {2, -1}}, {{2, 1}, {3, 1}}, {{0, 1}, {3, 1}}},
           Case{{}, {{1, 2}}, {{1, 2}}},
           Case{{{1, 2}}, {}, {{1, 2}}},
           Case{{{1, 1}, {2, 1}}, {{1, -1}, {2, -1}}, {}},
           // One list runs out first; the rest of the other is copied.
           Case{{{0, 1}}, {{1, 1}, {5, 2}, {9, 3}}, {{0, 1}, {1, 1}, {5, 2}, {9, 3}}},
           Case{{{4, 1}, {6, 2}, {8, 3}}, {{0, 5}, {6, 1}}, {{0, 5}, {4, 1}, {6, 3}, {8, 3}}},
       }) {
    SCOPED_TRACE(text(c.m1) + " + " + text(c.m2));
    EXPECT_EQ(madd(c.m1, c.m2), c.want);
    // Both argument orders must give the same marking.
    EXPECT_EQ(madd(c.m2, c.m1), c.want);
  }
}

TEST(MarkingGet, GivesZeroForAbsentIndices) {
  // The zero atom at 6 is built directly, since add would never keep it.
  const marking m{{1, 3}, {4, -2}, {6, 0}};
  EXPECT_EQ(get(m, 1), 3);
  EXPECT_EQ(get(m, 4), -2);
  EXPECT_EQ(get(m, 6), 0);
  // Indices below, between and above the stored ones all give 0.
  for (int64_t v : {-1, 0, 2, 5, 7}) EXPECT_EQ(get(m, v), 0) << v;
  EXPECT_EQ(get({}, 0), 0);
}

// Markings built by add and madd hold exactly the non-zero entries of the dense vector they
// stand for, in index order, so equal vectors give equal markings.
TEST(MarkingLaw, AddAndMaddAgreeWithDenseVectors) {
  // A fixed seed keeps every run on the same 200 rounds.
  std::mt19937 gen{1};
  // Eight indices and multiplicities from -2 to 2 make repeated indices and sums that cancel to 0
  // frequent.
  std::uniform_int_distribution<int64_t> index(0, 7), mult(-2, 2);
  for (int round = 0; round < 200; round++) {
    marking m1, m2;
    std::map<int64_t, int64_t> d1, d2;
    for (int k = 0; k < 12; k++) {
      int64_t v = index(gen), n = mult(gen);
      // Even steps go to m1 and odd steps to m2, six additions each.
      if (k % 2 == 0) {
        m1 = add(std::move(m1), v, n);
        d1[v] += n;
      } else {
        m2 = add(std::move(m2), v, n);
        d2[v] += n;
      }
    }
    // The map iterates in key order and zero entries are skipped, which is the exact shape add and
    // madd must produce.
    auto sparse = [](const std::map<int64_t, int64_t>& d) {
      marking m;
      for (auto [v, n] : d) {
        if (n != 0) m.push_back(atom{v, n});
      }
      return m;
    };
    std::map<int64_t, int64_t> sum = d1;
    for (auto [v, n] : d2) sum[v] += n;
    SCOPED_TRACE(text(m1) + " + " + text(m2));
    EXPECT_EQ(m1, sparse(d1));
    EXPECT_EQ(m2, sparse(d2));
    EXPECT_EQ(madd(m1, m2), sparse(sum));
    // d1[v] inserts 0 for an index never drawn, matching get on an absent index.
    for (int64_t v = 0; v < 8; v++) EXPECT_EQ(get(m1, v), d1[v]);
  }
}

TEST(MarkingMaddChecked, RefusesASumBeyond64Bits) {
  // out starts non-empty to show that a successful call replaces it rather than merging into it.
  marking out{{9, 9}};
  // INT64_MAX + 1 and INT64_MIN - 1 both overflow, so the call returns false.
  EXPECT_FALSE(maddChecked({{1, INT64_MAX}}, {{1, 1}}, out));
  EXPECT_FALSE(maddChecked({{1, INT64_MIN}}, {{1, -1}}, out));
  // At index 1, INT64_MAX - 1 fits, and INT64_MIN at index 2 meets no other atom, so no sum is
  // taken there.
  EXPECT_TRUE(maddChecked({{1, INT64_MAX}}, {{1, -1}, {2, INT64_MIN}}, out));
  EXPECT_EQ(out, (marking{{1, INT64_MAX - 1}, {2, INT64_MIN}}));
}

}  // namespace
}  // namespace scg
