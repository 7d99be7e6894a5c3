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
  parent[0] = 0;
  for (size_t head = 0; head < queue.size() && parent[static_cast<size_t>(target)] < 0; head++) {
    int64_t c = queue[head];
    auto [first, last] = g.tables().graph[c];
    int64_t k = 0;
    for (auto it = first; it != last; ++it, k++) {
      size_t s = static_cast<size_t>(*it);
      if (parent[s] >= 0) continue;
      parent[s] = c;
      item[s] = k;
      queue.push_back(*it);
    }
  }
  if (parent[static_cast<size_t>(target)] < 0) {
    return Error{"class " + itoa(target) + " is not reachable"};
  }
  std::vector<pathStep> steps;
  for (int64_t c = target; c != 0; c = parent[static_cast<size_t>(c)]) {
    steps.push_back({parent[static_cast<size_t>(c)], "", {}});
    pathStep& step = steps.back();
    int64_t k = 0, wanted = item[static_cast<size_t>(c)];
    g.walkClass(
        step.from, [](const workTask&) {},
        [&](const scg::SYSTEM& sys, int64_t) {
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
  out += steps.empty() ? std::string("0") : dates.value().back().String();
  out += '\n';
  return out;
}

}  // namespace scg
