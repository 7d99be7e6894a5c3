/*
 * Provides set operations on sorted vectors, mostly through standard algorithms that need strictly
 * increasing input and keep that order in their results. Relation and Intersect walk both lists
 * forward together. Member alone scans linearly and accepts any order.
 */
#include "set/set.hpp"

#include <algorithm>
#include <iterator>

namespace set {

Set Shift(const Set& s, int64_t d) {
  Set r;
  r.reserve(s.size());
  for (int64_t v : s) r.push_back(v + d);
  return r;
}

Set Add(Set s, int64_t v) {
  auto it = std::lower_bound(s.begin(), s.end(), v);
  // Inserting only when the lower bound holds a different value keeps the elements unique.
  if (it == s.end() || *it != v) s.insert(it, v);
  return s;
}

Set Setminus(const Set& s1, const Set& s2) {
  Set r;
  r.reserve(s1.size());
  // s1.size() is an upper bound on the size of the result.
  std::set_difference(s1.begin(), s1.end(), s2.begin(), s2.end(), std::back_inserter(r));
  return r;
}

Set Intersection(const Set& s1, const Set& s2) {
  Set r;
  std::set_intersection(s1.begin(), s1.end(), s2.begin(), s2.end(), std::back_inserter(r));
  return r;
}

bool Included(const Set& s1, const Set& s2) {
  // std::includes takes the containing range first, so s2 comes before s1.
  return std::includes(s2.begin(), s2.end(), s1.begin(), s1.end());
}

bool Disjoint(const Set& s1, const Set& s2) { return Intersect(s1, s2) < 0; }

std::vector<int64_t> Relation(const Set& s1, const Set& s2) {
  std::vector<int64_t> pos;
  pos.reserve(s1.size());
  size_t j = 0;
  for (int64_t v : s1) {
    while (j < s2.size() && s2[j] < v) j++;
    // A single pointer moves forward through s2. For example, {3,7} in {1,3,5,7} gives {1,3},
    // while {4} gives {}. An empty s1 also gives {}.
    if (j == s2.size() || s2[j] != v) return {};
    pos.push_back(static_cast<int64_t>(j));
  }
  return pos;
}

int64_t Member(const Set& s, int64_t v) {
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == v) return static_cast<int64_t>(i);
  }
  return -1;
}

int64_t Intersect(const Set& s1, const Set& s2) {
  size_t i = 0, j = 0;
  while (i < s1.size() && j < s2.size()) {
    // The walk advances the smaller side, so the first match found is the smallest common element.
    if (s1[i] == s2[j]) return static_cast<int64_t>(i);
    if (s1[i] < s2[j]) {
      i++;
    } else {
      j++;
    }
  }
  return -1;
}

int64_t Compare(const Set& s1, const Set& s2) {
  size_t n = std::min(s1.size(), s2.size());
  for (size_t i = 0; i < n; i++) {
    if (s1[i] != s2[i]) {
      int64_t d;
      // When the difference overflows, as with INT64_MIN against 1, only its sign is returned.
      if (__builtin_sub_overflow(s1[i], s2[i], &d)) return s1[i] < s2[i] ? -1 : 1;
      return d;
    }
  }
  return static_cast<int64_t>(s1.size()) - static_cast<int64_t>(s2.size());
}

Set Union(const Set& s1, const Set& s2) {
  Set r;
  r.reserve(s1.size() + s2.size());
  std::set_union(s1.begin(), s1.end(), s2.begin(), s2.end(), std::back_inserter(r));
  return r;
}

Set Clone(const Set& s) { return s; }

}  // namespace set
