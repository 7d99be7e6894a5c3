/*
 * Closes the priority sets transitively in place, layer by layer. A set is closed by merging in
 * the sets of its members once every member is already done. A round that closes nothing means a
 * cycle.
 */
#include "scg/net.hpp"

namespace scg {

Status net::prioclosure() {
  if (!hasprio) return std::nullopt;
  set::Set done, work;
  for (int64_t t = 0; t < static_cast<int64_t>(prio.size()); t++) {
    if (prio[static_cast<size_t>(t)].empty()) {
      done.push_back(t);
    } else {
      work.push_back(t);
    }
  }
  // When every transition has a non-empty set there is nothing to start the layering from.
  if (work.empty()) return Error{"problem with priorities, no minimal elements"};
  while (!work.empty()) {
    set::Set nextDone = done, nextWork;
    for (int64_t t : work) {
      set::Set& pt = prio[static_cast<size_t>(t)];
      if (!set::Included(pt, done)) {
        nextWork.push_back(t);
        continue;
      }
      const set::Set before = pt;
      for (int64_t v : before) pt = set::Union(pt, prio[static_cast<size_t>(v)]);
      nextDone = set::Add(std::move(nextDone), t);
    }
    // No transition moved to done in this round; a transition found in its own set is named in the
    // message.
    if (nextWork.size() == work.size()) {
      for (int64_t t : work) {
        if (set::Member(prio[static_cast<size_t>(t)], t) >= 0) {
          return Error{"cyclic dependencies in priority for " + trans[static_cast<size_t>(t)]};
        }
      }
      return Error{"cyclic dependencies between priorities"};
    }
    done = std::move(nextDone);
    work = std::move(nextWork);
  }
  return std::nullopt;
}

}  // namespace scg
