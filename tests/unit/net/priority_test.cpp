/*
 * Checks net::prioclosure, which replaces each transition's prio set, the transitions it has
 * priority over, by its transitive closure. It returns std::nullopt on success or a Status
 * carrying a message. The tests cover table cases, the messages for missing minimal elements and
 * for cycles, the sets left behind when a run fails, and a randomized comparison. That comparison
 * uses closeByPasses, a pass-by-pass reference that must produce the same sets and the same
 * Status.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {
namespace {

// A net of transitions t0, t1, ... with the given direct priorities.
net withPriorities(std::vector<set::Set> prio, bool hasprio = true) {
  // Transitions are named t0, t1 and so on, so the error messages can name them; only trans, prio
  // and hasprio are set.
  net n;
  for (size_t t = 0; t < prio.size(); t++) n.trans.push_back("t" + std::to_string(t));
  n.prio = std::move(prio);
  n.hasprio = hasprio;
  return n;
}

TEST(Prioclosure, MakesPrioritiesTransitive) {
  struct Case {
    std::string name;
    std::vector<set::Set> prio, want;
  };
  for (const Case& c : {
           // In the chain t0 > t1 > t2, t0 also gains t2.
           Case{"chain", {{1}, {2}, {}}, {{1, 2}, {2}, {}}},
           Case{"chain against index order", {{}, {0}, {1}, {2}}, {{}, {0}, {0, 1}, {0, 1, 2}}},
           Case{"long chain", {{1}, {2}, {3}, {4}, {}}, {{1, 2, 3, 4}, {2, 3, 4}, {3, 4}, {4}, {}}},
           Case{"diamond", {{1, 2}, {3}, {3}, {}}, {{1, 2, 3}, {3}, {3}, {}}},
           Case{"two roots", {{2}, {2, 4}, {3}, {}, {}}, {{2, 3}, {2, 3, 4}, {3}, {}, {}}},
           Case{"already closed", {{1, 2}, {2}, {}}, {{1, 2}, {2}, {}}},
           Case{"unrelated transition", {{}, {}, {0}}, {{}, {}, {0}}},
       }) {
    SCOPED_TRACE(c.name);
    net n = withPriorities(c.prio);
    // std::nullopt means the closure succeeded.
    EXPECT_EQ(n.prioclosure(), std::nullopt);
    EXPECT_EQ(n.prio, c.want);
    EXPECT_EQ(n.trans.size(), c.want.size());
  }
}

TEST(Prioclosure, LeavesANetWithoutPrioritiesAlone) {
  // prio is not even read: a cycle there does not matter.
  net n = withPriorities({{1}, {0}}, false);
  EXPECT_EQ(n.prioclosure(), std::nullopt);
  EXPECT_EQ(n.prio, (std::vector<set::Set>{{1}, {0}}));
  net empty = withPriorities({}, false);
  EXPECT_EQ(empty.prioclosure(), std::nullopt);
}

TEST(Prioclosure, RejectsPrioritiesWithoutMinimalElementsOrWithCycles) {
  struct Case {
    std::string name;
    std::vector<set::Set> prio;
    std::string message;
  };
  for (const Case& c : {
           Case{"declared, none non-empty",
                {{}, {}},
                "problem with priorities, no minimal elements"},
           Case{"declared, no transitions", {}, "problem with priorities, no minimal elements"},
           Case{"cycle of three", {{1}, {2}, {0}}, "cyclic dependencies between priorities"},
           Case{"cycle of two", {{1}, {0}, {}}, "cyclic dependencies between priorities"},
           Case{"cycle below a closed part",
                {{}, {0, 2}, {1}},
                "cyclic dependencies between priorities"},
           Case{"self priority", {{0}}, "cyclic dependencies in priority for t0"},
           // The first blocked transition in index order that has priority over itself is named.
           Case{"self priority behind another",
                {{1}, {1}},
                "cyclic dependencies in priority for t1"},
           Case{"self priority after progress",
                {{}, {0}, {3}, {3}, {2}},
                "cyclic dependencies in priority for t3"},
       }) {
    SCOPED_TRACE(c.name);
    net n = withPriorities(c.prio);
    Status s = n.prioclosure();
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->text, c.message);
  }
}

TEST(Prioclosure, KeepsWhatEarlierPassesClosedWhenItFails) {
  // Worked through by passes: t2 is closed at the start; pass 1 closes t1 as {2}; pass 2 closes t0
  // as {1,2}; pass 3 makes no progress on t3, whose set holds 3 itself. That yields the message
  // for t3, and the sets closed so far stay.
  net n = withPriorities({{1}, {2}, {}, {2, 3}});
  Status s = n.prioclosure();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->text, "cyclic dependencies in priority for t3");
  EXPECT_EQ(n.prio, (std::vector<set::Set>{{1, 2}, {2}, {}, {2, 3}}));
}

// The closure by passes, step for step as designed: the reference for the closure by the last
// member, which must give the same sets and the same message.
Status closeByPasses(net& n) {
  // done holds transitions whose sets are already closed, and work holds the rest; an empty set
  // counts as closed from the start.
  set::Set done, work;
  for (size_t t = 0; t < n.prio.size(); t++) {
    (n.prio[t].empty() ? done : work).push_back(static_cast<int64_t>(t));
  }
  // If no set is non-empty, the result is this error, even though nothing would need closing.
  if (work.empty()) return Error{"problem with priorities, no minimal elements"};
  while (!work.empty()) {
    set::Set nextDone = done, nextWork;
    for (int64_t t : work) {
      set::Set& pt = n.prio[static_cast<size_t>(t)];
      // A set is closed only once all its members are closed, so one union per member already
      // gives the transitive set.
      if (!set::Included(pt, done)) {
        nextWork.push_back(t);
        continue;
      }
      // The loop runs over a copy, because pt grows while the loop runs.
      const set::Set before = pt;
      for (int64_t v : before) pt = set::Union(pt, n.prio[static_cast<size_t>(v)]);
      // Transitions closed in this pass join nextDone, not done, so they only help in the next
      // pass; this pass structure decides which sets are already closed when a run fails.
      nextDone = set::Union(nextDone, {t});
    }
    // A pass that closes nothing means every remaining transition waits on a cycle; work stays in
    // index order, so the first one that contains itself is named.
    if (nextWork.size() == work.size()) {
      for (int64_t t : work) {
        if (set::Member(n.prio[static_cast<size_t>(t)], t) >= 0) {
          return Error{"cyclic dependencies in priority for " + n.trans[static_cast<size_t>(t)]};
        }
      }
      return Error{"cyclic dependencies between priorities"};
    }
    done = std::move(nextDone);
    work = std::move(nextWork);
  }
  return std::nullopt;
}

TEST(Prioclosure, SameAsTheClosureByPasses) {
  std::mt19937 gen{1};
  // Both bounds of pick are inclusive.
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  for (int iter = 0; iter < 2000; iter++) {
    const int64_t nt = pick(1, 8);
    // Mostly from higher to lower indices, so that most relations close; some go back.
    std::vector<set::Set> prio(static_cast<size_t>(nt));
    for (int64_t t = 0; t < nt; t++) {
      for (int64_t k = pick(0, 2); k > 0; k--) {
        // One draw in ten may pick any index; otherwise an index up to t is picked, and an index
        // equal to t is kept only one time in four.
        int64_t u = pick(0, 9) == 0 ? pick(0, nt - 1) : pick(0, t);
        if (u != t || pick(0, 3) == 0)
          prio[static_cast<size_t>(t)] = set::Union(prio[static_cast<size_t>(t)], {u});
      }
    }
    net n = withPriorities(prio), reference = withPriorities(prio);
    Status got = n.prioclosure(), want = closeByPasses(reference);
    // ASSERT stops at the first mismatch and reports the iteration, which the fixed seed makes
    // reproducible.
    ASSERT_EQ(got, want) << iter;
    ASSERT_EQ(n.prio, reference.prio) << iter;
  }
}

}  // namespace
}  // namespace scg
