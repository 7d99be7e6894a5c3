#pragma once

// An independent replay of the firing rules of time Petri nets over exact dates, sharing no code
// with the date function: dense token counts, one enabling date per transition.

#include <cstdint>
#include <string>
#include <vector>

#include "net/net.hpp"
#include "runs/dates.hpp"
#include "set/set.hpp"

namespace scg::fixture {

__extension__ typedef __int128 wide;

__extension__ typedef __int128 wide;

// A fraction p/q with q > 0, compared by cross products (the tests' values stay small).
struct frac {
  wide p = 0, q = 1;
};
inline bool less(frac a, frac b) { return a.p * b.q < b.p * a.q; }
inline frac minus(frac a, frac b) { return {a.p * b.q - b.p * a.q, a.q * b.q}; }
inline frac whole(int64_t v) { return {v, 1}; }

// Plays a run on dense token counts, keeping the date at which each enabled transition was last
// newly enabled, and says what breaks the rules of time Petri nets, if anything.
class replay {
 public:
  explicit replay(const net& n) : n_(n), tokens_(n.places.size(), 0), since_(n.trans.size()) {
    for (const atom& a : n.initialMarking) tokens_[static_cast<size_t>(a.value)] = a.mult;
    for (size_t t = 0; t < n.trans.size(); t++) on_.push_back(enabledIn(tokens_, t));
  }

  // Fires the transitions of item together at date d; the empty string when that is allowed.
  std::string step(const set::Set& item, frac d) {
    if (less(d, now_)) return "time goes back";
    for (size_t u = 0; u < n_.trans.size(); u++) {
      if (!on_[u]) continue;
      frac waited = minus(d, since_[u]);
      const Bound& r = n_.staticInterval[u].right;
      if (r.kind == BCLOSED && less(whole(r.value), waited)) return n_.trans[u] + " overdue";
      if (r.kind == BOPEN && !less(waited, whole(r.value))) return n_.trans[u] + " overdue";
    }
    std::vector<int64_t> rest = tokens_;
    std::vector<bool> fired(n_.trans.size(), false);
    for (int64_t t : item) {
      size_t u = static_cast<size_t>(t);
      if (!on_[u]) return n_.trans[u] + " not enabled";
      fired[u] = true;
      frac waited = minus(d, since_[u]);
      const Bound& l = n_.staticInterval[u].left;
      if (l.kind == BINF) return n_.trans[u] + " never fires";
      if (l.kind == BCLOSED && less(waited, whole(l.value))) return n_.trans[u] + " too early";
      if (l.kind == BOPEN && !less(whole(l.value), waited)) return n_.trans[u] + " too early";
      for (const atom& a : n_.inpt[u]) rest[static_cast<size_t>(a.value)] += a.mult;
    }
    for (int64_t k : rest) {
      if (k < 0) return "not enough tokens";
    }
    std::vector<int64_t> after = tokens_;
    for (int64_t t : item) {
      for (const atom& a : n_.delta[static_cast<size_t>(t)]) {
        after[static_cast<size_t>(a.value)] += a.mult;
      }
    }
    for (size_t u = 0; u < n_.trans.size(); u++) {
      bool now = enabledIn(after, u);
      bool kept = on_[u] && !fired[u] && enabledIn(rest, u) && now;
      if (now && !kept) since_[u] = d;
      on_[u] = now;
    }
    tokens_ = after;
    now_ = d;
    return "";
  }

 private:
  bool enabledIn(const std::vector<int64_t>& tokens, size_t t) const {
    for (const atom& a : n_.cond[t]) {
      if (tokens[static_cast<size_t>(a.value)] < a.mult) return false;
    }
    for (const atom& a : n_.inhibcond[t]) {
      if (tokens[static_cast<size_t>(a.value)] >= a.mult) return false;
    }
    return true;
  }

  const net& n_;
  std::vector<int64_t> tokens_;
  std::vector<bool> on_;
  std::vector<frac> since_;
  frac now_;
};

// The first firing the replay refuses, with why; empty when it accepts them all.
inline std::string replayed(const net& n, const std::vector<set::Set>& items,
                            const std::vector<rational>& dates) {
  if (items.size() != dates.size()) return "one date per firing expected";
  replay r(n);
  for (size_t k = 0; k < items.size(); k++) {
    std::string why = r.step(items[k], frac{dates[k].num, dates[k].den});
    if (!why.empty()) return "firing " + std::to_string(k + 1) + ": " + why;
  }
  return "";
}

}  // namespace scg::fixture
