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

void net::enabled(const marking& m, set::Set& out) const {
  out.clear();
  for (int64_t t = 0; t < ntrans(); t++) {
    if (condition(m, t)) out.push_back(t);
  }
}

set::Set net::enabled(const marking& m) const {
  set::Set e;
  enabled(m, e);
  return e;
}

void net::persistent(const marking& m, const set::Set& enabled, int64_t t, set::Set& out) const {
  // Withdrawing tokens cannot overflow: input vectors are non-positive.
  thread_local marking mt;
  maddChecked(m, inpt[static_cast<size_t>(t)], mt);
  out.clear();
  for (int64_t k : enabled) {
    if (k != t && condition(mt, k)) out.push_back(k);
  }
}

set::Set net::persistent(const marking& m, const set::Set& enabled, int64_t t) const {
  set::Set prst;
  persistent(m, enabled, t, prst);
  return prst;
}

void fireMarking(const net& n, const marking& m, int64_t t, marking& out) {
  if (!maddChecked(m, n.delta[static_cast<size_t>(t)], out)) {
    fatal("token count exceeds 64 bits when firing " + n.trans[static_cast<size_t>(t)]);
  }
}

marking fireMarking(const net& n, const marking& m, int64_t t) {
  marking r;
  fireMarking(n, m, t, r);
  return r;
}

}  // namespace scg
