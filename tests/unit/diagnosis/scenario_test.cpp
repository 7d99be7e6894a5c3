#include "diagnosis/scenario.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diagnosis/diagnoser.hpp"
#include "lang/parser.hpp"
#include "net/fixture.hpp"
#include "runs/dates.hpp"
#include "runs/replay.hpp"

namespace scg {
namespace {

// The counter-examples of random nets whose fault is not diagnosable are runs of the twin
// machine: the replay accepts their dates, and the loop can fire again where it ends. With
// strict interval ends a counter-example may get no dates (the class graph keeps a non-strict
// bound where a strict one holds); those are counted. A loop found away from the search path
// is a hand case of the command-line tests.
TEST(Scenario, CounterExamplesOfRandomNetsReplay) {
  std::mt19937 gen{3};
  int checked = 0, withoutDates = 0;
  for (int iter = 0; iter < 400; iter++) {
    const std::string text = fixture::randomNet(gen, {"", "a", "f", "f"});
    std::istringstream in(text);
    std::unique_ptr<Diagnoser> made = NewDiagnoser(in, "f");
    auto& d = dynamic_cast<diagnoser&>(*made);
    ASSERT_FALSE(d.Explore());
    if (d.isdiag) continue;
    SCOPED_TRACE(text);
    Result<lasso> run = counterExample(d, false);
    ASSERT_TRUE(run.ok()) << run.error().text;
    const lasso& l = run.value();
    ASSERT_LT(l.loopFrom, std::ssize(l.steps));
    std::vector<set::Set> items = itemsOf(l.steps);
    const net& n = *d.twin()->net;
    std::vector<set::Set> twice = items;
    twice.insert(twice.end(), items.begin() + l.loopFrom, items.end());
    Result<std::vector<dateConstraint>> again = firingConstraints(n, twice);
    ASSERT_TRUE(again.ok()) << again.error().text;
    Result<std::vector<rational>> dates = firingDates(n, items);
    if (!dates.ok()) {
      ASSERT_EQ(dates.error().text.rfind("infeasible", 0), 0u) << dates.error().text;
      withoutDates++;
      continue;
    }
    ASSERT_EQ(fixture::replayed(n, items, dates.value()), "");
    Result<std::string> shown = scenarioText(d, false);
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(shown.value().rfind("# scenario\n", 0), 0u);
    checked++;
  }
  EXPECT_GT(checked, 30);
  EXPECT_LT(withoutDates, checked / 5);
}

// The loops of hand-made lassos: a transition persistent across every firing of the loop holds
// time under its deadline, counted from the date it was last newly enabled, the earliest of
// them named; failing that, a turn that takes no time is flagged.
TEST(Scenario, LoopsThatLetNoTimePass) {
  // go enables h at its date; u loops alone; k takes c and gives it back, so that h is newly
  // enabled again at each k; late is enabled from 0 to the end.
  const std::string withLate =
      "pl a (1)\npl b (1)\npl e (1)\ntr go [2,3] a -> c\ntr h [0,5] c -> d\n"
      "tr u [0,1] b -> b\ntr k [0,1] b c -> b c\ntr late [0,9] e -> f\n";
  const std::string withoutLate =
      "pl a (1)\npl b (1)\ntr go [2,2] a -> c\ntr h [0,5] c -> d\ntr u [0,1] b -> b\n"
      "tr k [0,1] b c -> b c\n";
  const dateSpan upToOne{0, true, true, 1, true}, none{0, true, true, 0, true};
  struct Case {
    const char* why;
    const std::string& text;
    std::vector<std::string> fired;
    int64_t loopFrom;
    std::vector<rational> dates;
    dateSpan turn;
    zenoLoop::kind how;
    std::string holder;
    rational by;
  };
  for (const Case& c : {
           Case{"h enabled at 2, before late's 9",
                withLate,
                {"go", "u"},
                1,
                {{2, 1}, {2, 1}},
                upToOne,
                zenoLoop::deadline,
                "h",
                {7, 1}},
           Case{"go before it fires",
                withLate,
                {"u"},
                0,
                {{1, 2}},
                upToOne,
                zenoLoop::deadline,
                "go",
                {3, 1}},
           Case{"h enabled at a fraction of a date",
                withLate,
                {"u", "go", "u"},
                2,
                {{1, 2}, {5, 2}, {5, 2}},
                upToOne,
                zenoLoop::deadline,
                "h",
                {15, 2}},
           Case{"k makes h new at each turn, late holds",
                withLate,
                {"go", "k"},
                1,
                {{2, 1}, {2, 1}},
                upToOne,
                zenoLoop::deadline,
                "late",
                {9, 1}},
           Case{"k makes h new at each turn",
                withoutLate,
                {"go", "k"},
                1,
                {{2, 1}, {2, 1}},
                upToOne,
                zenoLoop::none,
                "",
                {}},
           Case{"no holder, no time",
                withoutLate,
                {"go", "k"},
                1,
                {{2, 1}, {2, 1}},
                none,
                zenoLoop::noTime,
                "",
                {}},
       }) {
    SCOPED_TRACE(c.why);
    std::istringstream in(c.text);
    parser p(in);
    ASSERT_FALSE(p.parse());
    const net& n = *p.net;
    auto index = [&](const std::string& name) {
      for (int64_t t = 0; t < n.ntrans(); t++) {
        if (n.trans[static_cast<size_t>(t)] == name) return t;
      }
      return int64_t{-1};
    };
    lasso run;
    for (const std::string& t : c.fired) run.steps.push_back(pathStep{0, t, {index(t)}});
    run.loopFrom = c.loopFrom;
    const zenoLoop z = zenoOf(n, run, c.dates, c.turn);
    EXPECT_EQ(z.how, c.how);
    if (c.how != zenoLoop::deadline) continue;
    EXPECT_EQ(z.holder, index(c.holder));
    EXPECT_EQ(z.by, c.by);
  }
}

}  // namespace
}  // namespace scg
