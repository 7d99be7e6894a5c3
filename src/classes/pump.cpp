/*
 * Keeps, along a depth-first path, what is needed to detect a class that pumps tokens. The
 * constructor derives per place the most tokens any transition's condition needs and whether an
 * inhibitor arc tests it. push and truncate keep the path along with a per-domain chain of
 * positions, rooted in last_ and linked through entry.previous. summarise condenses a marking into
 * 64-bit place masks and a saturated total, which candidates compares before any costlier test.
 * growthOf, grows and repeats then make the exact checks on markings and on a run of firings.
 */
#include "classes/pump.hpp"

#include <cassert>

#include "classes/firing.hpp"

namespace scg {

pumpWatch::pumpWatch(const net& n)
    : n_(n),
      need_(static_cast<size_t>(n.nplaces()), 0),
      inhibited_(static_cast<size_t>(n.nplaces()), 0) {
  for (int64_t t = 0; t < n.ntrans(); t++) {
    int64_t added = 0;
    for (const atom& a : n.delta[static_cast<size_t>(t)]) {
      // An overflowing sum is counted as growth, so a net whose total change cannot be summed is
      // still watched.
      if (__builtin_add_overflow(added, a.mult, &added)) added = 1;
    }
    if (added > 0) watching_ = true;
    for (const atom& a : n.cond[static_cast<size_t>(t)]) {
      int64_t& need = need_[static_cast<size_t>(a.value)];
      need = std::max(need, a.mult);
    }
    for (const atom& a : n.inhibcond[static_cast<size_t>(t)]) {
      inhibited_[static_cast<size_t>(a.value)] = 1;
    }
  }
  for (size_t p = 0; p < need_.size(); p++) {
    // Places that no transition needs give 0 here, so fewestNeeded_ is then 0 and mayGrow accepts
    // any marked place.
    if (inhibited_[p] == 0) fewestNeeded_ = std::min(fewestNeeded_, need_[p]);
    // Such a place holds what is needed there even when it is empty.
    if (inhibited_[p] == 0 && need_[p] == 0) needNothing_ |= uint64_t{1} << (p % 64);
  }
}

pumpWatch::summary pumpWatch::summarise(const marking& m) const {
  // enough starts from needNothing_ because an unmarked place that nothing needs already holds
  // enough.
  summary s{0, 0, needNothing_, 0};
  for (const atom& a : m) {
    // The total saturates at INT64_MAX instead of overflowing. A saturated total disables the
    // total comparison in candidates.
    s.tokens = a.mult > saturated - s.tokens ? saturated : s.tokens + a.mult;
    const auto p = static_cast<size_t>(a.value);
    const uint64_t bit = uint64_t{1} << (p % 64);
    s.places |= bit;
    if (inhibited_[p] == 0 && a.mult >= need_[p]) {
      s.enough |= bit;
      if (a.mult > need_[p]) s.more |= bit;
    }
  }
  return s;
}

void pumpWatch::truncate(size_t depth) {
  while (path_.size() > depth) {
    // Each entry removed hands last_ of its domain back to the previous position of that domain,
    // so the chain stays consistent with the path.
    last_[static_cast<size_t>(path_.back().dbm)] = path_.back().previous;
    path_.pop_back();
  }
}

void pumpWatch::push(int64_t id, int64_t dbm) {
  const auto d = static_cast<size_t>(dbm);
  // last_ at least doubles when it grows, and new domains start at -1.
  if (d >= last_.size()) last_.resize(std::max(d + 1, 2 * last_.size()), -1);
  path_.push_back(entry{id, dbm, last_[d], false, {}});
  last_[d] = std::ssize(path_) - 1;
}

marking pumpWatch::growthOf(const marking& from, const marking& to) {
  marking growth;
  size_t i = 0;
  for (const atom& a : to) {
    // A place of from that is lower than to's current place is missing from to, so to does not
    // cover from.
    for (; i < from.size() && from[i].value < a.value; i++) {
      // A place marked in from and not in to.
      return {};
    }
    int64_t before = 0;
    if (i < from.size() && from[i].value == a.value) before = from[i++].mult;
    // A decrease, or a place of from left over after to ends, rules out a cover. Equal markings
    // give empty growth too. For from {p0:1, p2:3} and to {p0:1, p2:5, p3:1}, growth is {p2:2,
    // p3:1}.
    if (a.mult < before) return {};
    if (a.mult > before) growth.push_back(atom{a.value, a.mult - before});
  }
  if (i < from.size()) return {};
  return growth;
}

bool pumpWatch::grows(const marking& from, const marking& to) const {
  const marking growth = growthOf(from, to);
  if (growth.empty()) return false;
  for (const atom& g : growth) {
    const auto p = static_cast<size_t>(g.value);
    // A growing place tested by an inhibitor arc, or holding less in from than some transition
    // needs, could change enablings, so the pair is refused.
    if (inhibited_[p] != 0 || get(from, g.value) < need_[p]) return false;
  }
  return true;
}

bool pumpWatch::repeats(const marking& from, const std::vector<set::Set>& items,
                        const marking& growth) const {
  denseMarking tokens;
  tokens.resize(n_.nplaces());
  // tokens mirrors the current marking densely, so single places can be read without searching.
  tokens.add(from);
  marking m = from, next;
  set::Set enabled;
  for (const set::Set& fired : items) {
    n_.enabled(m, enabled);
    // Every place that grows must hold what every transition enabled here needs, before the
    // step and, for those the step does not fire, once its inputs have left.
    for (const atom& g : growth) {
      if (tokens.tokens[static_cast<size_t>(g.value)] < need_[static_cast<size_t>(g.value)]) {
        return false;
      }
    }
    // Applies the fired transitions' inputs, so tokens holds the marking left once they have left
    // it.
    for (int64_t t : fired) tokens.add(n_.inpt[static_cast<size_t>(t)]);
    for (const atom& g : growth) {
      const int64_t left = tokens.tokens[static_cast<size_t>(g.value)];
      for (int64_t u : enabled) {
        if (std::find(fired.begin(), fired.end(), u) != fired.end()) continue;
        if (left < get(n_.cond[static_cast<size_t>(u)], g.value)) return false;
      }
    }
    // A step that cannot fire from m ends the run as not repeating. tokens is then refreshed from
    // next for the following step.
    if (!fireMarking(n_, m, fired, next)) return false;
    tokens.resize(n_.nplaces());
    tokens.add(next);
    std::swap(m, next);
  }
  return true;
}

}  // namespace scg
