#include "runs/dates.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "net/fixture.hpp"
#include "runs/paths.hpp"
#include "runs/replay.hpp"
#include "twin/pnet.hpp"
#include "twin/twonet.hpp"

namespace scg {
namespace {

set::Set itemOf(const net& n, const std::string& names) {
  set::Set s;
  std::istringstream in(names);
  for (std::string name; in >> name;) s.push_back(fixture::trIndex(n, name));
  std::sort(s.begin(), s.end());
  return s;
}

std::string datesText(const Result<std::vector<rational>>& r) {
  if (!r.ok()) return r.error().text;
  std::string s;
  for (const rational& d : r.value()) {
    if (!s.empty()) s += ' ';
    s += d.String();
  }
  return s;
}

TEST(Rational, String) {
  struct Case {
    rational r;
    std::string text;
  };
  for (const Case& c : {Case{{0, 1}, "0"}, Case{{3, 1}, "3"}, Case{{-4, 1}, "-4"},
                        Case{{5, 2}, "2.5"}, Case{{1, 20}, "0.05"}, Case{{-1, 8}, "-0.125"},
                        Case{{123, 100}, "1.23"}, Case{{1, 3}, "1/3"}, Case{{-7, 6}, "-7/6"}}) {
    EXPECT_EQ(c.r.String(), c.text);
  }
}

// Hand-worked runs: the dates each firing gets, or why there are none.
TEST(FiringDates, HandWorkedRuns) {
  struct Case {
    std::string what, net;
    std::vector<std::string> items;
    std::string dates;
  };
  const std::vector<Case> cases = {
      {"the earliest date", "pl p (1)\ntr t [2,5] p -> q\n", {"t"}, "2"},
      {"open on the left: the next integer", "pl p (1)\ntr t ]2,5] p -> q\n", {"t"}, "3"},
      {"no integer inside: the middle", "pl p (1)\ntr t ]0,1[ p -> q\n", {"t"}, "0.5"},
      {"a range of one point", "pl p (1)\ntr t [3,3] p -> q\n", {"t"}, "3"},
      {"re-enabled by its own firing", "pl p (1)\ntr t [2,2] p -> p\n", {"t", "t", "t"}, "2 4 6"},
      {"later firings push an earlier one late",
       "pl p (1)\npl r (1)\ntr a [0,10] p -> q\ntr b [2,2] q -> \ntr c [7,7] r ->\n",
       {"a", "c", "b"},
       "5 7 7"},
      {"persistent across a firing keeps its clock",
       "pl p (1)\npl r (1)\ntr t [4,4] p -> \ntr u [1,1] r -> r2\n",
       {"u", "t"},
       "1 4"},
      {"a transition that must fire first",
       "pl p (1)\npl r (1)\ntr t [3,w[ p ->\ntr u [1,1] r ->\n",
       {"t"},
       "infeasible: no dates let these firings happen in this order"},
      {"disabled by an inhibitor arc before its deadline",
       "pl p (1)\npl r (1)\ntr t [1,1] p -> i\ntr u [2,2] r i?-1 -> \n",
       {"t"},
       "1"},
      {"an inhibitor arc does not save an overdue transition",
       "pl p (1)\npl r (1)\ntr t [1,1] p -> i\ntr u [0,0] r i?-1 -> \n",
       {"t"},
       "infeasible: no dates let these firings happen in this order"},
      {"a read arc keeps its reader enabled",
       "pl p (1)\npl q (1)\ntr t [2,2] p?1 -> q\ntr u [1,1] q -> \n",
       {"u", "t"},
       "1 2"},
      {"a consumed token restarts the clock",
       "pl p (1)\npl r (1)\ntr t [2,2] p -> \ntr u [1,1] p r -> p\n",
       {"u", "t"},
       "1 3"},
      {"two transitions fired together",
       "pl p (1)\npl q (1)\ntr a [1,4] p -> \ntr b [2,6] q -> \n",
       {"a b"},
       "2"},
      {"strict bounds in a row",
       "pl p (1)\npl r (1)\ntr t ]0,1] p -> p2\ntr u ]0,1] p2 -> \ntr v [0,1[ r -> \n",
       {"t", "u", "v"},
       "0.5 0.8 0.9"},
      // d1 >= 1, d3 >= d1 + 1 and d4 >= d3 + 1, while t3 (enabled from 0 to firing 4) gives
      // d4 <= 3: so d3 = 2; but t0 fires at d2 > 2 before t1 fires at d3. The linear graph offers
      // this path, having kept t3 - t1 <= 1 where t3 < 1 and t1 >= 0 imply t3 - t1 < 1.
      {"a linear graph path that no dates allow",
       "tr t0 ]2,w[ p0 -> p1\ntr t1 [1,3] p1 p0?-3 ->\ntr t2 [3,6] p0 ->\ntr t3 ]2,3] p1 ->\n"
       "pl p0 (2)\npl p1 (2)\n",
       {"t1", "t0", "t1", "t1"},
       "infeasible: no dates let these firings happen in this order"},
      {"not enabled",
       "pl p (1)\ntr t [0,1] p -> q\ntr u [0,1] q -> \n",
       {"u"},
       "firing 1: u is not enabled"},
      {"a set taking more tokens than there are",
       "pl p (1)\ntr a [0,1] p -> \ntr b [0,1] p -> \n",
       {"a b"},
       "firing 1: the transitions take more tokens than there are"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<net> n = fixture::parseNet(c.net);
    std::vector<set::Set> items;
    for (const std::string& i : c.items) items.push_back(itemOf(*n, i));
    Result<std::vector<rational>> dates = firingDates(*n, items);
    EXPECT_EQ(datesText(dates), c.dates);
    if (dates.ok()) {
      EXPECT_EQ(fixture::replayed(*n, items, dates.value()), "");
    }
  }
}

// A long run whose constraints overlap only a few firings at a time costs a pass, not the
// square of its length.
TEST(FiringDates, LongRun) {
  std::shared_ptr<net> n = fixture::parseNet(
      "pl p (1)\npl r (1)\ntr t ]0,2] p -> q\ntr u [1,1] q -> p\ntr v [0,3] r -> r\n");
  const int64_t t = fixture::trIndex(*n, "t"), u = fixture::trIndex(*n, "u"),
                v = fixture::trIndex(*n, "v");
  std::vector<set::Set> items;
  for (int k = 0; k < 50000; k++) {
    items.push_back({t});
    items.push_back({v});
    items.push_back({u});
  }
  Result<std::vector<rational>> dates = firingDates(*n, items);
  ASSERT_TRUE(dates.ok()) << dates.error().text;
  EXPECT_EQ(fixture::replayed(*n, items, dates.value()), "");
}

// The net with every interval end closed: ]a, becomes [a, and ,b[ becomes ,b] (w[ stays).
std::string closedOnly(std::string text) {
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == ']' && i + 1 < text.size() && std::isdigit(text[i + 1]) != 0) text[i] = '[';
    if (text[i] == '[' && i > 0 && std::isdigit(text[i - 1]) != 0) text[i] = ']';
  }
  return text;
}

// Every path to every class of random graphs, single nets in both semantics, twin machines in
// both semantics and nets with firing sets (of a twin product, and of pxl lines), gets dates
// that the replay accepts. With closed intervals every path has dates. With strict bounds some
// paths have none, and rightly: the graphs keep a bound x <= v where x < v is implied (at equal
// values the non-strict bound is kept), so a transition may be let fire where it cannot, as the
// hand-worked run "a linear graph path that no dates allow" shows; those are counted.
TEST(FiringDates, PathsOfRandomGraphsReplay) {
  std::mt19937 gen{1};
  int checked = 0, withoutDates = 0;
  for (int iter = 0; iter < 150; iter++) {
    const std::string drawn = fixture::randomNet(gen, {"", "a", "b", "f"});
    const std::string unlabelled = fixture::randomNet(gen);
    for (bool closed : {true, false}) {
      for (int mode = 0; mode < 6; mode++) {
        std::string text = mode == 5 ? unlabelled + "pxl t0 t1\n" : drawn;
        if (mode == 5 && unlabelled.find("tr t1 ") == std::string::npos) continue;
        if (closed) text = closedOnly(text);
        std::istringstream in(text);
        std::optional<SCG> g;
        if (mode <= 1) g = NewSCG(in, mode == 1);
        if (mode == 2 || mode == 3) g = NewTwinSCG(in, "f", mode == 3);
        if (mode == 4) g = NewTwinPSCG(in, "f", false);
        if (mode == 5) g = NewSCG(in, false);
        SCOPED_TRACE(text + "mode " + std::to_string(mode));
        ASSERT_FALSE(g->Generate());
        const int64_t classes = std::min<int64_t>(g->tables().states.size(), 60);
        for (int64_t c = 0; c < classes; c++) {
          Result<std::vector<pathStep>> path = shortestPath(*g, c, false);
          ASSERT_TRUE(path.ok()) << path.error().text;
          std::vector<set::Set> items = itemsOf(path.value());
          Result<std::vector<rational>> dates = firingDates(g->Net(), items);
          if (!closed && !dates.ok()) {
            ASSERT_EQ(dates.error().text.rfind("infeasible", 0), 0u) << dates.error().text;
            withoutDates++;
            continue;
          }
          ASSERT_TRUE(dates.ok()) << "class " << c << ": " << dates.error().text;
          ASSERT_EQ(fixture::replayed(g->Net(), items, dates.value()), "") << "class " << c;
          checked++;
        }
      }
    }
  }
  EXPECT_GT(checked, 5000);
  EXPECT_LT(withoutDates, checked / 20);
}

}  // namespace
}  // namespace scg
