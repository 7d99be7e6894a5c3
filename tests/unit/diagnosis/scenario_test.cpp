#include "diagnosis/scenario.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "diagnosis/diagnoser.hpp"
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

}  // namespace
}  // namespace scg
