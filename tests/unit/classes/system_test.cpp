#include "classes/system.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "classes/dbm.hpp"
#include "net/fixture.hpp"
#include "net/net.hpp"

namespace scg {
namespace {

using fixture::domainText;
using fixture::parseNet;

workTask initialClass(const SYSTEM& sys) {
  workTask w;
  w.marking = sys.Net().initialMarking;
  w.enabled = sys.Net().enabled(w.marking);
  w.dbm = sys.InitDBM(w.enabled);
  return w;
}

std::vector<std::string> names(system& sys, const workTask& w) {
  std::vector<std::string> r;
  for (sys.Range(w); sys.HasNext(); sys.Next()) r.push_back(sys.Name(false));
  return r;
}

// t1 and t2 compete for p, both firable; only t1 is labelled.
const char* const kLabelled = "tr t1 :a [0,1] p -> q\ntr t2 [0,1] p\npl p (1)\n";

TEST(System, NameAndPropsWithAndWithoutLabels) {
  system sys(parseNet(kLabelled), false);
  sys.Range(initialClass(sys));
  ASSERT_TRUE(sys.HasNext());
  EXPECT_EQ(sys.Name(false), "t1");
  EXPECT_EQ(sys.Name(true), "t1:\"a\"");
  EXPECT_EQ(sys.Props(false), (std::vector<kprop>{{"t1", 1}}));
  EXPECT_EQ(sys.Props(true), (std::vector<kprop>{{"a", 1}}));
  sys.Next();
  ASSERT_TRUE(sys.HasNext());
  EXPECT_EQ(sys.Name(false), "t2");
  EXPECT_EQ(sys.Name(true), "t2:\"i\"");
  EXPECT_EQ(sys.Props(false), (std::vector<kprop>{{"t2", 1}}));
  EXPECT_TRUE(sys.Props(true).empty());
  sys.Next();
  EXPECT_FALSE(sys.HasNext());
}

TEST(System, RangeRestartsTheIteration) {
  system sys(parseNet(kLabelled), false);
  workTask w0 = initialClass(sys);
  sys.Range(w0);
  sys.Next();
  workTask dead = sys.Fire();  // t2 empties p
  EXPECT_TRUE(dead.enabled.empty());
  sys.Range(w0);
  ASSERT_TRUE(sys.HasNext());
  EXPECT_EQ(sys.Name(false), "t1");

  // A class with nothing enabled has no item at all.
  sys.Range(dead);
  EXPECT_FALSE(sys.HasNext());
  EXPECT_EQ(names(sys, w0), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(names(sys, w0), (std::vector<std::string>{"t1", "t2"}));
}

TEST(System, ModeChoosesTheFiringRule) {
  std::shared_ptr<net> n = parseNet("tr t [1,2] p\ntr u [3,4] q\npl p (1)\npl q (1)\n");
  struct Case {
    bool strong;
    std::string init, afterT;
  };
  const Case cases[] = {
      {false, "1 <= t <= 2, 3 <= u <= 4 | t-u <= -1, u-t <= 3", "1 <= u <= 3"},
      {true, "0 <= t <= 0, 0 <= u <= 0 | t-u <= 0, u-t <= 0", "1 <= u <= 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strong ? "strong" : "linear");
    system sys(n, c.strong);
    workTask w = initialClass(sys);
    EXPECT_EQ(domainText(*n, w), c.init);
    w.id = 7;
    EXPECT_EQ(names(sys, w), std::vector<std::string>{"t"});
    sys.Range(w);
    workTask s = sys.Fire();
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(n->printMarkingKey(s.marking), "q ");
    EXPECT_EQ(domainText(*n, s), c.afterT);
    EXPECT_EQ(names(sys, s), std::vector<std::string>{"u"});
  }
}

// Without timed transitions a successor comes as its packed marking key, spliced from its
// parent's, with a hash that follows from the parent's, and its width when asked: they must be
// those of the class fired whole and packed (SYSTEM::FireFree), and a class given without its
// enabled list, or by its marking key (RangeKey), must yield the same items. Random nets with
// inhibitor arcs, and a net whose shared place is read and changed by every transition, which
// has no list of touched transitions.
TEST(System, FireFreeGivesTheClassFiredWhole) {
  std::mt19937 gen{1};
  std::vector<std::string> nets;
  for (int k = 0; k < 60; k++) {
    // Every interval removed: [0,w[ throughout.
    nets.push_back(
        std::regex_replace(fixture::randomNet(gen), std::regex(R"( [\[\]]\d+,(w|\d+)[\[\]])"), ""));
  }
  std::string wide = "pl permit (1)\n";
  for (int i = 0; i < 30; i++) {
    const std::string n = std::to_string(i);
    wide += "tr take" + n + " idle" + n + " permit -> busy" + n + "\ntr give" + n + " busy" + n +
            " -> idle" + n + " permit\npl idle" + n + " (1)\n";
  }
  nets.push_back(wide);
  for (const std::string& text : nets) {
    SCOPED_TRACE(text);
    for (bool strong : {false, true}) {
      system sys(parseNet(text), strong);
      ASSERT_TRUE(sys.FiresFree());
      std::deque<workTask> todo{initialClass(sys)};
      std::set<std::string> seen{getMarkingKey(todo.front().marking)};
      std::string buf, wholeBuf;
      while (!todo.empty() && seen.size() < 200) {
        workTask w = todo.front();
        todo.pop_front();
        workTask bare = w;
        bare.enabled.clear();
        const std::vector<std::string> items = names(sys, w);
        EXPECT_EQ(names(sys, bare), items);
        // Every other class is taken by its marking key, without its marking.
        workTask keyed = bare;
        keyed.marking = {{0, 9}};
        std::string markingKey;
        packMarkingKey(markingKey, w.marking);
        if (todo.size() % 2 == 0) {
          sys.RangeKey(markingKey, keyed);
        } else {
          sys.Range(w);
        }
        size_t item = 0;
        for (; sys.HasNext(); sys.Next(), item++) {
          size_t length = 0, wholeLength = 0;
          uint64_t h = 0, wholeHash = 0;
          ASSERT_TRUE(sys.FireFree(buf, 0, length, h));
          ASSERT_TRUE(sys.SYSTEM::FireFree(wholeBuf, 0, wholeLength, wholeHash));
          EXPECT_EQ(buf.substr(0, length), wholeBuf.substr(0, wholeLength));
          EXPECT_EQ(h, wholeHash);
          workTask next = sys.Fire();
          EXPECT_EQ(sys.FreeWidth(item), std::ssize(next.enabled));
          if (seen.insert(getMarkingKey(next.marking)).second) todo.push_back(std::move(next));
        }
      }
    }
  }
}

}  // namespace
}  // namespace scg
