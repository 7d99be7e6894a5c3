/*
 * Firing rules of a net over markings stored as lists of (place, multiplicity) ordered by place.
 * condition tests enabling, and enabled lists enabled transitions. It either tests every
 * transition, or starts from the previous enabled set and retests only the transitions touched by
 * a firing, as touchedBy precomputes them. persistentOf withdraws the inputs of the fired
 * transitions and keeps the other enabled transitions that still hold. fireMarking adds the change
 * vectors with overflow checks. Scratch markings are thread_local and reused across calls.
 */
#include "scg/firing.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "scg/errors.hpp"
#include "scg/net.hpp"
#include "scg/weak.hpp"

namespace scg {

bool net::condition(const marking& m, int64_t t) const {
  // Both lists are ordered by place: one merge walk per list.
  const marking& need = cond[static_cast<size_t>(t)];
  size_t j = 0;
  for (const atom& c : need) {
    while (j < m.size() && m[j].value < c.value) j++;
    // A place missing from m holds zero tokens.
    int64_t have = j < m.size() && m[j].value == c.value ? m[j].mult : 0;
    if (have < c.mult) return false;
  }
  const marking& inhib = inhibcond[static_cast<size_t>(t)];
  j = 0;
  for (const atom& c : inhib) {
    while (j < m.size() && m[j].value < c.value) j++;
    int64_t have = j < m.size() && m[j].value == c.value ? m[j].mult : 0;
    // An inhibitor disables t once the place holds at least the arc's multiplicity.
    if (have >= c.mult) return false;
  }
  return true;
}

void net::enabled(const marking& m, set::Set& out) const {
  out.clear();
  for (int64_t t = 0; t < ntrans(); t++) {
    if (condition(m, t)) out.push_back(t);
  }
}

void net::enabled(const marking& m, const set::Set& before, const set::Set& touched,
                  set::Set& out) const {
  out.clear();
  size_t i = 0, j = 0;
  // Both sets are sorted and merged: untouched transitions keep their status, touched ones are
  // retested. Before {1,4} and touched {2,4} keep 1 and test 2 and 4.
  while (i < before.size() || j < touched.size()) {
    if (j == touched.size() || (i < before.size() && before[i] < touched[j])) {
      out.push_back(before[i++]);
      continue;
    }
    int64_t u = touched[j++];
    if (i < before.size() && before[i] == u) i++;
    if (condition(m, u)) out.push_back(u);
  }
}

std::vector<set::Set> net::touchedBy() const {
  std::vector<set::Set> readers(places.size());
  for (int64_t u = 0; u < ntrans(); u++) {
    for (const atom& a : cond[static_cast<size_t>(u)])
      readers[static_cast<size_t>(a.value)].push_back(u);
    for (const atom& a : inhibcond[static_cast<size_t>(u)]) {
      set::Set& r = readers[static_cast<size_t>(a.value)];
      // u's condition places were pushed just before, so checking only the last entry avoids
      // listing u twice for one place.
      if (r.empty() || r.back() != u) r.push_back(u);
    }
  }
  std::vector<set::Set> touched(trans.size());
  for (size_t t = 0; t < trans.size(); t++) {
    // Gathered then sorted once: a union per place is quadratic for a transition that changes
    // many places, such as a product of many synchronised nets.
    set::Set& s = touched[t];
    // Only places that t's change vector alters can change another transition's enabling.
    for (const atom& a : delta[t]) {
      const set::Set& r = readers[static_cast<size_t>(a.value)];
      s.insert(s.end(), r.begin(), r.end());
    }
    std::sort(s.begin(), s.end());
    s.erase(std::unique(s.begin(), s.end()), s.end());
  }
  return touched;
}

set::Set net::enabled(const marking& m) const {
  set::Set e;
  enabled(m, e);
  return e;
}

void persistentOf(const net& n, const marking& m, const set::Set& enabled, firedSet fired,
                  set::Set& out) {
  // Withdrawing tokens cannot overflow: input vectors are non-positive.
  thread_local marking mt, step;
  const marking* from = &m;
  for (int64_t t : fired) {
    maddChecked(*from, n.inpt[static_cast<size_t>(t)], step);
    std::swap(mt, step);
    from = &mt;
  }
  // With nothing fired, the marking tested is m itself.
  if (fired.empty()) mt = m;
  out.clear();
  for (int64_t k : enabled) {
    // The fired transitions themselves are never counted as persistent.
    if (std::find(fired.begin(), fired.end(), k) == fired.end() && n.condition(mt, k)) {
      out.push_back(k);
    }
  }
}

void net::persistent(const marking& m, const set::Set& enabled, int64_t t, set::Set& out) const {
  persistentOf(*this, m, enabled, firedSet(&t, 1), out);
}

set::Set net::persistent(const marking& m, const set::Set& enabled, int64_t t) const {
  set::Set prst;
  persistent(m, enabled, t, prst);
  return prst;
}

bool fireMarking(const net& n, const marking& m, firedSet fired, marking& out) {
  thread_local marking step;
  const marking* from = &m;
  for (int64_t t : fired) {
    // A sum that does not fit stops firing and reports false.
    if (!maddChecked(*from, n.delta[static_cast<size_t>(t)], step)) return false;
    std::swap(out, step);
    from = &out;
  }
  if (fired.empty()) out = m;
  return true;
}

marking fireMarking(const net& n, const marking& m, int64_t t) {
  marking r;
  bool fits = fireMarking(n, m, firedSet(&t, 1), r);
  assert(fits);
  (void)fits;
  return r;
}

}  // namespace scg
