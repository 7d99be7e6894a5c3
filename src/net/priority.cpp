#include <algorithm>

#include "net/net.hpp"

namespace scg {

Status net::prioclosure() {
  if (!hasprio) return std::nullopt;
  const size_t nt = prio.size();
  if (std::all_of(prio.begin(), prio.end(), [](const set::Set& s) { return s.empty(); })) {
    return Error{"problem with priorities, no minimal elements"};
  }
  // A transition is closed once every transition it has priority over is: the passes over the
  // transitions left to close come to the same sets as closing each transition when its last
  // member closes, which costs the size of the closed relation instead of a walk per pass.
  std::vector<size_t> pending(nt);
  std::vector<set::Set> dependents(nt);
  std::vector<size_t> ready;
  for (size_t t = 0; t < nt; t++) {
    pending[t] = prio[t].size();
    for (int64_t u : prio[t]) dependents[static_cast<size_t>(u)].push_back(static_cast<int64_t>(t));
    if (pending[t] == 0) ready.push_back(t);
  }
  set::Set closed;
  while (!ready.empty()) {
    size_t u = ready.back();
    ready.pop_back();
    for (int64_t dependent : dependents[u]) {
      size_t t = static_cast<size_t>(dependent);
      if (--pending[t] > 0) continue;
      // Every member of prio[t] is closed: prio[t] and their sets make the closed set of t.
      closed = prio[t];
      for (int64_t v : prio[t]) {
        const set::Set& pv = prio[static_cast<size_t>(v)];
        closed.insert(closed.end(), pv.begin(), pv.end());
      }
      std::sort(closed.begin(), closed.end());
      closed.erase(std::unique(closed.begin(), closed.end()), closed.end());
      prio[t].swap(closed);
      ready.push_back(t);
    }
  }
  // The transitions left are those from which a cycle can be reached; their sets are unchanged.
  bool blocked = false;
  for (size_t t = 0; t < nt; t++) {
    if (pending[t] == 0) continue;
    blocked = true;
    if (set::Member(prio[t], static_cast<int64_t>(t)) >= 0) {
      return Error{"cyclic dependencies in priority for " + trans[t]};
    }
  }
  if (blocked) return Error{"cyclic dependencies between priorities"};
  return std::nullopt;
}

}  // namespace scg
