#include "classes/pump.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/dbm.hpp"
#include "classes/scg.hpp"

namespace scg {
namespace {

SCG graphOf(const std::string& text, bool isstrong) {
  std::istringstream in(text);
  return NewSCG(in, isstrong);
}

std::string dbmKey(const dbm& d) {
  std::string k;
  packDBMKey(k, d);
  return k;
}

// Nets whose exploration stops on a pumping loop: the places that grow, the path to the class
// that pumps and where on it the loop starts, in the linear and, where given, strong semantics,
// also when the graph is generated for its statistics alone (the watch keeps its lists).
TEST(PumpingRun, FoundOnTheSearchPath) {
  struct Expected {
    std::vector<int64_t> classes;
    size_t from;
  };
  struct Case {
    const char* text;
    const char* growth;
    Expected linear;
    std::optional<Expected> strong;
  };
  for (const Case& c : {
           Case{"pl p (1)\ntr t [1,1] p -> p p\n", "p ", {{0, 1}, 0}, Expected{{0, 1}, 0}},
           // Untimed: every class has the same domain.
           Case{"pl p (1)\ntr t p -> p q\n", "q ", {{0, 1}, 0}, Expected{{0, 1}, 0}},
           // The loop starts after a prefix and grows places no transition reads. The strong
           // classes of b's firing dates only come back to a domain after a few turns.
           Case{
               "pl start (1)\ntr go [2,2] start -> p\ntr a [1,1] p -> q\ntr b [0,1] q -> p r s*2\n",
               "r s*2 ",
               {{0, 1, 2, 3}, 1},
               std::nullopt},
       }) {
    for (auto [strong, lists] : {std::pair{false, true}, {true, true}, {false, false}}) {
      SCOPED_TRACE(std::string(c.text) + (strong ? " strong" : " linear") +
                   (lists ? "" : " without lists"));
      SCG g = graphOf(c.text, strong);
      Status err = g.Generate(nullptr, 0, lists);
      ASSERT_TRUE(err);
      ASSERT_TRUE(g.Unbounded());
      const pumpingRun& run = *g.Unbounded();
      EXPECT_EQ(g.Net().printMarkingKey(run.growth), c.growth);
      if (strong && !c.strong) continue;
      const Expected& want = strong ? *c.strong : c.linear;
      EXPECT_EQ(run.classes, want.classes);
      EXPECT_EQ(run.from, want.from);
    }
  }
}

// Classes that come back to an earlier domain with more tokens where the extra tokens would
// change the run: the exploration ends (or, tested by an inhibitor arc, runs into the class
// bound) without calling the net unbounded.
TEST(PumpingRun, NoneWhereTheExtraTokensCount) {
  struct Case {
    const char* why;
    const char* text;
    int64_t maxClasses;
    int64_t classes;  // -1: the class bound stops the run
  };
  for (const Case& c : {
           // Class 2 (p*2, x at [1,1]) covers class 0 (p), but the second token of p enables
           // the urgent z once x has fired again, and z ends every run.
           Case{"enables an urgent transition on the way",
                "pl p (1)\ntr x [1,1] p -> s\ntr y [1,1] s -> p p\ntr z [0,0] p s ->\n", 0, 5},
           // Class 1 (p*2 k) covers class 0 (p k) with t and u newly enabled, but from there the
           // extra token keeps u enabled across t, so u's clock runs on and u takes k.
           Case{"keeps a transition enabled across a firing",
                "pl p (1)\npl k (1)\ntr t [1,1] k?1 p -> p p\ntr u [2,2] k p?1 ->\n", 0, 6},
           Case{"tested by an inhibitor arc", "pl p (1)\ntr t [1,1] p -> p p\ntr never q p?-1 ->\n",
                40, -1},
           // p grows from 1 but r reads 3 tokens there.
           Case{"fewer tokens than a read arc needs",
                "pl p (1)\ntr t [1,1] p -> p p\ntr r [0,w[ p?3 -> q\ntr s [0,w[ q -> \n", 3, -1},
       }) {
    SCOPED_TRACE(c.why);
    SCG g = graphOf(c.text, false);
    Status err = g.Generate(nullptr, c.maxClasses);
    EXPECT_FALSE(g.Unbounded());
    if (c.classes == -1) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err->text.rfind("Stopped at -max-classes ", 0), 0u) << err->text;
    } else {
      ASSERT_FALSE(err) << err->text;
      EXPECT_EQ(g.tables().states.size(), c.classes);
    }
  }
}

// A random net with transitions that may add tokens, read places and test them by inhibitor
// arcs, with a timed or untimed interval each.
std::string growingNet(std::mt19937& gen) {
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  auto place = [&](int64_t places) { return " p" + std::to_string(pick(0, places - 1)); };
  const int64_t places = pick(2, 4);
  std::string text;
  for (int64_t t = 0; t < pick(2, 4); t++) {
    text += "tr t" + std::to_string(t);
    if (pick(0, 3) != 0) {
      const int64_t lo = pick(0, 2);
      text += " [" + std::to_string(lo) + "," +
              (pick(0, 3) == 0 ? std::string("w[") : std::to_string(lo + pick(0, 2)) + "]");
    }
    text += place(places) + "*" + std::to_string(pick(1, 2));
    if (pick(0, 2) == 0) text += place(places) + "?" + std::to_string(pick(1, 3));
    if (pick(0, 4) == 0) text += place(places) + "?-" + std::to_string(pick(2, 4));
    text += " ->";
    for (int64_t k = pick(0, 2); k > 0; k--)
      text += place(places) + "*" + std::to_string(pick(1, 2));
    text += "\n";
  }
  for (int64_t p = 0; p < places; p++) {
    text += "pl p" + std::to_string(p) + " (" + std::to_string(pick(0, 2)) + ")\n";
  }
  return text;
}

// Law: a loop reported as pumping does pump. From the class it ends at, the same firings fire
// again and again, each turn adding the same tokens and coming back to the same domain.
TEST(PumpingRun, ReportedLoopsRepeat) {
  std::mt19937 gen{1};
  int found = 0;
  for (int iter = 0; iter < 600; iter++) {
    const std::string text = growingNet(gen);
    for (bool strong : {false, true}) {
      SCG g = graphOf(text, strong);
      (void)g.Generate(nullptr, 300);
      if (!g.Unbounded()) continue;
      SCOPED_TRACE(text + (strong ? " strong" : " linear"));
      found++;
      const pumpingRun& run = *g.Unbounded();
      const std::vector<int64_t> loop(run.classes.begin() + static_cast<std::ptrdiff_t>(run.from),
                                      run.classes.end());
      const std::vector<set::Set> items = g.firedAlong(loop);
      ASSERT_EQ(items.size(), loop.size() - 1);
      const std::string domain = dbmKey(g.rebuildClass(loop.front()).dbm);
      workTask w = g.rebuildClass(loop.back());
      ASSERT_EQ(dbmKey(w.dbm), domain);
      for (int turn = 0; turn < 3; turn++) {
        const marking before = w.marking;
        for (const set::Set& fired : items) {
          scg::SYSTEM& sys = g.SYSTEM();
          bool fires = false;
          for (sys.Range(w); sys.HasNext(); sys.Next()) {
            if (sys.Fired() == fired) {
              fires = true;
              w = sys.Fire();
              break;
            }
          }
          ASSERT_TRUE(fires) << "turn " << turn;
        }
        EXPECT_EQ(dbmKey(w.dbm), domain);
        EXPECT_EQ(w.marking, madd(before, run.growth));
      }
    }
  }
  EXPECT_GT(found, 50);
}

}  // namespace
}  // namespace scg
