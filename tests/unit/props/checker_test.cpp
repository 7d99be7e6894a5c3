#include "props/checker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "net/fixture.hpp"
#include "props/language.hpp"
#include "props/untimed.hpp"
#include "runs/replay.hpp"

namespace props {
namespace {

// The checker run on the net text with the properties of the text, in either semantics, over
// the exact graph as -q and -qf build it.
struct checked {
  scg::SCG g;
  std::unique_ptr<checker> ch;
};

checked check(const std::string& net, const std::string& properties, bool strong) {
  std::istringstream in(net);
  checked c{scg::NewSCG(in, strong, {}, true), nullptr};
  scg::Result<std::vector<property>> ps = parseProperties(properties, c.g.Net());
  EXPECT_TRUE(ps.ok()) << ps.error().text;
  c.ch = std::make_unique<checker>(c.g.SYSTEM(), c.g.tables(), std::move(ps.value()));
  EXPECT_FALSE(c.ch->Run());
  return c;
}

using untimed::dense;
using untimed::denseOf;
using untimed::enabledIn;
using untimed::eval;
using untimed::explore;
using untimed::markingGraph;
using untimed::randomForm;
using untimed::randomUntimed;
using untimed::sform;
using untimed::sumText;
using untimed::text;
using untimed::untimedNet;

// The nearest marking (breadth-first) that satisfies pred, -1 when none.
template <class Pred>
int nearest(const markingGraph& g, Pred pred) {
  for (size_t k = 0; k < g.markings.size(); k++) {
    if (pred(static_cast<int>(k))) return static_cast<int>(k);
  }
  return -1;
}

// Random properties of random untimed nets, answered by the evaluator and by marlo in both
// semantics, all in one file and each alone: the same answers, and every run is as short as
// the nearest marking that shows the answer and ends in one.
TEST(checker, AgreesWithAPlainSearchOverMarkings) {
  std::mt19937 gen{1};
  int runs = 0;
  for (int round = 0; round < 150; round++) {
    const untimedNet n = randomUntimed(gen);
    const markingGraph g = explore(n);
    const int places = static_cast<int>(n.initial.size());
    const int ntrans = static_cast<int>(n.trans.size());
    std::vector<std::vector<bool>> on;
    for (const dense& m : g.markings) on.push_back(enabledIn(n, m));

    // Liveness: t is live when every marking reaches one that enables it.
    std::vector<std::vector<bool>> reaches(static_cast<size_t>(ntrans));
    for (int t = 0; t < ntrans; t++) {
      std::vector<bool>& r = reaches[static_cast<size_t>(t)];
      r.assign(g.markings.size(), false);
      for (size_t k = 0; k < g.markings.size(); k++) r[k] = on[k][static_cast<size_t>(t)];
      for (bool grew = true; grew;) {
        grew = false;
        for (size_t k = 0; k < g.markings.size(); k++) {
          for (auto [u, s] : g.edges[k]) {
            if (!r[k] && r[static_cast<size_t>(s)]) r[k] = grew = true;
          }
        }
      }
    }

    std::vector<sform> forms;
    std::vector<int> boundPlaces;
    std::string file;
    for (int k = 0; k < 4; k++) {
      forms.push_back(randomForm(gen, places, ntrans, 2, false));
      file += (k % 2 == 0 ? "EF " : "AG ") + text(forms.back()) + "\n";
    }
    for (int p = 0; p < places; p++) {
      if (gen() % 2 == 0 || (p + 1 == places && boundPlaces.empty())) boundPlaces.push_back(p);
    }
    std::string bound = sumText(boundPlaces, 0);
    std::replace(bound.begin(), bound.end(), '+', ',');
    file += "bound(" + bound + ")\n";
    file += "ReachabilityDeadlock\nOneSafe\nQuasiLiveness\nStableMarking\nLiveness\n";
    SCOPED_TRACE(n.text() + file);

    // The evaluator's answers, with the nearest marking that shows each (-1: none).
    struct expected {
      bool value;
      int64_t bound;
      int at;
    };
    std::vector<expected> want;
    for (int k = 0; k < 4; k++) {
      const sform& f = forms[static_cast<size_t>(k)];
      auto holds = [&](int m) {
        return eval(f, g.markings[static_cast<size_t>(m)], on[static_cast<size_t>(m)]);
      };
      const int at = nearest(g, [&](int m) { return k % 2 == 0 ? holds(m) : !holds(m); });
      want.push_back({k % 2 == 0 ? at >= 0 : at < 0, 0, at});
    }
    auto boundOf = [&](int m) {
      int64_t s = 0;
      for (int p : boundPlaces) s += g.markings[static_cast<size_t>(m)][static_cast<size_t>(p)];
      return s;
    };
    int64_t best = 0;
    for (size_t m = 0; m < g.markings.size(); m++)
      best = std::max(best, boundOf(static_cast<int>(m)));
    want.push_back({true, best, nearest(g, [&](int m) { return boundOf(m) == best; })});
    const int dead = nearest(g, [&](int m) { return g.edges[static_cast<size_t>(m)].empty(); });
    want.push_back({dead >= 0, 0, dead});
    const int unsafe = nearest(g, [&](int m) {
      const dense& d = g.markings[static_cast<size_t>(m)];
      return std::any_of(d.begin(), d.end(), [](int64_t x) { return x >= 2; });
    });
    want.push_back({unsafe < 0, 0, unsafe});
    std::string never;
    for (int t = 0; t < ntrans; t++) {
      if (nearest(g, [&](int m) { return on[static_cast<size_t>(m)][static_cast<size_t>(t)]; }) <
          0) {
        never += " t" + std::to_string(t);
      }
    }
    want.push_back({never.empty(), 0, -1});
    std::string stable;
    for (int p = 0; p < places && stable.empty(); p++) {
      if (nearest(g, [&](int m) {
            return g.markings[static_cast<size_t>(m)][static_cast<size_t>(p)] !=
                   n.initial[static_cast<size_t>(p)];
          }) < 0) {
        stable = " p" + std::to_string(p);
      }
    }
    want.push_back({!stable.empty(), 0, -1});
    int notLive = -1;
    for (int t = 0; t < ntrans && notLive < 0; t++) {
      if (std::find(reaches[static_cast<size_t>(t)].begin(), reaches[static_cast<size_t>(t)].end(),
                    false) != reaches[static_cast<size_t>(t)].end()) {
        notLive = t;
      }
    }
    want.push_back(
        {notLive < 0, 0,
         notLive < 0 ? -1
                     : nearest(
                           g,
                           [&](int m) {
                             return !reaches[static_cast<size_t>(notLive)][static_cast<size_t>(m)];
                           })});

    for (bool strong : {false, true}) {
      for (int alone = -1; alone < static_cast<int>(want.size()); alone++) {
        std::string asked = file;
        if (alone >= 0) {
          std::istringstream lines(file);
          for (int k = 0; k <= alone; k++) std::getline(lines, asked);
        }
        SCOPED_TRACE(std::string(strong ? "-S " : "-W ") + asked);
        checked c = check(n.text(), asked, strong);
        const std::vector<answer>& got = c.ch->Answers();
        for (size_t k = 0; k < got.size(); k++) {
          const size_t w = alone >= 0 ? static_cast<size_t>(alone) : k;
          SCOPED_TRACE("property " + std::to_string(w + 1));
          ASSERT_TRUE(got[k].decided);
          EXPECT_EQ(got[k].value, want[w].value);
          if (w == 4) {
            EXPECT_EQ(static_cast<int64_t>(got[k].bound), want[w].bound);
          }
          if (w == 7 && !want[w].value) {
            EXPECT_EQ(got[k].why, never);
          }
          if (w == 8 && want[w].value) {
            EXPECT_EQ(got[k].why, stable);
          }
          if (w == 9 && !want[w].value) {
            EXPECT_EQ(got[k].why, " t" + std::to_string(notLive));
          }
          EXPECT_EQ(got[k].evidence >= 0, want[w].at >= 0);
          if (got[k].evidence < 0 || want[w].at < 0) continue;
          scg::Result<datedRun> run = c.ch->RunTo(got[k].evidence, false);
          ASSERT_TRUE(run.ok()) << run.error().text;
          const dense reached = denseOf(run.value().reached, n.initial.size());
          const std::vector<bool> onReached = enabledIn(n, reached);
          if (w < 4) {
            EXPECT_EQ(eval(forms[w], reached, onReached), w % 2 == 0);
          }
          if (w == 4) {
            int64_t s = 0;
            for (int p : boundPlaces) s += reached[static_cast<size_t>(p)];
            EXPECT_EQ(s, want[w].bound);
          }
          if (w == 5) {
            EXPECT_EQ(std::find(onReached.begin(), onReached.end(), true), onReached.end());
          }
          if (w == 6) {
            EXPECT_GE(*std::max_element(reached.begin(), reached.end()), 2);
          }
          // Untimed, the linear graph has one class per marking: runs are shortest over markings.
          if (!strong) {
            EXPECT_EQ(std::ssize(run.value().items), g.depth[static_cast<size_t>(want[w].at)]);
          }
          runs++;
        }
      }
    }
  }
  EXPECT_GT(runs, 500);
}

// ---------------------------------------------------------------------------------------------
// Timed nets: runs replayed by the tests' own dated simulator, answers compared with the
// markings of every class of the whole graph, and the two semantics compared.

std::string closedOnly(std::string text) {
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == ']' && i + 1 < text.size() && std::isdigit(text[i + 1]) != 0) text[i] = '[';
    if (text[i] == '[' && i > 0 && std::isdigit(text[i - 1]) != 0) text[i] = ']';
  }
  return text;
}

// The marking after the items from the initial marking, by the net's arcs on dense counts.
dense playedMarking(const scg::net& n, const std::vector<set::Set>& items) {
  dense m = denseOf(n.initialMarking, n.places.size());
  for (const set::Set& item : items) {
    for (int64_t t : item) {
      for (const scg::atom& a : n.delta[static_cast<size_t>(t)])
        m[static_cast<size_t>(a.value)] += a.mult;
    }
  }
  return m;
}

std::vector<bool> enabledOf(const scg::net& n, const dense& m) {
  std::vector<bool> on;
  for (size_t t = 0; t < n.trans.size(); t++) {
    bool yes = true;
    for (const scg::atom& a : n.cond[t]) yes = yes && m[static_cast<size_t>(a.value)] >= a.mult;
    for (const scg::atom& a : n.inhibcond[t]) yes = yes && m[static_cast<size_t>(a.value)] < a.mult;
    on.push_back(yes);
  }
  return on;
}

// Nets with closed intervals only, and nets whose every interval has a strict end, where the
// default graph may hold classes that no run reaches: every witness and counter-example dates
// and replays, and every answer is the formula's value over the markings of every class of the
// whole exact graph.
TEST(checker, TimedRunsReplayAndAnswersMatchTheWholeGraph) {
  struct kind {
    const char* name;
    std::string (*draw)(std::mt19937&);
  };
  const kind kinds[] = {
      {"closed", [](std::mt19937& gen) { return closedOnly(scg::fixture::randomNet(gen)); }},
      {"strict", [](std::mt19937& gen) { return scg::fixture::strictNet(gen); }},
  };
  for (const kind& k : kinds) {
    SCOPED_TRACE(k.name);
    std::mt19937 gen{3};
    int replayedRuns = 0, wholeGraph = 0;
    for (int round = 0; round < 150; round++) {
      const std::string net = k.draw(gen);
      std::istringstream in(net);
      scg::SCG whole = scg::NewSCG(in, false, {}, true);
      ASSERT_FALSE(whole.Generate());
      const scg::net& n = whole.Net();
      std::vector<dense> markings;
      for (int64_t c = 0; c < whole.tables().states.size(); c++) {
        markings.push_back(denseOf(whole.rebuildClass(c).marking, n.places.size()));
      }
      std::vector<sform> forms;
      std::string file;
      for (int f = 0; f < 6; f++) {
        forms.push_back(randomForm(gen, static_cast<int>(n.places.size()),
                                   static_cast<int>(n.ntrans()), 2, true));
        file += (f % 2 == 0 ? "EF " : "AG ") + text(forms.back(), &n.places) + "\n";
      }
      SCOPED_TRACE(net + file);
      std::vector<bool> values[2];
      for (bool strong : {false, true}) {
        SCOPED_TRACE(strong ? "-S" : "-W");
        checked c = check(net, file, strong);
        for (size_t f = 0; f < forms.size(); f++) {
          const answer& a = c.ch->Answers()[f];
          ASSERT_TRUE(a.decided);
          values[strong].push_back(a.value);
          const bool ef = f % 2 == 0;
          bool some = false;
          for (const dense& m : markings) {
            some = some || (eval(forms[f], m, enabledOf(n, m)) == ef);
          }
          EXPECT_EQ(ef ? a.value : !a.value, some) << "property " << f + 1;
          if (a.evidence < 0) {
            wholeGraph++;
            continue;
          }
          scg::Result<datedRun> run = c.ch->RunTo(a.evidence, false);
          ASSERT_TRUE(run.ok()) << run.error().text;
          EXPECT_EQ(scg::fixture::replayed(n, run.value().items, run.value().dates), "");
          const dense end = playedMarking(n, run.value().items);
          EXPECT_EQ(eval(forms[f], end, enabledOf(n, end)), ef) << "property " << f + 1;
          replayedRuns++;
        }
        // The report dates every run it prints.
        scg::Result<std::string> report = c.ch->Report(false);
        EXPECT_TRUE(report.ok()) << report.error().text;
      }
      // Marking properties get the same answers in both semantics.
      EXPECT_EQ(values[0], values[1]);
    }
    EXPECT_GT(replayedRuns, 300);
    EXPECT_GT(wholeGraph, 300);
  }
}

// An unbounded net has an infinite graph: a property with a witness is still answered, after
// the classes up to the witness's depth, and the exploration stops there.
TEST(checker, WitnessOnAnInfiniteGraph) {
  checked c = check("pl p (1)\ntr t [1,2] p -> p q\n", "EF q >= 5\nAG q < 3", false);
  EXPECT_FALSE(c.ch->Complete());
  ASSERT_TRUE(c.ch->Answers()[0].decided && c.ch->Answers()[1].decided);
  EXPECT_TRUE(c.ch->Answers()[0].value);
  EXPECT_FALSE(c.ch->Answers()[1].value);
  scg::Result<datedRun> run = c.ch->RunTo(c.ch->Answers()[0].evidence, false);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run.value().names, (std::vector<std::string>{"t", "t", "t", "t", "t"}));
  EXPECT_EQ(run.value().dates.back(), (scg::rational{5, 1}));
  EXPECT_LE(c.ch->Counts().classes, 8);
}

}  // namespace
}  // namespace props
