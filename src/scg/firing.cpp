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
    int64_t have = j < m.size() && m[j].value == c.value ? m[j].mult : 0;
    if (have < c.mult) return false;
  }
  const marking& inhib = inhibcond[static_cast<size_t>(t)];
  j = 0;
  for (const atom& c : inhib) {
    while (j < m.size() && m[j].value < c.value) j++;
    int64_t have = j < m.size() && m[j].value == c.value ? m[j].mult : 0;
    if (have >= c.mult) return false;
  }
  return true;
}

set::Set net::enabled(const marking& m) const {
  // Collected in a reused buffer so that the result is allocated once, at its exact size.
  thread_local set::Set scratch;
  scratch.clear();
  for (int64_t t = 0; t < ntrans(); t++) {
    if (condition(m, t)) scratch.push_back(t);
  }
  return set::Set(scratch.begin(), scratch.end());
}

set::Set net::persistent(const marking& m, const set::Set& enabled, int64_t t) const {
  // Withdrawing tokens cannot overflow: input vectors are non-positive.
  thread_local marking mt;
  maddChecked(m, inpt[static_cast<size_t>(t)], mt);
  set::Set prst;
  prst.reserve(enabled.size());
  for (int64_t k : enabled) {
    if (k != t && condition(mt, k)) prst.push_back(k);
  }
  return prst;
}

marking fireMarking(const net& n, const marking& m, int64_t t) {
  marking r;
  if (!maddChecked(m, n.delta[static_cast<size_t>(t)], r)) {
    fatal("token count exceeds 64 bits when firing " + n.trans[static_cast<size_t>(t)]);
  }
  return r;
}

}  // namespace scg
