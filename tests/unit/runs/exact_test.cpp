// Exact classes (-exact) on random nets: unchanged where every interval is closed, and with
// strict interval ends a graph whose paths are exactly the runs of the net.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "classes/types.hpp"
#include "diagnosis/diagnoser.hpp"
#include "diagnosis/scenario.hpp"
#include "net/fixture.hpp"
#include "runs/dates.hpp"
#include "runs/paths.hpp"
#include "runs/replay.hpp"
#include "twin/pnet.hpp"
#include "twin/twonet.hpp"

namespace scg {
namespace {

// The net with every interval end closed: ]a, becomes [a, and ,b[ becomes ,b] (w[ stays).
std::string closedOnly(std::string text) {
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == ']' && i + 1 < text.size() && std::isdigit(text[i + 1]) != 0) text[i] = '[';
    if (text[i] == '[' && i > 0 && std::isdigit(text[i - 1]) != 0) text[i] = ']';
  }
  return text;
}

// The modes of exploration: single nets in both semantics, twin machines in both semantics,
// twin products, intersections of two nets and their products, and nets with firing sets.
enum mode { W, S, twinW, twinS, twinP, inter, interP, sets };
constexpr mode allModes[] = {W, S, twinW, twinS, twinP, inter, interP, sets};

// The nets of a case: one net with labels, a second one for the intersections, and one without
// labels whose t0 and t1 fire together.
struct nets {
  std::string text, other, plain;
};

std::optional<SCG> graphOf(mode m, const nets& ns, bool exact) {
  const std::string& text = ns.text;
  std::istringstream in(text), in2(ns.other);
  switch (m) {
    case W:
    case S:
      return NewSCG(in, m == S, {}, exact);
    case twinW:
    case twinS:
      return NewTwinSCG(in, "f", m == twinS, {}, exact);
    case twinP:
      return NewTwinPSCG(in, "f", false, {}, exact);
    case inter:
      return NewTwoSCG(in, in2, false, {}, {}, exact);
    case interP:
      return NewPSCG(in, in2, true, {}, {}, exact);
    case sets: {
      std::istringstream withSets(ns.plain + "pxl t0 t1\n");
      return NewSCG(withSets, false, {}, exact);
    }
  }
  return std::nullopt;
}

// Every output of a graph: the summary, the listing, both transition systems.
std::string outputsOf(const SCG& g) {
  std::ostringstream out;
  g.FprintStatistics(out);
  g.FprintV(out, true);
  FprintAut(out, g, false);
  FprintKaut(out, g, true);
  return out.str();
}

// Where every interval is closed the two orders agree on every bound, so -exact changes no
// output of any mode, nor the diagnoser's verdict, counter-example and scenario.
TEST(Exact, ClosedIntervalsChangeNoOutput) {
  std::mt19937 gen{5};
  int graphs = 0, diagnosed = 0;
  for (int iter = 0; iter < 60; iter++) {
    const nets ns{closedOnly(fixture::randomNet(gen, {"", "a", "b", "f"})),
                  closedOnly(fixture::randomNet(gen, {"", "a", "b"})),
                  closedOnly(fixture::randomNet(gen))};
    const std::string& text = ns.text;
    SCOPED_TRACE(text + "--\n" + ns.other + "--\n" + ns.plain);
    for (mode m : allModes) {
      if (m == sets && ns.plain.find("tr t1 ") == std::string::npos) continue;
      std::optional<SCG> byDefault = graphOf(m, ns, false);
      std::optional<SCG> exact = graphOf(m, ns, true);
      ASSERT_FALSE(byDefault->Generate());
      ASSERT_FALSE(exact->Generate());
      ASSERT_EQ(outputsOf(*byDefault), outputsOf(*exact)) << "mode " << m;
      graphs++;
    }
    std::string shown[2];
    for (bool exact : {false, true}) {
      std::istringstream in(text);
      std::unique_ptr<Diagnoser> d = NewDiagnoser(in, "f", {}, exact);
      ASSERT_FALSE(d->Explore());
      std::ostringstream out;
      d->FprintStatistics(out);
      d->FprintV(out, true);
      ASSERT_FALSE(d->FprintScenario(out, false));
      ASSERT_FALSE(d->FprintDelay(out));
      shown[exact ? 1 : 0] = out.str();
    }
    ASSERT_EQ(shown[0], shown[1]);
    diagnosed++;
  }
  EXPECT_GT(graphs, 400);
  EXPECT_EQ(diagnosed, 60);
}

// With strict ends, every class of an exact graph has firing times and the shortest path to it
// dates and replays, in every mode; the default graphs of the same nets hold classes with empty
// domains and paths that no dates allow, whose message names -exact.
TEST(Exact, EveryPathOfStrictNetsDates) {
  std::mt19937 gen{7};
  int64_t checked = 0, emptyByDefault = 0, infeasibleByDefault = 0;
  for (int iter = 0; iter < 120; iter++) {
    const nets ns{fixture::strictNet(gen, {"", "a", "b", "f"}),
                  fixture::strictNet(gen, {"", "a", "b"}), fixture::strictNet(gen)};
    SCOPED_TRACE(ns.text + "--\n" + ns.other + "--\n" + ns.plain);
    for (mode m : allModes) {
      if (m == sets && ns.plain.find("tr t1 ") == std::string::npos) continue;
      for (bool exact : {false, true}) {
        std::optional<SCG> g = graphOf(m, ns, exact);
        ASSERT_FALSE(g->Generate());
        const int64_t empty = emptyDomainClasses(g->tables());
        if (exact) {
          ASSERT_EQ(empty, 0) << "mode " << m;
        } else {
          emptyByDefault += empty;
        }
        const int64_t classes = std::min<int64_t>(g->tables().states.size(), 80);
        for (int64_t c = 0; c < classes; c++) {
          Result<std::vector<pathStep>> path = shortestPath(*g, c, false);
          ASSERT_TRUE(path.ok()) << path.error().text;
          std::vector<set::Set> items = itemsOf(path.value());
          Result<std::vector<rational>> dates = firingDates(g->Net(), items);
          if (!exact) {
            if (dates.ok()) continue;
            infeasibleByDefault++;
            Result<std::string> text = printPath(*g, c, false);
            ASSERT_FALSE(text.ok());
            EXPECT_EQ(text.error().text,
                      "path to class " + std::to_string(c) +
                          ": infeasible: no dates let these firings happen in this order; with "
                          "strict interval ends, -exact gives a graph whose paths all date");
            continue;
          }
          ASSERT_TRUE(dates.ok()) << "mode " << m << " class " << c << ": " << dates.error().text;
          ASSERT_EQ(fixture::replayed(g->Net(), items, dates.value()), "")
              << "mode " << m << " class " << c;
          checked++;
        }
      }
    }
  }
  EXPECT_GT(checked, 4000);
  EXPECT_GT(emptyByDefault, 0);
  EXPECT_GT(infeasibleByDefault, 0);
}

// The counter-examples of exact diagnosers date and replay, and their loops can fire again;
// the default diagnoser of the same nets (open, closed and unbounded ends mixed) gives a few
// that cannot be dated, and says so with a hint.
TEST(Exact, EveryCounterExampleOfStrictNetsDates) {
  std::mt19937 gen{3};
  int checked = 0, infeasibleByDefault = 0;
  for (int iter = 0; iter < 1100; iter++) {
    const std::string text = fixture::randomNet(gen, {"", "a", "f", "f"});
    SCOPED_TRACE(text);
    for (bool exact : {false, true}) {
      std::istringstream in(text);
      std::unique_ptr<Diagnoser> made = NewDiagnoser(in, "f", {}, exact);
      auto& d = dynamic_cast<diagnoser&>(*made);
      ASSERT_FALSE(d.Explore());
      if (exact) {
        ASSERT_EQ(emptyDomainClasses(d.Tables()), 0);
      }
      if (d.isdiag) continue;
      Result<lasso> run = counterExample(d, false);
      ASSERT_TRUE(run.ok()) << run.error().text;
      const lasso& l = run.value();
      const net& n = *d.twin()->net;
      std::vector<set::Set> items = itemsOf(l.steps);
      Result<std::vector<rational>> dates = firingDates(n, items);
      Result<std::string> shown = scenarioText(d, false);
      ASSERT_TRUE(shown.ok());
      if (!exact) {
        if (dates.ok()) continue;
        infeasibleByDefault++;
        EXPECT_EQ(shown.value(),
                  "# scenario: infeasible: no dates let these firings happen in this order; "
                  "with strict interval ends, -exact gives a graph whose paths all date\n");
        continue;
      }
      ASSERT_TRUE(dates.ok()) << dates.error().text;
      ASSERT_EQ(fixture::replayed(n, items, dates.value()), "");
      std::vector<set::Set> twice = items;
      twice.insert(twice.end(), items.begin() + l.loopFrom, items.end());
      Result<std::vector<rational>> again = firingDates(n, twice);
      ASSERT_TRUE(again.ok()) << again.error().text;
      EXPECT_EQ(shown.value().rfind("# scenario\n", 0), 0u);
      checked++;
    }
  }
  EXPECT_GT(checked, 150);
  EXPECT_GT(infeasibleByDefault, 0);
}

// ---- runs of the net on a grid of dates ----

// The firing sequences of at most depth firings that the net can perform when every firing
// date is a multiple of 1/4, and the markings they reach. The explorer tries every delay on the
// grid from every state (token counts, and the age in quarters of the enabling of every enabled
// transition): t fires after d when its age reaches its static lower bound and no enabled
// transition, t included, passes its upper bound by waiting d. Ages past every constant of the
// net act alike and are cut there.
struct gridRuns {
  std::set<std::vector<int64_t>> sequences;
  std::set<std::vector<int64_t>> markings;
};

class gridExplorer {
 public:
  explicit gridExplorer(const net& n) : n_(n) {
    int64_t largest = 0;
    for (const TimeInterval& i : n.staticInterval) {
      largest = std::max({largest, i.left.value, i.right.value});
    }
    cap_ = 4 * (largest + 1);
  }

  gridRuns run(int depth) {
    std::vector<int64_t> tokens(n_.places.size(), 0);
    for (const atom& a : n_.initialMarking) tokens[static_cast<size_t>(a.value)] = a.mult;
    std::vector<int64_t> age(n_.trans.size(), -1);
    for (size_t t = 0; t < n_.trans.size(); t++) {
      if (enabledIn(tokens, t)) age[t] = 0;
    }
    gridRuns runs;
    for (const std::vector<int64_t>& tail : visit(tokens, age, depth, runs.markings)) {
      runs.sequences.insert(tail);
    }
    return runs;
  }

 private:
  static bool below(int64_t q, const Bound& b) {
    if (b.kind == BINF) return true;
    return b.kind == BCLOSED ? q <= 4 * b.value : q < 4 * b.value;
  }
  static bool beyond(int64_t q, const Bound& b) {
    return b.kind == BCLOSED ? q >= 4 * b.value : q > 4 * b.value;
  }

  bool enabledIn(const std::vector<int64_t>& tokens, size_t t) const {
    for (const atom& a : n_.cond[t]) {
      if (tokens[static_cast<size_t>(a.value)] < a.mult) return false;
    }
    for (const atom& a : n_.inhibcond[t]) {
      if (tokens[static_cast<size_t>(a.value)] >= a.mult) return false;
    }
    return true;
  }

  // The sequences of at most left firings from the state, the empty one included; a state met
  // again with as many firings left gives what it gave the first time.
  const std::set<std::vector<int64_t>>& visit(const std::vector<int64_t>& tokens,
                                              const std::vector<int64_t>& age, int left,
                                              std::set<std::vector<int64_t>>& markings) {
    markings.insert(tokens);
    std::vector<int64_t> key = tokens;
    key.insert(key.end(), age.begin(), age.end());
    key.push_back(left);
    auto [it, fresh] = tails_.try_emplace(key);
    if (!fresh) return it->second;
    std::set<std::vector<int64_t>> tails{{}};
    for (int64_t d = 0; d <= cap_ && left > 0; d++) {
      bool canWait = true;
      for (size_t u = 0; u < n_.trans.size(); u++) {
        if (age[u] >= 0 && !below(std::min(age[u] + d, cap_), n_.staticInterval[u].right)) {
          canWait = false;
        }
      }
      if (!canWait) break;
      for (size_t t = 0; t < n_.trans.size(); t++) {
        if (age[t] < 0) continue;
        const Bound& lower = n_.staticInterval[t].left;
        if (lower.kind == BINF || !beyond(std::min(age[t] + d, cap_), lower)) continue;
        std::vector<int64_t> rest = tokens, after = tokens;
        for (const atom& a : n_.inpt[t]) rest[static_cast<size_t>(a.value)] += a.mult;
        for (const atom& a : n_.delta[t]) after[static_cast<size_t>(a.value)] += a.mult;
        std::vector<int64_t> next(n_.trans.size(), -1);
        for (size_t u = 0; u < n_.trans.size(); u++) {
          if (!enabledIn(after, u)) continue;
          const bool kept = age[u] >= 0 && u != t && enabledIn(rest, u);
          next[u] = kept ? std::min(age[u] + d, cap_) : 0;
        }
        for (const std::vector<int64_t>& tail : visit(after, next, left - 1, markings)) {
          std::vector<int64_t> s{static_cast<int64_t>(t)};
          s.insert(s.end(), tail.begin(), tail.end());
          tails.insert(std::move(s));
        }
      }
    }
    // The map may have grown: look the entry up again.
    std::set<std::vector<int64_t>>& mine = tails_[key];
    mine = std::move(tails);
    return mine;
  }

  const net& n_;
  int64_t cap_ = 0;
  std::map<std::vector<int64_t>, std::set<std::vector<int64_t>>> tails_;
};

// The firing sequences of at most depth firings along the paths of g from class 0.
std::set<std::vector<int64_t>> pathsOf(const SCG& g, int depth) {
  std::vector<std::vector<std::pair<int64_t, int64_t>>> edges(
      static_cast<size_t>(g.tables().states.size()));
  for (int64_t c = 0; c < g.tables().states.size(); c++) {
    g.walkClass(
        c, [](const workTask&) {},
        [&](const scg::SYSTEM& sys, int64_t target) {
          edges[static_cast<size_t>(c)].emplace_back(sys.Fired().front(), target);
        });
  }
  std::set<std::vector<int64_t>> out;
  std::vector<int64_t> sequence;
  auto walk = [&](auto& self, int64_t c, int left) -> void {
    out.insert(sequence);
    if (left == 0) return;
    for (auto [t, target] : edges[static_cast<size_t>(c)]) {
      sequence.push_back(t);
      self(self, target, left - 1);
      sequence.pop_back();
    }
  };
  walk(walk, 0, depth);
  return out;
}

// Every firing sequence the net performs on the grid is a path of the exact graph from class 0,
// in both semantics, and every marking it reaches is a marking of the graph. A run of three
// firings with integer constants has dates on a grid of 1/4 when it has any (three dates, each
// fractional part a multiple of 1/4 will do): up to that depth the paths of the exact graphs
// are exactly the grid's runs, and the default graphs of strict nets hold more.
TEST(Exact, RunsOnAGridArePathsAndConversely) {
  std::mt19937 gen{11};
  int64_t compared = 0, extraByDefault = 0;
  for (int iter = 0; iter < 150; iter++) {
    const std::string text = iter % 3 == 0 ? fixture::randomNet(gen) : fixture::strictNet(gen);
    SCOPED_TRACE(text);
    std::shared_ptr<net> n = fixture::parseNet(text);
    const gridRuns runs = gridExplorer(*n).run(3);
    for (bool strong : {false, true}) {
      for (bool exact : {true, false}) {
        std::optional<SCG> g = graphOf(strong ? S : W, nets{text, "", ""}, exact);
        ASSERT_FALSE(g->Generate());
        const std::set<std::vector<int64_t>> paths = pathsOf(*g, 3);
        std::set<std::vector<int64_t>> graphMarkings;
        for (int64_t k = 0; k < g->tables().markings.size(); k++) {
          std::vector<int64_t> tokens(n->places.size(), 0);
          for (const atom& a : unpackMarkingKey(g->tables().markings.key(k))) {
            tokens[static_cast<size_t>(a.value)] = a.mult;
          }
          graphMarkings.insert(tokens);
        }
        for (const std::vector<int64_t>& m : runs.markings) {
          ASSERT_TRUE(graphMarkings.count(m) != 0) << "a marking reached that is no class's";
        }
        for (const std::vector<int64_t>& s : runs.sequences) {
          ASSERT_TRUE(paths.count(s) != 0) << "a run that is no path, strong " << strong;
        }
        if (exact) {
          ASSERT_EQ(paths, runs.sequences) << "strong " << strong;
          compared++;
        } else {
          extraByDefault += std::ssize(paths) - std::ssize(runs.sequences);
        }
      }
    }
  }
  EXPECT_EQ(compared, 300);
  EXPECT_GT(extraByDefault, 0);
}

}  // namespace
}  // namespace scg
