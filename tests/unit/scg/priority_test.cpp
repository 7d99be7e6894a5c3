/*
 * Tests net::prioclosure, which turns each transition's direct priority set into its transitive
 * closure. It returns nullopt on success and a Status naming the problem on failure. When hasprio
 * is false, prio is left as it is. Every case builds its net with withPriorities.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scg/net.hpp"
#include "set/set.hpp"

namespace scg {
namespace {

// A net of transitions t0, t1, ... with the given direct priorities.
net withPriorities(std::vector<set::Set> prio, bool hasprio = true) {
  // Transitions are named t0, t1, ... by index, and prio[k] is the direct set of transition k.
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
           // In "chain against index order" each transition points to a lower index: t3 over t2
           // over t1 over t0 closes to {0, 1, 2}, so the closure does not depend on the order of
           // indices.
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
    EXPECT_EQ(n.prioclosure(), std::nullopt);
    EXPECT_EQ(n.prio, c.want);
    // Closing the priorities must not add or remove transitions.
    EXPECT_EQ(n.trans.size(), c.want.size());
  }
}

TEST(Prioclosure, LeavesANetWithoutPrioritiesAlone) {
  // prio is not even read: a cycle there does not matter.
  net n = withPriorities({{1}, {0}}, false);
  // With hasprio false, even the cycle {1}, {0} is accepted and left unchanged.
  EXPECT_EQ(n.prioclosure(), std::nullopt);
  EXPECT_EQ(n.prio, (std::vector<set::Set>{{1}, {0}}));
  // An empty net without priorities succeeds, while the same empty net with hasprio set fails with
  // "no minimal elements".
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
           // Expected messages: when no transition has an empty set, "no minimal elements"; a
           // cycle through two or more transitions, the general cyclic message; a transition that
           // holds itself, a message naming it.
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
    // ASSERT stops the case before s-> is read from an empty Status.
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->text, c.message);
  }
}

TEST(Prioclosure, KeepsWhatEarlierPassesClosedWhenItFails) {
  // t3 holds itself, while t0, t1 and t2 form a chain ending in t2, which has no priorities.
  net n = withPriorities({{1}, {2}, {}, {2, 3}});
  Status s = n.prioclosure();
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->text, "cyclic dependencies in priority for t3");
  // The failure does not roll back: t0 keeps its closed set {1, 2}, and t3's self-priority set is
  // unchanged.
  EXPECT_EQ(n.prio, (std::vector<set::Set>{{1, 2}, {2}, {}, {2, 3}}));
}

}  // namespace
}  // namespace scg
