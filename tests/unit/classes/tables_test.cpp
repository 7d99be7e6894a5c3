#include "classes/tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace scg {
namespace {

// Enough keys to grow the tables several times past their initial room.
constexpr int64_t manyKeys = 5000;

TEST(KeyTable, NumbersKeysInOrderOfFirstAppearanceAcrossGrowth) {
  keyTable t;
  EXPECT_EQ(t.intern(""), (std::pair<int64_t, bool>{0, true}));
  for (int64_t i = 1; i < manyKeys; i++) {
    EXPECT_EQ(t.intern(std::to_string(i * 7919)), (std::pair<int64_t, bool>{i, true}));
  }
  EXPECT_EQ(t.size(), manyKeys);
  EXPECT_EQ(t.intern(""), (std::pair<int64_t, bool>{0, false}));
  for (int64_t i = 1; i < manyKeys; i++) {
    ASSERT_EQ(t.intern(std::to_string(i * 7919)), (std::pair<int64_t, bool>{i, false}));
    ASSERT_EQ(t.key(i), std::to_string(i * 7919));
  }
  EXPECT_EQ(t.key(0), "");
}

TEST(KeyTable, KeysWithNulBytesAndPrefixesAreDistinct) {
  keyTable t;
  const std::vector<std::string> keys = {std::string("a\0b", 3), "a", std::string("a\0", 2), "ab"};
  for (size_t i = 0; i < keys.size(); i++) {
    EXPECT_EQ(t.intern(keys[i]).first, static_cast<int64_t>(i));
  }
  for (size_t i = 0; i < keys.size(); i++) EXPECT_EQ(t.key(static_cast<int64_t>(i)), keys[i]);
}

// The hash reads a key a word at a time and its last bytes in overlapping reads: every byte of
// a key of any length must reach it, or keys that differ there would always share their slots.
TEST(KeyTable, EveryByteOfAKeyChangesItsHash) {
  for (size_t length = 0; length <= 40; length++) {
    const std::string key(length, '\x03');
    const uint64_t h = keyTable::hash(key);
    for (size_t at = 0; at < length; at++) {
      std::string other = key;
      other[at] = '\x07';
      ASSERT_NE(keyTable::hash(other), h) << "length " << length << ", byte " << at;
    }
    // A key and its extension by a zero byte differ only by their length.
    ASSERT_NE(keyTable::hash(key + std::string(1, '\0')), h) << "length " << length;
  }
}

TEST(StateTable, PairsAreOrderedNotSymmetric) {
  stateTable t;
  EXPECT_EQ(t.intern({0, 1}), (std::pair<int64_t, bool>{0, true}));
  EXPECT_EQ(t.intern({1, 0}), (std::pair<int64_t, bool>{1, true}));
  for (int64_t i = 2; i < manyKeys; i++) EXPECT_EQ(t.intern({i, i % 3}).first, i);
  EXPECT_EQ(t.intern({0, 1}), (std::pair<int64_t, bool>{0, false}));
  EXPECT_EQ(t.intern({1, 0}), (std::pair<int64_t, bool>{1, false}));
  EXPECT_EQ(t.at(1), (state{1, 0}));
  EXPECT_EQ(t.size(), manyKeys);
}

// A slot packs both numbers beside the class number: states that differ only in the high bits
// of either number, up to 40 bits, are distinct and read back whole.
TEST(StateTable, NumbersUpTo40BitsAreKeptWhole) {
  const int64_t top = tableLimit - 1, bit24 = int64_t{1} << 24, bit39 = int64_t{1} << 39;
  const std::vector<state> states = {{0, 0},     {0, bit24},         {0, bit39}, {bit39, 0},
                                     {top, top}, {top, top - bit24}, {bit24, 1}, {1, bit24}};
  stateTable t;
  for (size_t i = 0; i < states.size(); i++) {
    EXPECT_EQ(t.intern(states[i]), (std::pair{static_cast<int64_t>(i), true})) << i;
  }
  for (size_t i = 0; i < states.size(); i++) {
    EXPECT_EQ(t.intern(states[i]), (std::pair{static_cast<int64_t>(i), false})) << i;
    EXPECT_EQ(t.at(static_cast<int64_t>(i)), states[i]);
  }
}

// Past half a million states the slot array takes the large-block allocation path.
TEST(StateTable, LargeTablesKeepEveryState) {
  stateTable t;
  constexpr int64_t n = 600000;
  for (int64_t i = 0; i < n; i++) ASSERT_EQ(t.intern({i % 977, i}).first, i);
  for (int64_t i = 0; i < n; i += 997) ASSERT_EQ(t.intern({i % 977, i}), (std::pair{i, false}));
  EXPECT_EQ(t.intern({1, 0}), (std::pair<int64_t, bool>{n, true}));
}

workTask task(marking m, std::vector<Coeff> a, std::vector<Coeff> b) {
  workTask w;
  w.marking = std::move(m);
  w.dbm.a = std::move(a);
  w.dbm.b = std::move(b);
  return w;
}

TEST(Reachables, FilesMarkingsAndDomainsEvenWhenTheClassIsKnown) {
  reachables r;
  const workTask c0 = task({{0, 1}}, {{CLE, 1}}, {{CLE, 3}});
  const workTask c1 = task({{0, 1}}, {{CLE, 0}}, {{CLT, 3}});  // same marking, new domain
  const workTask c2 = task({{1, 2}}, {{CLE, 1}}, {{CLE, 3}});  // new marking, known domain
  EXPECT_EQ(r.addState(c0), (std::pair<int64_t, bool>{0, false}));
  EXPECT_EQ(r.addState(c1), (std::pair<int64_t, bool>{1, false}));
  EXPECT_EQ(r.addState(c2), (std::pair<int64_t, bool>{2, false}));
  EXPECT_EQ(r.addState(c1), (std::pair<int64_t, bool>{1, true}));
  EXPECT_EQ(r.markings.size(), 2);
  EXPECT_EQ(r.dbms.size(), 2);
  EXPECT_EQ(r.states.at(2), (state{1, 0}));
}

// Filing a batch numbers classes, markings and domains exactly as filing them one by one,
// including a class met twice in the same batch and classes known from before it.
TEST(Reachables, ABatchIsFiledAsItsClassesOneByOne) {
  const std::vector<workTask> classes = {
      task({{0, 1}}, {{CLE, 1}}, {{CLE, 3}}), task({{0, 1}}, {{CLE, 0}}, {{CLT, 3}}),
      task({{1, 2}}, {{CLE, 1}}, {{CLE, 3}}), task({{0, 1}}, {{CLE, 0}}, {{CLT, 3}}),
      task({{2, 5}}, {{CLT, 2}}, {{CLE, 9}}), task({{1, 2}}, {{CLE, 1}}, {{CLE, 3}})};
  reachables single;
  std::vector<std::pair<int64_t, bool>> expected;
  for (const workTask& w : classes) expected.push_back(single.addState(w));
  reachables batched;
  (void)batched.addState(classes[0]);  // known before the batch
  classBatch b;
  for (size_t i = 1; i < classes.size(); i++) b.add(classes[i]);
  batched.addStates(b);
  ASSERT_EQ(b.size(), classes.size() - 1);
  for (size_t i = 1; i < classes.size(); i++) {
    EXPECT_EQ(std::pair(b.id(i - 1), b.known(i - 1)), expected[i]) << "item " << i;
  }
  EXPECT_EQ(batched.markings.size(), single.markings.size());
  EXPECT_EQ(batched.dbms.size(), single.dbms.size());
  for (int64_t c = 0; c < single.states.size(); c++) {
    EXPECT_EQ(batched.states.at(c), single.states.at(c));
  }
}

// Enough classes to grow all three indexes several times, filed in batches through the
// fetch-ahead path, every one met twice: numbers follow first appearance and survive refiling.
TEST(Reachables, BatchesKeepTheirNumbersAcrossGrowth) {
  reachables r;
  std::map<std::pair<int64_t, int64_t>, int64_t> seen;
  classBatch b;
  for (int64_t round = 0; round < 2; round++) {
    for (int64_t start = 0; start < manyKeys; start += 7) {
      b.clear();
      for (int64_t i = start; i < std::min(start + 7, manyKeys); i++) {
        r.addToBatch(b, task({{0, i % 1500}}, {{CLE, i % 2000}}, {{CLE, 2000}}));
      }
      r.addStates(b);
      for (size_t k = 0; k < b.size(); k++) {
        const int64_t i = start + static_cast<int64_t>(k);
        auto [it, fresh] = seen.emplace(std::pair(i % 1500, i % 2000), seen.size());
        ASSERT_EQ(std::pair(b.id(k), b.known(k)), std::pair(it->second, !fresh)) << i;
      }
    }
  }
  EXPECT_EQ(r.states.size(), static_cast<int64_t>(seen.size()));
  EXPECT_EQ(r.markings.size(), 1500);
  EXPECT_EQ(r.dbms.size(), 2000);
}

// Classes whose transitions are all free are filed by their marking alone, beside the class
// index; the others go through it. Mixed in batches across growth, with the same markings
// under both kinds of domain, under two widths of free domain, and under a dense domain whose
// rows are all free-shaped (the same domain as the sparse one of that width), every class is
// numbered as its two keys are first met, found again, and its marking and domain read back.
TEST(Reachables, ClassesOfFreeTransitionsAreFiledByTheirMarking) {
  auto freeDomain = [](int64_t width) {
    dbm d;
    d.width = width;
    return d;
  };
  auto freeShaped = [](int64_t n) {
    dbm d;
    d.a.assign(static_cast<size_t>(n), czero());
    d.b.assign(static_cast<size_t>(n), cinf());
    d.g.assign(static_cast<size_t>(n * (n - 1)), cinf());
    return d;
  };
  auto packed = [](const dbm& d) {
    std::string k;
    packDBMKey(k, d);
    return k;
  };
  ASSERT_EQ(packed(freeShaped(3)), packed(freeDomain(3)));
  std::vector<workTask> classes;
  for (int64_t i = 0; i < manyKeys; i++) {
    workTask w;
    w.marking = {{0, 1 + i % 801}};  // each marking met with every kind of domain
    switch (i % 5) {
      case 0:
      case 1:
        w.dbm = freeDomain(2);
        break;
      case 2:
        w.dbm = freeShaped(2);
        break;
      case 3:
        w.dbm = freeDomain(3);
        break;  // the marking's second free width
      default:
        w = task(w.marking, {{CLE, i % 7}}, {{CLE, 9}});
        break;
    }
    classes.push_back(w);
  }
  reachables r;
  std::map<std::pair<std::string, std::string>, int64_t> seen;
  std::map<std::string, int64_t> markings, domains;
  classBatch b;
  for (int64_t round = 0; round < 2; round++) {
    for (size_t start = 0; start < classes.size(); start += 11) {
      b.clear();
      const size_t end = std::min(start + 11, classes.size());
      for (size_t i = start; i < end; i++) r.addToBatch(b, classes[i]);
      r.addStates(b);
      for (size_t i = start; i < end; i++) {
        std::string mk;
        packMarkingKey(mk, classes[i].marking);
        const std::string dk = packed(classes[i].dbm);
        markings.emplace(mk, markings.size());
        domains.emplace(dk, domains.size());
        auto [it, fresh] = seen.emplace(std::pair(mk, dk), seen.size());
        ASSERT_EQ(std::pair(b.id(i - start), b.known(i - start)), std::pair(it->second, !fresh))
            << "round " << round << ", class " << i;
        const state s = r.states.at(it->second);
        ASSERT_EQ(r.markings.key(s.marking), mk) << i;
        ASSERT_EQ(r.dbms.key(s.dbm), dk) << i;
      }
    }
  }
  EXPECT_EQ(r.states.size(), static_cast<int64_t>(seen.size()));
  EXPECT_EQ(r.markings.size(), static_cast<int64_t>(markings.size()));
  EXPECT_EQ(r.dbms.size(), static_cast<int64_t>(domains.size()));
}

// A class added by its marking key alone, in a system where the marking determines the width,
// is numbered as the whole class filed one by one, across growth and batches that also hold
// whole classes of the same markings; its width is asked once, when its marking is new. Some
// keys are written in place, past those of whole classes and of keys added by copy.
TEST(Reachables, ClassesAddedByTheirMarkingAskTheirWidthOnce) {
  auto whole = [](int64_t i) {
    workTask w;
    w.marking = {{0, 1 + i % 1201}, {3, 2}};
    w.dbm.width = (i % 1201) % 5;  // the marking's width
    return w;
  };
  reachables single;
  std::vector<std::pair<int64_t, bool>> expected;
  for (int64_t i = 0; i < manyKeys; i++) expected.push_back(single.addState(whole(i)));
  reachables r;
  classBatch b;
  std::vector<int64_t> asked;
  for (int64_t start = 0; start < manyKeys; start += 13) {
    b.clear();
    const int64_t end = std::min(start + 13, manyKeys);
    for (int64_t i = start; i < end; i++) {
      const workTask w = whole(i);
      if (i % 7 == 0) {
        r.addToBatch(b, w);
        continue;
      }
      std::string key;
      packMarkingKey(key, w.marking);
      if (i % 3 == 0) {
        // A longer buffer than the key, with bytes past it that the next key overwrites.
        std::string& buf = b.keyBuffer();
        buf.resize(std::max(buf.size(), b.bytes() + key.size() + 5), 'x');
        key.copy(buf.data() + b.bytes(), key.size());
        r.addFreeToBatch(b, key.size(), markingKeyHash(key));
        continue;
      }
      r.addFreeToBatch(b, key, markingKeyHash(key));
    }
    r.addStates(b, [&](size_t i) {
      asked.push_back(start + static_cast<int64_t>(i));
      return whole(start + static_cast<int64_t>(i)).dbm.width;
    });
    for (int64_t i = start; i < end; i++) {
      const size_t k = static_cast<size_t>(i - start);
      ASSERT_EQ(std::pair(b.id(k), b.known(k)), expected[static_cast<size_t>(i)]) << i;
    }
  }
  // Asked for the new markings added by their key, and for no other.
  std::vector<int64_t> firsts;
  for (int64_t i = 0; i < 1201; i++) {
    if (i % 7 != 0) firsts.push_back(i);
  }
  EXPECT_EQ(asked, firsts);
  EXPECT_EQ(r.markings.size(), single.markings.size());
  EXPECT_EQ(r.dbms.size(), single.dbms.size());
  for (int64_t c = 0; c < single.states.size(); c++) {
    ASSERT_EQ(r.states.at(c), single.states.at(c)) << c;
  }
}

// A key past the length an index slot can hold is found through the stored key bounds.
TEST(KeyTable, KeysLongerThanASlotRecordsAreComparedInFull) {
  keyTable t;
  std::string longKey(size_t{1} << 24, 'x');
  std::string other = longKey;
  other.back() = 'y';
  EXPECT_EQ(t.intern("a"), (std::pair<int64_t, bool>{0, true}));
  EXPECT_EQ(t.intern(longKey), (std::pair<int64_t, bool>{1, true}));
  EXPECT_EQ(t.intern(other), (std::pair<int64_t, bool>{2, true}));
  EXPECT_EQ(t.intern(longKey), (std::pair<int64_t, bool>{1, false}));
  EXPECT_EQ(t.intern(other), (std::pair<int64_t, bool>{2, false}));
  EXPECT_EQ(t.key(2), other);
  EXPECT_EQ(t.intern("a"), (std::pair<int64_t, bool>{0, false}));
}

// Keys filed under one hash share their tags and their probe chain: only their bytes tell them
// apart, whether they are short enough to be held in their slots or not, in slots of both
// widths and across growth.
TEST(KeyTable, KeysOfOneHashAreToldApartByTheirBytes) {
  std::vector<std::string> keys;
  for (size_t length = 0; length <= 32; length++) {
    keys.push_back(std::string(length, 'k'));
    keys.push_back(std::string(length, '\0'));
    if (length > 0) {
      // Keys that differ in their last byte only, or in one byte of the middle.
      keys.push_back(std::string(length - 1, 'k') + '\xff');
      std::string middle(length, 'k');
      middle[length / 2] = 'm';
      keys.push_back(middle);
    }
  }
  for (int i = 0; i < 300; i++) keys.push_back(std::to_string(i * 7919));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  constexpr uint64_t oneHash = 0xABCDEF0123456789ULL;
  for (size_t words : {2, 4}) {
    keyTable t(words);
    for (size_t i = 0; i < keys.size(); i++) {
      ASSERT_EQ(t.intern(keys[i], oneHash),
                (std::pair<int64_t, bool>{static_cast<int64_t>(i), true}))
          << words << " words, key " << i;
    }
    for (size_t i = 0; i < keys.size(); i++) {
      ASSERT_EQ(t.intern(keys[i], oneHash),
                (std::pair<int64_t, bool>{static_cast<int64_t>(i), false}))
          << words << " words, key " << i;
      ASSERT_EQ(t.key(static_cast<int64_t>(i)), keys[i]);
    }
  }
}

std::vector<int64_t> successors(const arclist& g, int64_t c) {
  auto [first, last] = g[c];
  return std::vector<int64_t>(first, last);
}

TEST(Arclist, ListsFilledOutOfOrderKeepTheirItemsAndCountEdges) {
  arclist g;
  g.insert(2, {0, 0, 1});
  g.insert(0, {2});
  g.insert(12000, {5});  // past the initial room
  EXPECT_EQ(successors(g, 2), (std::vector<int64_t>{0, 0, 1}));
  EXPECT_EQ(successors(g, 0), (std::vector<int64_t>{2}));
  EXPECT_TRUE(successors(g, 1).empty());
  EXPECT_TRUE(successors(g, 99999).empty());
  EXPECT_EQ(successors(g, 12000), (std::vector<int64_t>{5}));
  EXPECT_EQ(g.edges(), 5);
  g.insert(2, {1});  // a replaced list no longer counts its old items
  EXPECT_EQ(successors(g, 2), (std::vector<int64_t>{1}));
  EXPECT_EQ(g.edges(), 3);
}

// Successor numbers take 40 bits and list lengths a variable number of bytes: numbers past 32
// bits and lists longer than one and two length bytes hold must read back unchanged.
TEST(Arclist, LargeNumbersAndLongListsReadBack) {
  arclist g;
  const std::vector<int64_t> large = {0, 255, 256, (int64_t{1} << 32) + 7, tableLimit - 1};
  std::vector<int64_t> longList(20000);
  for (size_t i = 0; i < longList.size(); i++) longList[i] = static_cast<int64_t>(i * 131 % 9973);
  const std::vector<int64_t> shortList(200, 3);
  g.insert(0, large);
  g.insert(1, longList);
  g.insert(2, shortList);
  EXPECT_EQ(successors(g, 0), large);
  EXPECT_EQ(successors(g, 1), longList);
  EXPECT_EQ(successors(g, 2), shortList);
  EXPECT_EQ(g.edges(), static_cast<int64_t>(large.size() + longList.size() + shortList.size()));
}

TEST(Tables, StatisticsLine) {
  tables t;
  EXPECT_EQ(t.fprintStatistics(), "0 classe(s), 0 marking(s), 0 domain(s), 0 transition(s)\n");
  (void)t.addState(task({{0, 1}}, {}, {}));
  t.graph.insert(0, {0, 0});
  EXPECT_EQ(t.fprintStatistics(), "1 classe(s), 1 marking(s), 1 domain(s), 2 transition(s)\n");
}

}  // namespace
}  // namespace scg
