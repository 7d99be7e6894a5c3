/*
 * Turns runs of a generated state class graph into dated firing listings. shortestPath searches
 * the class successor lists breadth first from class 0, then follows parent links back from the
 * target. For each link it walks the predecessor class again to recover the chosen item's name and
 * fired transitions. printPath and unboundedText pass the fired sets through itemsOf to
 * firingDates and print one "DATE NAME" line per firing. For unboundedText, stepsAlong follows a
 * given class sequence through walkPath instead of searching.
 */
#include "runs/paths.hpp"

#include <algorithm>
#include <utility>

#include "net/text.hpp"

namespace scg {

Result<std::vector<pathStep>> shortestPath(const SCG& g, int64_t target, bool uselt) {
  const int64_t classes = g.tables().states.size();
  if (target < 0 || target >= classes) {
    return Error{"no class " + itoa(target) + " in a graph of " + itoa(classes) + " classe(s)"};
  }
  // Per class reached: the class before it and the position of the item in that class's list.
  std::vector<int64_t> parent(static_cast<size_t>(classes), -1);
  std::vector<int64_t> item(static_cast<size_t>(classes), -1);
  std::vector<int64_t> queue{0};
  // Class 0 is marked as its own parent so it is never queued again, and the walk back stops on
  // reaching it before reading that entry.
  parent[0] = 0;
  // The search stops once the target has a parent; being breadth first, the first time a class is
  // reached is by the fewest firings.
  for (size_t head = 0; head < queue.size() && parent[static_cast<size_t>(target)] < 0; head++) {
    int64_t c = queue[head];
    auto [first, last] = g.tables().graph[c];
    int64_t k = 0;
    for (auto it = first; it != last; ++it, k++) {
      size_t s = static_cast<size_t>(*it);
      if (parent[s] >= 0) continue;
      parent[s] = c;
      // k is the item's position in c's successor list; the walk back counts items to this same
      // position.
      item[s] = k;
      queue.push_back(*it);
    }
  }
  if (parent[static_cast<size_t>(target)] < 0) {
    return Error{"class " + itoa(target) + " is not reachable"};
  }
  std::vector<pathStep> steps;
  // Steps come out target first, then are reversed: for 0 to 3 to 5, steps from 3 then from 0
  // become from 0, from 3. A target of 0 gives no steps.
  for (int64_t c = target; c != 0; c = parent[static_cast<size_t>(c)]) {
    steps.push_back({parent[static_cast<size_t>(c)], "", {}});
    pathStep& step = steps.back();
    int64_t k = 0, wanted = item[static_cast<size_t>(c)];
    g.walkClass(
        step.from, [](const workTask&) {},
        [&](const scg::SYSTEM& sys, int64_t) {
          // Only the item at the position recorded during the search fills in the step; every
          // other item the walk reports is counted and skipped.
          if (k++ != wanted) return;
          step.name = sys.Name(uselt);
          step.fired = sys.Fired();
        });
  }
  std::reverse(steps.begin(), steps.end());
  return steps;
}

std::vector<set::Set> itemsOf(const std::vector<pathStep>& steps) {
  std::vector<set::Set> items;
  items.reserve(steps.size());
  for (const pathStep& s : steps) items.push_back(s.fired);
  return items;
}

Result<std::string> printPath(const SCG& g, int64_t target, bool uselt) {
  Result<std::vector<pathStep>> path = shortestPath(g, target, uselt);
  if (!path.ok()) return path.error();
  const std::vector<pathStep>& steps = path.value();
  // Each step's fired set is dated in order; on failure exactHint adds to the message before it is
  // prefixed with the target class.
  Result<std::vector<rational>> dates = firingDates(g.Net(), itemsOf(steps));
  if (!dates.ok()) {
    const Error err = exactHint(dates.error(), g.Net(), g.SYSTEM().Exact());
    return Error{"path to class " + itoa(target) + ": " + err.text};
  }
  std::string out = "# path to class ";
  appendInt(out, target);
  out += '\n';
  for (size_t k = 0; k < steps.size(); k++) {
    out += dates.value()[k].String();
    out += ' ';
    out += steps[k].name;
    out += '\n';
  }
  out += "# class ";
  appendInt(out, target);
  out += " entered at ";
  // With no steps (target 0) the class is entered at date 0, and dates.value() is never read.
  out += steps.empty() ? std::string("0") : dates.value().back().String();
  out += '\n';
  return out;
}

std::vector<pathStep> stepsAlong(const SCG& g, const std::vector<int64_t>& classes, bool uselt) {
  std::vector<pathStep> steps;
  size_t k = 0;
  g.walkPath(classes, [&](const scg::SYSTEM& sys) {
    steps.push_back(pathStep{classes[k++], sys.Name(uselt), sys.Fired()});
  });
  return steps;
}

std::string unboundedText(const SCG& g, const pumpingRun& run, bool uselt) {
  const net& n = g.Net();
  std::string out = "The net is unbounded: place";
  if (run.growth.size() > 1) out += 's';
  std::string added;
  for (const atom& a : run.growth) {
    out += ' ';
    out += n.places[static_cast<size_t>(a.value)];
    if (!added.empty()) added += ' ';
    added += n.places[static_cast<size_t>(a.value)];
    // A multiplicity is shown only when it is not 1: growth on p once and q twice gives "p q*2".
    if (a.mult != 1) {
      added += '*';
      appendInt(added, a.mult);
    }
  }
  out += run.growth.size() > 1 ? " grow forever\n" : " grows forever\n";
  const int64_t target = run.classes.back();
  const std::vector<pathStep> steps = stepsAlong(g, run.classes, uselt);
  Result<std::vector<rational>> dates = firingDates(n, itemsOf(steps));
  // A dating failure still leaves the loop summary below appended after the message.
  if (!dates.ok()) {
    out += "# path to class " + itoa(target) + ": " + dates.error().text + '\n';
  } else {
    out += "# path to class " + itoa(target) + '\n';
    for (size_t k = 0; k < steps.size(); k++) {
      out += dates.value()[k].String() + ' ' + steps[k].name + '\n';
    }
    out += "# class " + itoa(target) + " entered at " + dates.value().back().String() + '\n';
  }
  // run.from is a position in run.classes counted from 0, printed counted from 1.
  out += "# loop from firing " + itoa(static_cast<int64_t>(run.from) + 1) +
         ", back to the firing domain of class " + itoa(run.classes[run.from]) +
         ": each turn adds " + added;
  return out;
}

}  // namespace scg
