/*
 * Decides which transitions a marking enables and computes the markings reached by firing a step.
 * net::condition tests one transition by merge walks over its sorted needs and inhibitor
 * thresholds. net::enabled either tests every transition or, given the previous enabled list and
 * the transitions a step touched, retests only the touched ones. netIndex precomputes per-place
 * lists so that its enabled tests only transitions whose first needed place is marked, and keeps
 * per-transition touched lists when they are small. persistentOf and fireMarking apply the input
 * or change vectors of a fired set in order, through thread-local buffers.
 */
#include "classes/firing.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include "classes/weak.hpp"
#include "net/errors.hpp"
#include "net/net.hpp"

namespace scg {

bool net::condition(const marking& m, int64_t t) const {
  // Both lists are ordered by place: one merge walk per list.
  const marking& need = cond[static_cast<size_t>(t)];
  size_t j = 0;
  for (const atom& c : need) {
    while (j < m.size() && m[j].value < c.value) j++;
    // A place absent from m holds 0 tokens; j is never reset because need is increasing in place.
    int64_t have = j < m.size() && m[j].value == c.value ? m[j].mult : 0;
    if (have < c.mult) return false;
  }
  const marking& inhib = inhibcond[static_cast<size_t>(t)];
  j = 0;
  for (const atom& c : inhib) {
    while (j < m.size() && m[j].value < c.value) j++;
    int64_t have = j < m.size() && m[j].value == c.value ? m[j].mult : 0;
    // The inhibitor holds once the count reaches its threshold: a threshold of 1 blocks on any
    // token.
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

namespace {

// The readers of the places that the change vectors of fired name, sorted, into out.
void gatherTouched(const net& n, const std::vector<set::Set>& readers, firedSet fired,
                   set::Set& out) {
  out.clear();
  size_t lists = 0;
  for (int64_t t : fired) {
    for (const atom& a : n.delta[static_cast<size_t>(t)]) {
      const set::Set& r = readers[static_cast<size_t>(a.value)];
      if (r.empty()) continue;
      lists++;
      out.insert(out.end(), r.begin(), r.end());
    }
  }
  // A single reader list is already sorted and duplicate-free, so the sort is skipped.
  if (lists > 1) {
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
}

}  // namespace

netIndex::netIndex(const net& n)
    : readers(n.places.size()), firstNeed(n.places.size()), soleFirst(n.places.size()) {
  int64_t size = n.ntrans() + n.nplaces();
  timed.resize(n.trans.size());
  changeSums.reserve(n.trans.size());
  for (const marking& d : n.delta) changeSums.push_back(markingSum(d));
  for (int64_t u = 0; u < n.ntrans(); u++) {
    const TimeInterval& i = n.staticInterval[static_cast<size_t>(u)];
    // Only a closed 0 lower bound with an infinite upper bound counts as untimed.
    timed[static_cast<size_t>(u)] =
        !(i.left.kind == BCLOSED && i.left.value == 0 && i.right.kind == BINF);
    const marking& need = n.cond[static_cast<size_t>(u)];
    for (const atom& a : need) readers[static_cast<size_t>(a.value)].push_back(u);
    for (const atom& a : n.inhibcond[static_cast<size_t>(u)]) {
      set::Set& r = readers[static_cast<size_t>(a.value)];
      // The back check avoids listing u twice when its needs already named this place.
      if (r.empty() || r.back() != u) r.push_back(u);
    }
    soleNeed.push_back(
        need.size() == 1 && n.inhibcond[static_cast<size_t>(u)].empty() ? need[0].mult : 0);
    // Needs of 0 tokens do not count: a transition with no positive need goes to needNothing.
    auto first = std::find_if(need.begin(), need.end(), [](const atom& a) { return a.mult > 0; });
    if (first == need.end()) {
      needNothing.push_back(u);
    } else {
      firstNeed[static_cast<size_t>(first->value)].push_back(u);
      if (soleNeed.back() > 0) soleFirst[static_cast<size_t>(first->value)] = 1;
    }
    // size grows with transitions, places, and every need and change atom; it is the scale of the
    // limit below.
    size += std::ssize(need) + std::ssize(n.delta[static_cast<size_t>(u)]);
  }
  // The lists per transition spare a gathering at every firing, but a place read by K
  // transitions and changed by K others would cost K² entries: keep them only when they are few.
  int64_t entries = 0;
  for (const marking& d : n.delta) {
    for (const atom& a : d) entries += std::ssize(readers[static_cast<size_t>(a.value)]);
    // Leaving touched empty makes touchedBy fall back to gatherTouched at every call.
    if (entries > 4 * size) return;
  }
  touched.resize(n.trans.size());
  for (int64_t t = 0; t < n.ntrans(); t++) {
    gatherTouched(n, readers, firedSet(&t, 1), touched[static_cast<size_t>(t)]);
  }
}

void netIndex::enabled(const net& n, const marking& m, set::Set& out) const {
  // The counts stay all zero between calls: m is loaded before the test and unloaded after it.
  thread_local denseMarking tokens;
  if (std::ssize(tokens.tokens) < n.nplaces()) tokens.resize(n.nplaces());
  tokens.add(m);
  enabled(n, m, tokens, out);
  tokens.add(m, -1);
}

void netIndex::enabled(const net& n, const marking& m, const denseMarking& tokens,
                       set::Set& out) const {
  out.clear();
  for (int64_t u : needNothing) {
    if (tokens.enables(n, u)) out.push_back(u);
  }
  // needNothing counts as one list; each marked place contributes another. A transition has only
  // one first needed place, so no transition is pushed twice.
  size_t lists = needNothing.empty() ? 0 : 1;
  for (const atom& a : m) {
    if (a.mult <= 0) continue;
    const set::Set& starting = firstNeed[static_cast<size_t>(a.value)];
    if (starting.empty()) continue;
    lists++;
    if (!soleFirst[static_cast<size_t>(a.value)]) {
      for (int64_t u : starting) {
        if (tokens.enables(n, u)) out.push_back(u);
      }
      continue;
    }
    for (int64_t u : starting) {
      // A transition that reads this place alone is tested on its count here.
      const int64_t sole = soleNeed[static_cast<size_t>(u)];
      if (sole > 0 ? a.mult >= sole : tokens.enables(n, u)) out.push_back(u);
    }
  }
  // Each list is sorted and no transition is in two of them.
  if (lists > 1) std::sort(out.begin(), out.end());
}

const set::Set& netIndex::touchedBy(const net& n, firedSet fired, set::Set& scratch) const {
  if (!touched.empty()) {
    // A single transition gets its kept list directly, with no copy.
    if (fired.size() == 1) return touched[static_cast<size_t>(fired[0])];
    scratch.clear();
    for (int64_t t : fired) {
      const set::Set& more = touched[static_cast<size_t>(t)];
      size_t middle = scratch.size();
      scratch.insert(scratch.end(), more.begin(), more.end());
      // Merging each list in keeps scratch sorted, so unique can drop the repeats.
      std::inplace_merge(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(middle),
                         scratch.end());
    }
    scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
    return scratch;
  }
  gatherTouched(n, readers, fired, scratch);
  return scratch;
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
  // With nothing fired, persistence is tested on m itself.
  if (fired.empty()) mt = m;
  out.clear();
  for (int64_t k : enabled) {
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
  // A single step writes straight into out; when out aliases m, the buffered path below is taken
  // instead.
  if (fired.size() == 1 && &out != &m)
    return maddChecked(m, n.delta[static_cast<size_t>(fired[0])], out);
  thread_local marking step;
  const marking* from = &m;
  for (int64_t t : fired) {
    if (!maddChecked(*from, n.delta[static_cast<size_t>(t)], step)) return false;
    std::swap(out, step);
    from = &out;
  }
  // An empty step leaves the marking unchanged.
  if (fired.empty()) out = m;
  return true;
}

marking fireMarking(const net& n, const marking& m, int64_t t) {
  marking r;
  bool fits = fireMarking(n, m, firedSet(&t, 1), r);
  // The overflow is only checked in builds where assert is active.
  assert(fits);
  (void)fits;
  return r;
}

}  // namespace scg
