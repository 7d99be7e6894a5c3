/*
 * Turns the diagnoser's search path into a lasso run of the twin machine, dates its firings, and
 * writes it out as a scenario, the runs of the two copies and what they show, or as a warning
 * about a loop that cannot let time pass. counterExample replays the path in a twosystem of its
 * own; when the closing class is not on the path, it searches again from that class for a way
 * back. datedCounterExample adds dates and the time one turn of the loop takes, and both
 * scenarioText and counterExampleZeno start from its result.
 */
#include "diagnosis/scenario.hpp"

#include <utility>

#include "classes/firing.hpp"
#include "classes/scg.hpp"
#include "net/text.hpp"
#include "runs/dates.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

pathStep stepOf(const twosystem& sys, int64_t from, bool uselt) {
  return pathStep{from, sys.Name(uselt), sys.Fired()};
}

}  // namespace

Result<lasso> counterExample(const diagnoser& d, bool uselt) {
  twosystem sys(d.twin(), false, d.exact());
  lasso run;
  const std::vector<diagnoser::entry>& path = d.stack();
  for (size_t k = 0; k < path.size(); k++) {
    // Each step is a class of the path and the firing taken from it, which leads to the next class
    // on the path.
    sys.Range(rebuildClass(sys, d.reachables(), path[k].id));
    sys.Seek(path[k].pos);
    run.steps.push_back(stepOf(sys, path[k].id, uselt));
    // Classes on the path are distinct, so at most one step matches the closing class.
    if (path[k].id == d.loop) run.loopFrom = static_cast<int64_t>(k);
  }
  bool onPath = false;
  for (const diagnoser::entry& e : path) onPath = onPath || e.id == d.loop;
  if (onPath) return run;
  // The class closed on leads to a loop elsewhere: the first depth-first path from it that
  // comes back to a class of its own.
  reachables found;
  // Searched in a fresh table, so the closing class is number 0 here, and the ids of the steps
  // added after the path are numbers in this table.
  workTask start = rebuildClass(sys, d.reachables(), d.loop);
  found.addState(start);
  std::vector<std::pair<int64_t, size_t>> stack{{0, 0}};
  std::vector<bool> live{true};
  workTask succ;
  int64_t back = -1;
  while (!stack.empty() && back < 0) {
    auto [id, pos] = stack.back();
    sys.Range(rebuildClass(sys, found, id));
    sys.Seek(pos);
    // A class with no firing left is no longer live, and its parent moves on to its next firing.
    if (!sys.HasNext()) {
      live[at(id)] = false;
      stack.pop_back();
      if (!stack.empty()) stack.back().second++;
      continue;
    }
    if (!sys.FireInto(succ)) return tokenOverflow(sys);
    auto [next, known] = found.addState(succ);
    // Reaching a class on this search's own path closes the loop; reaching a finished class is
    // skipped.
    if (known && live[at(next)]) {
      back = next;
    } else if (known) {
      stack.back().second++;
    } else {
      live.push_back(true);
      stack.push_back({next, 0});
    }
  }
  // The diagnoser knew that a loop can be reached: the search cannot end without one.
  if (back < 0) return Error{"no loop found after class " + itoa(d.loop)};
  // These steps follow the diagnoser's path, whose last firing leads to the closing class, which
  // is the first class here; loopFrom points at the class the run returns to.
  for (auto [id, pos] : stack) {
    sys.Range(rebuildClass(sys, found, id));
    sys.Seek(pos);
    if (id == back) run.loopFrom = std::ssize(run.steps);
    run.steps.push_back(stepOf(sys, id, uselt));
  }
  return run;
}

namespace {

// The counter-example of d with its dates and the time one turn of its loop takes; empty
// when no dates allow its firings (the text says why).
struct datedLasso {
  lasso run;
  std::vector<set::Set> items;
  std::vector<rational> dates;
  dateSpan turn{};
  std::string infeasible;
};

Result<datedLasso> datedCounterExample(const diagnoser& d, bool uselt) {
  Result<lasso> found = counterExample(d, uselt);
  if (!found.ok()) return found.error();
  datedLasso out;
  out.run = std::move(found.value());
  const net& n = *d.twin()->net;
  out.items = itemsOf(out.run.steps);
  Result<std::vector<dateConstraint>> cs = firingConstraints(n, out.items);
  Result<std::vector<rational>> dates = firingDates(n, out.items);
  if (!cs.ok() || !dates.ok()) {
    // A failure to build the constraints is reported as it is; a failure to find dates gets a hint
    // that depends on exact.
    out.infeasible = cs.ok() ? exactHint(dates.error(), n, d.exact()).text : cs.error().text;
    // An infeasible run is not an error: it comes back with infeasible set and with no dates.
    return out;
  }
  Result<dateSpan> turn =
      spanOf(cs.value(), dates.value(), out.run.loopFrom, std::ssize(out.items));
  if (!turn.ok()) {
    out.infeasible = turn.error().text;
    return out;
  }
  out.dates = std::move(dates.value());
  out.turn = turn.value();
  return out;
}

}  // namespace

Result<zenoLoop> counterExampleZeno(const diagnoser& d) {
  Result<datedLasso> found = datedCounterExample(d, false);
  if (!found.ok()) return found.error();
  const datedLasso& c = found.value();
  // With no dates, the loop cannot be judged, so a default zenoLoop is returned.
  if (!c.infeasible.empty()) return zenoLoop{};
  return zenoOf(*d.twin()->net, c.run, c.dates, c.turn);
}

std::string zenoWarning(const net& n, const zenoLoop& z) {
  switch (z.how) {
    case zenoLoop::deadline:
      return "# warning: the loop of the counter-example cannot let time pass beyond a date: " +
             n.trans[at(z.holder)] +
             " stays enabled all along it and must fire by then; such a run is not a real "
             "behaviour\n";
    case zenoLoop::noTime:
      return "# warning: one turn of the loop of the counter-example takes no time at all: such "
             "a run never lets time pass and is not a real behaviour\n";
    case zenoLoop::none:
      break;
  }
  // zenoLoop::none gives an empty warning.
  return "";
}

std::string zenoReason(const net& n, const zenoLoop& z) {
  switch (z.how) {
    case zenoLoop::deadline:
      return "that loop cannot let time pass beyond a date: " + n.trans[at(z.holder)] +
             " stays enabled all along it and must fire by then";
    case zenoLoop::noTime:
      return "one turn of that loop takes no time at all";
    case zenoLoop::none:
      break;
  }
  return "";
}

Result<std::string> scenarioText(const diagnoser& d, bool uselt) {
  Result<datedLasso> found = datedCounterExample(d, uselt);
  if (!found.ok()) return found.error();
  const datedLasso& c = found.value();
  if (!c.infeasible.empty()) return "# scenario: " + c.infeasible + "\n";
  const lasso& run = c.run;
  const std::vector<set::Set>& items = c.items;
  const twonet& tn = *d.twin();
  const net& n = *tn.net;
  const dateSpan& turn = c.turn;
  std::vector<std::string> when;
  for (const rational& r : c.dates) when.push_back(r.String());

  std::string out = "# scenario\n";
  // One line per step: its date as a rational, then the name of its firing.
  for (size_t k = 0; k < run.steps.size(); k++) out += when[k] + ' ' + run.steps[k].name + '\n';
  out += loopText(n, run, c.dates, turn);
  // Copy 2 holds the transitions of the original net without the fault ones, in order.
  const net& original = d.original();
  std::vector<int64_t> kept;
  // Example: original transitions a, f, b, where f carries the fault label, give kept = [0, 2], so
  // twin transition t1+1 maps back to b.
  for (int64_t t = 0; t < original.ntrans(); t++) {
    if (original.label[at(t)] != tn.fault) kept.push_back(t);
  }
  std::string copy1 = "# copy 1\n", copy2 = "# copy 2\n", observed = "# observed\n";
  for (size_t k = 0; k < items.size(); k++) {
    for (int64_t t : items[k]) {
      // Twin transitions below t1 belong to copy 1 and share their index with the original net.
      if (t < tn.t1) {
        copy1 += when[k] + ' ' + original.trans[at(t)] + '\n';
      } else {
        copy2 += when[k] + ' ' + original.trans[at(kept[at(t - tn.t1)])] + '\n';
      }
    }
    // The step's label is read from its first transition; an empty label or the fault label is not
    // observed.
    const std::string& l = n.label[at(items[k][0])];
    if (!l.empty() && l != tn.fault) observed += when[k] + ' ' + l + '\n';
  }
  return out + copy1 + copy2 + observed;
}

}  // namespace scg
