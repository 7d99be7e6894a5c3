#include "net/marking.hpp"

#include <algorithm>

namespace scg {

namespace {

marking::iterator lowerBound(marking& m, int64_t v) {
  return std::lower_bound(m.begin(), m.end(), v,
                          [](const atom& a, int64_t x) { return a.value < x; });
}

// m with the multiplicity at v replaced by pick(old, k), or (v, k) inserted when absent.
template <class Pick>
marking setif(marking m, int64_t v, int64_t k, Pick pick) {
  auto it = lowerBound(m, v);
  if (it != m.end() && it->value == v) {
    it->mult = pick(it->mult, k);
  } else {
    m.insert(it, atom{v, k});
  }
  return m;
}

}  // namespace

marking add(marking m, int64_t v, int64_t k) {
  if (k == 0) return m;
  auto it = lowerBound(m, v);
  if (it != m.end() && it->value == v) {
    it->mult += k;
    if (it->mult == 0) m.erase(it);
  } else {
    m.insert(it, atom{v, k});
  }
  return m;
}

marking setifbigger(marking m, int64_t v, int64_t k) {
  return setif(std::move(m), v, k, [](int64_t x, int64_t y) { return std::max(x, y); });
}

marking setiflower(marking m, int64_t v, int64_t k) {
  return setif(std::move(m), v, k, [](int64_t x, int64_t y) { return std::min(x, y); });
}

bool maddChecked(const marking& m1, const marking& m2, marking& out) {
  // Merged through a pointer into room for both, then trimmed.
  out.resize(m1.size() + m2.size());
  atom* o = out.data();
  const atom *i = m1.data(), *iend = i + m1.size();
  const atom *j = m2.data(), *jend = j + m2.size();
  while (i != iend && j != jend) {
    if (i->value < j->value) {
      *o++ = *i++;
    } else if (j->value < i->value) {
      *o++ = *j++;
    } else {
      int64_t sum;
      if (__builtin_add_overflow(i->mult, j->mult, &sum)) return false;
      if (sum != 0) *o++ = atom{i->value, sum};
      i++;
      j++;
    }
  }
  o = std::copy(i, iend, o);
  o = std::copy(j, jend, o);
  out.resize(static_cast<size_t>(o - out.data()));
  return true;
}

marking madd(const marking& m1, const marking& m2) {
  marking out;
  maddChecked(m1, m2, out);
  return out;
}

int64_t get(const marking& m, int64_t v) {
  // A search, not a walk: the initial marking of a large net is read once per declaration.
  auto it =
      std::lower_bound(m.begin(), m.end(), v, [](const atom& a, int64_t x) { return a.value < x; });
  return it != m.end() && it->value == v ? it->mult : 0;
}

marking mcopy(const marking& m) { return m; }

std::vector<marking> marraycopy(const std::vector<marking>& list) { return list; }

}  // namespace scg
