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
  out.clear();
  out.reserve(m1.size() + m2.size());
  size_t i = 0, j = 0;
  while (i < m1.size() && j < m2.size()) {
    if (m1[i].value < m2[j].value) {
      out.push_back(m1[i++]);
    } else if (m2[j].value < m1[i].value) {
      out.push_back(m2[j++]);
    } else {
      int64_t sum;
      if (__builtin_add_overflow(m1[i].mult, m2[j].mult, &sum)) return false;
      if (sum != 0) out.push_back(atom{m1[i].value, sum});
      i++;
      j++;
    }
  }
  out.insert(out.end(), m1.begin() + static_cast<std::ptrdiff_t>(i), m1.end());
  out.insert(out.end(), m2.begin() + static_cast<std::ptrdiff_t>(j), m2.end());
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
