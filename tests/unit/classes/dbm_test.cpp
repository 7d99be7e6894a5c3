#include "classes/dbm.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "net/fixture.hpp"
#include "net/net.hpp"

namespace scg {
namespace {

using fixture::kMax;
using fixture::kMin;
using fixture::le;
using fixture::lt;
using fixture::W;

std::string text(const std::vector<Coeff>& cs) {
  std::string s;
  for (const Coeff& c : cs) s += c.String() + " ";
  return s;
}

std::string text(const dbm& d) { return "a: " + text(d.a) + "b: " + text(d.b) + "g: " + text(d.g); }

// 0 <= θ0 unbounded, 1 <= θ1 <= 3, differences implied by the bounds.
dbm unboundedAndFixed() { return {{le(0), le(1)}, {W, le(3)}, {W, le(3)}}; }

TEST(DBM, GammaIsRowMajorWithoutDiagonal) {
  dbm d2{{le(0), le(0)}, {W, W}, {W, W}};
  EXPECT_EQ(d2.gamma(0, 1), 0);
  EXPECT_EQ(d2.gamma(1, 0), 1);

  dbm d3{{le(0), le(0), le(0)}, {W, W, W}, std::vector<Coeff>(6, W)};
  const std::pair<int64_t, int64_t> order[] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
  for (int64_t k = 0; k < 6; k++) {
    auto [i, j] = order[k];
    EXPECT_EQ(d3.gamma(i, j), k) << i << "," << j;
    d3.at(i, j) = le(10 * i + j);
  }
  EXPECT_EQ(d3.g, (std::vector<Coeff>{le(1), le(2), le(10), le(12), le(20), le(21)}));
}

TEST(DBM, FWClosure) {
  struct Case {
    std::string name;
    dbm in, out;
  };
  // Larger domains first: the closure reuses its scratch matrix across calls.
  const Case cases[] = {
      // θ0 <= θ1 <= θ2 <= 3 propagates the upper bound of θ2 back along the chain.
      {"chain",
       {{le(0), le(0), le(0)}, {W, W, le(3)}, {le(0), W, W, le(0), W, W}},
       {{le(0), le(0), le(0)}, {le(3), le(3), le(3)}, {le(0), le(0), le(3), le(0), le(3), le(3)}}},
      // θ0 < θ1 <= θ0 + 2: θ1 gains a strict lower bound 1 and the upper bound 5.
      {"strict difference",
       {{le(1), le(0)}, {le(3), le(10)}, {lt(0), le(2)}},
       {{le(1), lt(1)}, {le(3), le(5)}, {lt(0), le(2)}}},
      // Nothing may be derived through the missing upper bound of θ0.
      {"unbounded transition",
       {{le(2), le(1)}, {W, le(4)}, {W, le(2)}},
       {{le(2), le(1)}, {W, le(4)}, {W, le(2)}}},
      {"already closed", unboundedAndFixed(), unboundedAndFixed()},
      {"one transition", {{lt(2)}, {lt(5)}, {}}, {{lt(2)}, {lt(5)}, {}}},
      {"no transition", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dbm d = c.in;
    d.FW();
    EXPECT_EQ(d, c.out) << text(d);
  }
}

// In the order of a difference-bound matrix a path through strict bounds stays strict where
// the default keeps the direct non-strict bound; a domain is empty when its closure has a cycle
// below (<=,0), whether the cycle is given (1 < θ <= 1) or found by the closure.
TEST(DBM, ExactClosureAndEmptiness) {
  // θ0 - θ1 < 0 and θ1 <= 2 give θ0 < 2, tighter than the θ0 <= 2 given.
  dbm d{{le(0), le(0)}, {le(2), le(2)}, {lt(0), le(2)}};
  dbm byDefault = d;
  byDefault.FW();
  EXPECT_EQ(byDefault.b[0], le(2)) << text(byDefault);
  d.FW<true>();
  EXPECT_EQ(d.b[0], lt(2)) << text(d);

  struct Case {
    std::string name;
    dbm d;
    bool empty;
  };
  const Case cases[] = {
      {"1 < θ <= 1", {{lt(1)}, {le(1)}, {}}, true},
      {"1 <= θ <= 1", {{le(1)}, {le(1)}, {}}, false},
      {"θ0 < θ1 < θ0", {{le(0), le(0)}, {W, W}, {lt(0), lt(0)}}, true},
      {"θ0 <= θ1 <= θ0", {{le(0), le(0)}, {W, W}, {le(0), le(0)}}, false},
      // θ0 >= 2, θ0 - θ1 < 0 and θ1 <= 2: a cycle of three through the reference point.
      {"closure finds it", {{le(2), le(0)}, {W, le(2)}, {lt(0), W}}, true},
      {"or not", {{le(2), le(0)}, {W, le(2)}, {W, lt(0)}}, false},
      {"free transitions keep nothing empty", {{lt(1)}, {le(2)}, {}, 3, {1}, {le(2)}}, false},
      {"no transition", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(emptyDomain(c.d), c.empty);
  }
}

TEST(DBMKey, Texts) {
  struct Case {
    std::string name;
    dbm d;
    std::string key;
  };
  const Case cases[] = {
      {"no transition", {}, ""},
      {"one transition", {{le(2)}, {lt(5)}, {}}, " = 2 < 5"},
      {"implied differences", unboundedAndFixed(), " = 0 w = 1 = 3 _ _"},
      {"strict differences",
       {{le(1), lt(1)}, {le(3), le(5)}, {lt(0), le(2)}},
       " = 1 = 3 < 1 = 5 < 0 = 2"},
      {"negative values",
       {{le(-3), le(0)}, {le(-1), lt(2)}, {le(-3), lt(5)}},
       " = -3 = -1 = 0 < 2 = -3 _"},
      // A void interval gives an infinite lower bound, subtracted as 0 in the implied difference.
      {"void lower bound", {{W, le(1)}, {W, le(4)}, {W, le(4)}}, " w w = 1 = 4 _ _"},
      {"infinite difference under a finite bound",
       {{le(0), le(0)}, {le(1), le(1)}, {W, le(1)}},
       " = 0 = 1 = 0 = 1 w _"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(getDBMKey(c.d), c.key);
    std::string buf = "m1";
    appendDBMKey(buf, c.d);
    EXPECT_EQ(buf, "m1" + c.key);
    EXPECT_EQ(reverseDBMKey(c.key, c.d.size()), c.d);
  }
}

TEST(DBMKey, ReadCoeff) {
  struct Case {
    std::string_view in;
    Coeff c;
    bool ok;
    std::string_view rest;
  };
  for (const Case& c : {
           Case{" < 5 = 3", lt(5), true, " = 3"},
           Case{" = -3 _", le(-3), true, " _"},
           Case{"=7", le(7), true, ""},
           Case{"  <   +7", lt(7), true, ""},
           Case{" w = 1", W, true, " = 1"},
           Case{" _ = 1", W, false, " = 1"},
           Case{" x", W, false, ""},
           Case{"", W, false, ""},
           Case{"   ", W, false, ""},
           Case{" = 9223372036854775807", le(kMax), true, ""},
           Case{" < -9223372036854775808", lt(kMin), true, ""},
           Case{" = 99999999999999999999 w", le(kMax), true, " w"},
       }) {
    SCOPED_TRACE(c.in);
    std::string_view r = c.in;
    auto [coeff, ok] = readDBMKeyCoeff(r);
    EXPECT_EQ(coeff, c.c);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(r, c.rest);
  }
}

Coeff randomCoeff(std::mt19937& gen) {
  const Ckind kinds[] = {CINF, CLT, CLE};
  const int64_t extremes[] = {kMin, kMin + 1, -1, 0, 1, kMax - 1, kMax};
  Ckind kind = kinds[std::uniform_int_distribution<int>(0, 2)(gen)];
  if (kind == CINF) return W;
  if (std::uniform_int_distribution<int>(0, 9)(gen) == 0) {
    return {kind, extremes[std::uniform_int_distribution<int>(0, 6)(gen)]};
  }
  return {kind, std::uniform_int_distribution<int64_t>(-20, 20)(gen)};
}

// Domains of 0 to 5 transitions with arbitrary bounds; about half of the differences are the
// implied ones, which the key abbreviates.
dbm randomDBM(std::mt19937& gen) {
  const int64_t n = std::uniform_int_distribution<int64_t>(0, 5)(gen);
  dbm d;
  for (int64_t k = 0; k < n; k++) {
    d.a.push_back(randomCoeff(gen));
    d.b.push_back(randomCoeff(gen));
  }
  for (int64_t i = 0; i < n; i++) {
    for (int64_t j = 0; j < n; j++) {
      if (i == j) continue;
      const bool implied = std::bernoulli_distribution(0.5)(gen);
      d.g.push_back(implied ? csub(d.b[static_cast<size_t>(i)], d.a[static_cast<size_t>(j)])
                            : randomCoeff(gen));
    }
  }
  return d;
}

TEST(DBMKey, RoundTripLaw) {
  std::mt19937 gen{1};
  for (int iter = 0; iter < 500; iter++) {
    const dbm d = randomDBM(gen);
    const std::string key = getDBMKey(d);
    SCOPED_TRACE(key);
    const dbm back = reverseDBMKey(key, d.size());
    EXPECT_EQ(back, d) << text(back);
    EXPECT_EQ(getDBMKey(back), key);
  }
}

// Places at gaps of 0 to 40, some of 60 to 200 (across the bound of a one-byte gap) and a few
// far larger; counts of 1 (an atom of one byte) half the time, else anything, extremes included.
marking randomMarking(std::mt19937& gen) {
  auto uniform = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  const int64_t atoms = uniform(0, 10);
  marking m;
  int64_t place = uniform(0, 3);
  for (int64_t k = 0; k < atoms; k++) {
    int64_t mult = uniform(0, 1) == 0 ? 1 : uniform(-5, 1000);
    if (mult == 0) mult = kMin;
    if (mult == 1000) mult = kMax;
    m.push_back({place, mult});
    const int64_t kind = uniform(0, 9);
    place += 1 + (kind < 7 ? uniform(0, 40) : kind < 9 ? uniform(60, 200) : uniform(0, 1 << 20));
  }
  return m;
}

TEST(MarkingKey, RoundTripLaw) {
  std::mt19937 gen{1};
  for (int iter = 0; iter < 500; iter++) {
    const marking m = randomMarking(gen);
    const std::string key = getMarkingKey(m);
    SCOPED_TRACE(key);
    const marking back = reverseMarkingKey(key);
    EXPECT_EQ(back, m);
    EXPECT_EQ(getMarkingKey(back), key);
  }
}

// What a packed marking key costs the tables: a byte per place holding one token at a gap below
// 128, however large its number, and two for a few tokens; a gap past that takes a varint more.
TEST(MarkingKey, PackedSizes) {
  auto spread = [](int64_t atoms, int64_t step, int64_t mult) {
    marking m;
    for (int64_t k = 0; k < atoms; k++) m.push_back({1 + k * step, mult});
    return m;
  };
  struct Case {
    std::string name;
    marking m;
    size_t bytes;
  };
  for (const Case& c : {Case{"every other place of 2000, one token", spread(1000, 2, 1), 1000},
                        Case{"every other place, three tokens", spread(1000, 2, 3), 2000},
                        Case{"gaps of 127", spread(10, 128, 1), 10},
                        Case{"gaps of 128 after the first", spread(10, 129, 1), 1 + 9 * 3}}) {
    SCOPED_TRACE(c.name);
    std::string packed;
    packMarkingKey(packed, c.m);
    EXPECT_EQ(packed.size(), c.bytes);
    EXPECT_EQ(unpackMarkingKey(packed), c.m);
  }
}

// The tables file packed keys: they must read back exactly and separate exactly the domains
// and markings that the text keys separate.
TEST(PackedKeys, RoundTripAndSameEqualityAsTextKeys) {
  std::mt19937 gen{1};
  std::vector<std::pair<dbm, std::string>> domains;
  std::vector<std::pair<marking, std::string>> markings;
  for (int iter = 0; iter < 300; iter++) {
    const dbm d = randomDBM(gen);
    std::string packed;
    packDBMKey(packed, d);
    EXPECT_EQ(unpackDBMKey(packed, d.size()), d) << getDBMKey(d);
    domains.emplace_back(d, packed);
    const marking m = randomMarking(gen);
    std::string mpacked;
    packMarkingKey(mpacked, m);
    EXPECT_EQ(unpackMarkingKey(mpacked), m) << getMarkingKey(m);
    markings.emplace_back(m, mpacked);
  }
  // Pairs of one size, and a domain against its copy with one difference made explicit.
  for (size_t i = 0; i < domains.size(); i++) {
    for (size_t j = i; j < domains.size(); j++) {
      const auto& [d1, p1] = domains[i];
      const auto& [d2, p2] = domains[j];
      if (d1.size() != d2.size()) continue;
      EXPECT_EQ(getDBMKey(d1) == getDBMKey(d2), p1 == p2);
    }
  }
  for (size_t i = 0; i < markings.size(); i++) {
    for (size_t j = i; j < markings.size(); j++) {
      EXPECT_EQ(getMarkingKey(markings[i].first) == getMarkingKey(markings[j].first),
                markings[i].second == markings[j].second);
    }
  }
}

// A successor's key is spliced from its parent's and its hash follows from the parent's sum:
// both must be those of the marking computed and packed whole, overflow and emptied places
// included, with the packed parent and the buffer reused from long keys to shorter ones.
TEST(PackedMarking, SuccessorKeyAndHashLaw) {
  std::mt19937 gen{1};
  packedMarking p;
  std::string buf;
  for (int iter = 0; iter < 2000; iter++) {
    const marking m = randomMarking(gen);
    std::map<int64_t, int64_t> steps;
    for (const atom& a : randomMarking(gen)) steps[a.value] = a.mult;
    // Some steps empty places of m, or take from them all their tokens but one.
    for (const atom& a : m) {
      const int64_t pick = std::uniform_int_distribution<int64_t>(0, 3)(gen);
      if (pick == 0 && a.mult != kMin) steps[a.value] = -a.mult;
      if (pick == 1 && a.mult > 1) steps[a.value] = 1 - a.mult;
    }
    marking change;
    for (const auto& [place, k] : steps) change.push_back({place, k});
    SCOPED_TRACE(getMarkingKey(m) + "+ " + getMarkingKey(change));
    // Taken from its key, the parent is packed alike, and its marking comes back.
    std::string whole;
    packMarkingKey(whole, m);
    marking unpacked{{7, 7}};
    p.unpack(whole, unpacked);
    EXPECT_EQ(unpacked, m);
    const std::vector<size_t> starts = p.starts;
    const uint64_t sum = p.sum;
    p.pack(m);
    EXPECT_EQ(p.key(), whole);
    EXPECT_EQ(p.starts, starts);
    EXPECT_EQ(p.sum, sum);
    EXPECT_EQ(markingSumHash(p.sum), markingKeyHash(whole));
    marking next;
    const bool fits = maddChecked(m, change, next);
    // Written past the key before, which stays.
    const std::string before = buf.substr(0, 3);
    size_t length = 0;
    ASSERT_EQ(p.successor(m, change, buf, before.size(), length), fits);
    if (!fits) continue;
    EXPECT_EQ(buf.substr(0, before.size()), before);
    const std::string_view key = std::string_view(buf).substr(before.size(), length);
    std::string expected;
    packMarkingKey(expected, next);
    EXPECT_EQ(key, expected);
    EXPECT_EQ(markingSumHash(p.sum + markingSum(change)), markingHash(next));
    EXPECT_EQ(markingKeyHash(key), markingHash(next));
  }
}

TEST(MarkingKey, Texts) {
  struct Case {
    marking m;
    std::string key;
  };
  for (const Case& c :
       {Case{{{0, 1}, {3, 2}}, "0*1 3*2 "}, Case{{}, ""}, Case{{{2, -1}, {12, 0}}, "2*-1 12*0 "}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(getMarkingKey(c.m), c.key);
    std::string buf = "x";
    appendMarkingKey(buf, c.m);
    EXPECT_EQ(buf, "x" + c.key);
  }
}

TEST(MarkingKey, ReadsFieldsBetweenBlankRuns) {
  struct Case {
    std::string key;
    marking m;
  };
  for (const Case& c : {
           Case{"  0*1   3*2", {{0, 1}, {3, 2}}},
           Case{"", {}},
           Case{"   ", {}},
           Case{"7*-4 ", {{7, -4}}},
           // Fields not of the form place*mult are left out.
           Case{"0*1 junk 2** 3*2 ", {{0, 1}, {3, 2}}},
       }) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(reverseMarkingKey(c.key), c.m);
  }
}

net namedNet() {
  net n;
  n.places = {"p0", "p1", "p2", "p3"};
  n.trans = {"t0", "t1", "t2", "t3"};
  return n;
}

TEST(NetText, Marking) {
  const net n = namedNet();
  struct Case {
    marking m;
    std::string text;
  };
  for (const Case& c :
       {Case{{{0, 1}, {3, 2}}, "p0 p3*2 "}, Case{{}, ""}, Case{{{1, 0}, {2, -1}}, "p1*0 p2*-1 "}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(n.printMarkingKey(c.m), c.text);
  }
}

TEST(NetText, Domain) {
  const net n = namedNet();
  struct Case {
    std::string name;
    workTask w;
    std::string text;
  };
  const Case cases[] = {
      {"no transition", {}, ""},
      {"unbounded transition", {0, {}, {{le(0)}, {W}, {}}, {2}}, "   0 <= t2 <  w\n"},
      {"void interval", {0, {}, {{W}, {W}, {}}, {2}}, "   0 <  t2 <  w\n"},
      {"implied differences are left out",
       {0, {}, unboundedAndFixed(), {1, 3}},
       "   0 <= t1 <  w\n"
       "   1 <= t3 <= 3\n"},
      {"non-implied differences",
       {0, {}, {{le(1), lt(1)}, {le(3), le(5)}, {lt(0), le(2)}}, {0, 3}},
       "   1 <= t0 <= 3\n"
       "   1 <  t3 <= 5\n"
       "   t0 - t3 <  0\n"
       "   t3 - t0 <= 2\n"},
      {"negative bounds, infinite differences never printed",
       {0,
        {},
        {{le(-2), lt(0), le(0)}, {lt(-1), le(4), W}, {le(-3), W, W, W, lt(1), W}},
        {0, 1, 2}},
       "   -2 <= t0 <  -1\n"
       "   0 <  t1 <= 4\n"
       "   0 <= t2 <  w\n"
       "   t0 - t1 <= -3\n"
       "   t2 - t0 <  1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(n.printDBM(c.w), c.text);
  }
}

TEST(NetText, WorkTask) {
  net one;
  one.places = {"p0"};
  one.trans = {"t"};
  const workTask w0{0, {{0, 1}}, {{le(1)}, {le(1)}, {}}, {0}};
  EXPECT_EQ(one.printWorkTask(w0),
            "class 0\n"
            "  marking: p0 \n"
            "  domain:\n"
            "   1 <= t <= 1\n");

  const net n = namedNet();
  const workTask w7{7, {{1, 2}, {3, 1}}, {{le(1), lt(1)}, {le(3), le(5)}, {lt(0), le(2)}}, {0, 3}};
  EXPECT_EQ(n.printWorkTask(w7),
            "class 7\n"
            "  marking: p1*2 p3 \n"
            "  domain:\n"
            "   1 <= t0 <= 3\n"
            "   1 <  t3 <= 5\n"
            "   t0 - t3 <  0\n"
            "   t3 - t0 <= 2\n");
  EXPECT_EQ(n.printWorkTask({3, {}, {}, {}}), "class 3\n  marking: \n  domain:\n");
}

}  // namespace
}  // namespace scg
