/*
 * Tests pin down how relation operations treat absence, ordering, repeats and covered sets. A
 * relation is either absent or a present list of sets, and most operations turn an absent input
 * into a present result. kAbsent and present build the inputs, and text labels table-driven cases
 * through SCOPED_TRACE.
 */
#include "relation/relation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "set/set.hpp"

namespace {

using relation::Relation;
using Sets = std::vector<set::Set>;

// The default-constructed relation is the absent one, which must differ from present({}).
const Relation kAbsent{};

Relation present(Sets sets) { return Relation{std::move(sets)}; }

// For example, present({{0,2},{1}}) renders as "[ { 0 2 } { 1 } ]" and kAbsent as "absent".
std::string text(const Relation& r) {
  if (!r.present()) return "absent";
  std::string t = "[";
  for (const set::Set& s : *r.sets) {
    t += " {";
    for (int64_t v : s) t += " " + std::to_string(v);
    t += " }";
  }
  return t + " ]";
}

TEST(Relation, AbsentAndPresentEmptyDiffer) {
  EXPECT_FALSE(kAbsent.present());
  EXPECT_TRUE(present({}).present());
  EXPECT_NE(kAbsent, present({}));
  // Both report size 0, so only present() and equality tell absence from emptiness.
  EXPECT_EQ(kAbsent.size(), 0);
  EXPECT_EQ(present({}).size(), 0);
}

TEST(RelationNew, GivesThePresentSingletons) {
  EXPECT_EQ(relation::New(3), present({{0}, {1}, {2}}));
  EXPECT_EQ(relation::New(0), present({}));
}

TEST(RelationClone, IsPresentEvenForAnAbsentRelation) {
  // Cloning does not keep absence: an absent relation clones to a present empty one.
  EXPECT_EQ(kAbsent.Clone(), present({}));
  EXPECT_EQ(present({}).Clone(), present({}));
  const Relation r = present({{0, 2}, {1}});
  Relation c = r.Clone();
  EXPECT_EQ(c, r);
  // Changing the clone's first set leaves the original unchanged, so the sets are copied.
  c.sets->front().push_back(9);
  EXPECT_EQ(r, present({{0, 2}, {1}}));
}

TEST(RelationInsert, KeepsTheSetsInOrderAndWithoutRepeats) {
  struct Case {
    Relation rel;
    set::Set s;
    Relation want;
  };
  const Relation base = present({{1}, {1, 3}, {4}});
  // Sets stay in lexicographic order and a set already present leaves the relation as it was. With
  // base {1},{1,3},{4}, inserting {1,2} lands between {1} and {1,3}.
  for (const Case& c : {
           Case{kAbsent, {2, 3}, present({{2, 3}})},
           Case{present({}), {2, 3}, present({{2, 3}})},
           Case{base, {0, 5}, present({{0, 5}, {1}, {1, 3}, {4}})},
           // A proper prefix sorts before the longer set.
           Case{base, {1, 2}, present({{1}, {1, 2}, {1, 3}, {4}})},
           Case{base, {1, 3, 5}, present({{1}, {1, 3}, {1, 3, 5}, {4}})},
           Case{base, {2}, present({{1}, {1, 3}, {2}, {4}})},
           Case{base, {4, 5}, present({{1}, {1, 3}, {4}, {4, 5}})},
           Case{base, {1, 3}, base},
           Case{base, {4}, base},
       }) {
    SCOPED_TRACE(text(c.rel) + " + " + text(present({c.s})));
    EXPECT_EQ(relation::insert(c.rel, c.s), c.want);
  }
}

TEST(RelationJoin, InsertsTheUnion) {
  // The union {2,4}∪{1,2} = {1,2,4} is inserted in order between {0} and {3}. In the second call
  // the union {1,2} is already there, so nothing changes.
  EXPECT_EQ(relation::Join(present({{0}, {3}}), {2, 4}, {1, 2}), present({{0}, {1, 2, 4}, {3}}));
  EXPECT_EQ(relation::Join(present({{1, 2}}), {2}, {1}), present({{1, 2}}));
  EXPECT_EQ(relation::Join(kAbsent, {5}, {}), present({{5}}));
}

TEST(RelationEnabled, KeepsTheIncludedSetsInTheirOrder) {
  // The order is kept as given, even when it is not increasing.
  const Relation r = present({{3, 4}, {0, 1}, {2}, {1, 5}, {0}});
  // A set is kept only if it is a subset of the argument: {3,4} fails on 3 and {1,5} on 5. The
  // result is present even when nothing matches.
  EXPECT_EQ(r.Enabled({0, 1, 2, 4}), present({{0, 1}, {2}, {0}}));
  EXPECT_EQ(r.Enabled({7}), present({}));
  EXPECT_EQ(r.Enabled({}), present({}));
}

TEST(RelationAddL, AddsAMaximalSetAndDropsTheSetsItCovers) {
  struct Case {
    Relation rel;
    set::Set s;
    Relation want;
  };
  for (const Case& c : {
           Case{present({{1}, {2}, {3, 4}}), {1, 2}, present({{1, 2}, {3, 4}})},
           // A set containing s stays: s is not tested for being covered.
           Case{present({{1, 2, 3}}), {2}, present({{1, 2, 3}, {2}})},
           Case{kAbsent, {1}, present({{1}})},
           Case{present({}), {1}, present({{1}})},
           // An equal set is dropped and s put back in its place.
           Case{present({{0}, {1, 2}, {3}}), {1, 2}, present({{0}, {1, 2}, {3}})},
           Case{present({{0}, {2}, {4}}), {5, 6}, present({{0}, {2}, {4}, {5, 6}})},
           Case{present({{3}, {4}}), {0, 1}, present({{0, 1}, {3}, {4}})},
           // Every covered set goes, wherever it sits.
           Case{present({{0}, {0, 2}, {1}, {2}, {3}}), {0, 2, 3}, present({{0, 2, 3}, {1}})},
           Case{present({{0}, {1}}), {0, 1}, present({{0, 1}})},
       }) {
    SCOPED_TRACE(text(c.rel) + " + " + text(present({c.s})));
    EXPECT_EQ(relation::AddL(c.rel, c.s), c.want);
  }
}

TEST(RelationAddX, JoinsTheGroupsOfTheTwoSidesPairwise) {
  struct Case {
    Relation rel;
    set::Set s1, s2;
    Relation want;
  };
  for (const Case& c : {
           // Each group touching s1 is joined with each group touching s2, and groups touching
           // neither are kept. The last case shows that a group touching only one side is dropped
           // when the other side is empty.
           Case{relation::New(5), {0, 1}, {2, 3}, present({{0, 2}, {0, 3}, {1, 2}, {1, 3}, {4}})},
           // Groups are joined whole; a group holding two elements of s1 is joined once.
           Case{present({{0, 4}, {1}, {2}, {3}}), {0, 1}, {2}, present({{0, 2, 4}, {1, 2}, {3}})},
           Case{present({{0, 1}, {2}, {3}}), {0, 1}, {2}, present({{0, 1, 2}, {3}})},
           // An element in two groups joins both.
           Case{present({{0}, {0, 1}, {2}}), {0}, {2}, present({{0, 1, 2}, {0, 2}})},
           Case{relation::New(3), {}, {}, present({{0}, {1}, {2}})},
           Case{relation::New(3), {0}, {}, present({{1}, {2}})},
       }) {
    SCOPED_TRACE(text(c.rel));
    EXPECT_EQ(relation::AddX(c.rel, c.s1, c.s2), c.want);
  }
  EXPECT_EQ(relation::AddX(present({}), {0}, {1}).size(), 0);
}

TEST(RelationMerge, ShiftsEachRelationByTheSumOfThePreviousShifts) {
  const Relation a = present({{0, 1}, {2}});
  const Relation b = present({{0}, {1, 2}});
  const Relation c = present({{1}});
  // Relation i is shifted by the sum of the shifts before it: a by 0, b by 3, c by 3+4=7. So c's
  // {1} becomes {8}, and the last shift, 5, is never used.
  EXPECT_EQ(relation::Merge({a, b, c}, {3, 4, 5}), present({{0, 1}, {2}, {3}, {4, 5}, {8}}));
  // Sets are appended as they come, not inserted in order.
  EXPECT_EQ(relation::Merge({present({{5}}), present({{0}})}, {1, 0}), present({{5}, {1}}));
  // An absent member adds no sets but its shift still counts, so {0} becomes {2}.
  EXPECT_EQ(relation::Merge({kAbsent, present({{0}})}, {2, 0}), present({{2}}));
  EXPECT_EQ(relation::Merge({a, kAbsent, c}, {3, 4, 5}), present({{0, 1}, {2}, {8}}));
  EXPECT_EQ(relation::Merge({kAbsent}, {0}), present({}));
  // Merging no relations gives absent, while merging one absent relation gives present empty.
  EXPECT_EQ(relation::Merge({}, {}), kAbsent);
}

TEST(RelationRshift, ShiftsEverySetAndKeepsAbsence) {
  // Every element gets the offset, the order inside a set is kept ({2,0} becomes {5,3}), and empty
  // sets survive.
  EXPECT_EQ(relation::rshift(present({{2, 0}, {}, {1}}), 3), present({{5, 3}, {}, {4}}));
  EXPECT_EQ(relation::rshift(present({}), 3), present({}));
  EXPECT_EQ(relation::rshift(kAbsent, 3), kAbsent);
}

TEST(RelationRelabel, RenumbersRemovesAndMergesImages) {
  struct Case {
    Relation rel;
    std::unordered_map<int64_t, int64_t> m;
    Relation want;
  };
  for (const Case& c : {
           // Mapping to -1 removes an element, and images are sorted within and across sets.
           Case{kAbsent, {}, kAbsent},
           Case{present({{0}, {1, 2}}), {{0, -1}, {1, -1}, {2, -1}}, present({})},
           Case{present({}), {}, present({})},
           // Images are sorted inside each set and the sets are put in order.
           Case{present({{0, 1}, {2}}), {{0, 5}, {1, 3}, {2, 0}}, present({{0}, {3, 5}})},
           // Coinciding images appear once; emptied sets vanish.
           Case{present({{0, 1}, {2}, {3}, {4}}),
                {{0, 2}, {1, -1}, {2, 2}, {3, 0}, {4, -1}},
                present({{0}, {2}})},
           Case{present({{0, 1}}), {{0, 4}, {1, 4}}, present({{4}})},
       }) {
    SCOPED_TRACE(text(c.rel));
    EXPECT_EQ(relation::Relabel(c.rel, c.m), c.want);
  }
}

TEST(RelationIterator, WalksTheSetsInOrder) {
  const Relation r = present({{1}, {0, 2}});
  relation::Iterator it = r.Range();
  // pos counts the sets already returned, ending at 2 after both.
  EXPECT_EQ(it.pos, 0);
  ASSERT_TRUE(it.HasNext());
  EXPECT_EQ(it.Next(), (set::Set{1}));
  ASSERT_TRUE(it.HasNext());
  EXPECT_EQ(it.Next(), (set::Set{0, 2}));
  EXPECT_FALSE(it.HasNext());
  EXPECT_EQ(it.pos, 2);

  const Relation empty = present({});
  EXPECT_FALSE(empty.Range().HasNext());
  EXPECT_FALSE(kAbsent.Range().HasNext());
}

}  // namespace
