#include "classes/sparse.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <numeric>

namespace scg {

namespace {

// The index in d's stored rows of position p, −1 when p is free in d.
int64_t storedIndex(const dbm& d, int64_t p) {
  if (!d.sparse()) return p;
  auto it = std::lower_bound(d.rows.begin(), d.rows.end(), p);
  return it != d.rows.end() && *it == p ? it - d.rows.begin() : -1;
}

// The first position of 0..n−1 missing from the increasing list ps, −1 when none is.
int64_t firstMissing(const std::vector<int64_t>& ps, int64_t n) {
  int64_t p = 0;
  for (int64_t q : ps) {
    if (q != p) break;
    p++;
  }
  return p < n ? p : -1;
}

int64_t positionOf(const dbm& d, int64_t i) {
  return d.sparse() ? d.rows[static_cast<size_t>(i)] : i;
}

}  // namespace

std::vector<int64_t> storedPositions(const dbm& d) {
  if (d.sparse()) return d.rows;
  std::vector<int64_t> p(d.a.size());
  std::iota(p.begin(), p.end(), int64_t{0});
  return p;
}

void restoreRows(const dbm& d, const std::vector<int64_t>& want, dbm& out) {
  assert(&d != &out);
  const int64_t n = d.enabledCount();
  // The index in d of each wanted position, −1 when it is free there.
  std::vector<int64_t> from(want.size());
  size_t r = 0;
  for (size_t x = 0; x < want.size(); x++) {
    if (!d.sparse()) {
      from[x] = want[x];
      continue;
    }
    while (r < d.rows.size() && d.rows[r] < want[x]) r++;
    from[x] = r < d.rows.size() && d.rows[r] == want[x] ? static_cast<int64_t>(r) : -1;
  }
  const size_t k = want.size();
  out.a.resize(k);
  out.b.resize(k);
  out.g.resize(k > 1 ? k * (k - 1) : 0);
  for (size_t x = 0; x < k; x++) {
    const int64_t ix = from[x];
    out.a[x] = ix >= 0 ? d.a[static_cast<size_t>(ix)] : czero();
    out.b[x] = ix >= 0 ? d.b[static_cast<size_t>(ix)] : cinf();
  }
  auto gi = out.g.begin();
  for (size_t x = 0; x < k; x++) {
    const int64_t ix = from[x];
    for (size_t y = 0; y < k; y++) {
      if (x == y) continue;
      const int64_t iy = from[y];
      if (ix < 0) {
        *gi++ = cinf();
      } else if (iy < 0) {
        *gi++ = d.c[static_cast<size_t>(ix)];
      } else {
        *gi++ = d.at(ix, iy);
      }
    }
  }
  out.c.clear();
  const int64_t outside = firstMissing(want, n);
  if (outside >= 0) {
    const int64_t zi = storedIndex(d, outside);
    out.c.resize(k);
    for (size_t x = 0; x < k; x++) {
      const int64_t ix = from[x];
      if (ix < 0) {
        out.c[x] = cinf();
      } else {
        out.c[x] = zi >= 0 ? d.at(ix, zi) : d.c[static_cast<size_t>(ix)];
      }
    }
  }
  out.width = n;
  out.rows = want;
}

dbm densify(const dbm& d) {
  if (!d.sparse()) return d;
  std::vector<int64_t> all(static_cast<size_t>(d.width));
  std::iota(all.begin(), all.end(), int64_t{0});
  dbm out;
  restoreRows(d, all, out);
  out.width = -1;
  out.rows.clear();
  out.c.clear();
  return out;
}

namespace {

// Whether stored row i of d has lower bound 0, no upper bound and no bound on its differences.
bool freeShaped(const dbm& d, int64_t i) {
  const size_t ui = static_cast<size_t>(i);
  if (!sameBound(d.a[ui], czero()) || d.b[ui].kind != CINF) return false;
  if (d.sparse() && d.size() < d.width && d.c[ui].kind != CINF) return false;
  for (int64_t j = 0; j < d.size(); j++) {
    if (j != i && d.at(i, j).kind != CINF) return false;
  }
  return true;
}

}  // namespace

bool hasFreeShapedRow(const dbm& d) {
  for (int64_t i = 0; i < d.size(); i++) {
    if (freeShaped(d, i)) return true;
  }
  return false;
}

void canonicalDBM(const dbm& d, dbm& out) {
  assert(&d != &out);
  const int64_t n = d.enabledCount();
  const int64_t k = d.size();
  const bool hasFree = d.sparse() && k < n;
  std::vector<int64_t> shaped;
  std::vector<char> isShaped(static_cast<size_t>(k), 0);
  for (int64_t i = 0; i < k; i++) {
    if (freeShaped(d, i)) {
      shaped.push_back(i);
      isShaped[static_cast<size_t>(i)] = 1;
    }
  }
  if (shaped.empty()) {
    out = d;
    if (!hasFree) {
      out.width = n;
      out.rows = storedPositions(d);
      out.c.clear();
    }
    return;
  }
  // Group the free-shaped positions by their column over the other stored rows: the free
  // positions of d form one group, whose column is c.
  struct group {
    int64_t rep;  // a stored row of the group, −1 for the free positions of d
    int64_t size;
    int64_t lowest;
  };
  std::vector<group> groups;
  if (hasFree) groups.push_back({-1, n - k, firstMissing(d.rows, n)});
  auto sameColumn = [&](int64_t s, int64_t rep) {
    for (int64_t j = 0; j < k; j++) {
      if (isShaped[static_cast<size_t>(j)]) continue;
      const Coeff y = rep < 0 ? d.c[static_cast<size_t>(j)] : d.at(j, rep);
      if (!sameBound(d.at(j, s), y)) return false;
    }
    return true;
  };
  std::vector<size_t> groupOf(shaped.size());
  for (size_t x = 0; x < shaped.size(); x++) {
    const int64_t s = shaped[x];
    size_t p = 0;
    while (p < groups.size() && !sameColumn(s, groups[p].rep)) p++;
    if (p == groups.size()) {
      groups.push_back({s, 0, positionOf(d, s)});
    }
    groups[p].size++;
    groups[p].lowest = std::min(groups[p].lowest, positionOf(d, s));
    groupOf[x] = p;
  }
  size_t best = 0;
  for (size_t p = 1; p < groups.size(); p++) {
    if (groups[p].size > groups[best].size ||
        (groups[p].size == groups[best].size && groups[p].lowest < groups[best].lowest)) {
      best = p;
    }
  }
  // Every position outside the chosen group is stored.
  std::vector<char> leaves(static_cast<size_t>(k), 0);
  for (size_t x = 0; x < shaped.size(); x++) {
    if (groupOf[x] == best) leaves[static_cast<size_t>(shaped[x])] = 1;
  }
  std::vector<int64_t> want;
  if (groups[best].rep < 0) {
    for (int64_t i = 0; i < k; i++) {
      if (!leaves[static_cast<size_t>(i)]) want.push_back(d.rows[static_cast<size_t>(i)]);
    }
  } else {
    // The free positions of d, if any, are stored from now on.
    size_t x = 0;
    for (int64_t p = 0; p < n; p++) {
      const bool stored = !d.sparse() || (x < d.rows.size() && d.rows[x] == p);
      const bool left =
          stored && leaves[static_cast<size_t>(d.sparse() ? x : static_cast<size_t>(p))];
      if (stored && d.sparse()) x++;
      if (!left) want.push_back(p);
    }
  }
  restoreRows(d, want, out);
}

void timedPositions(const set::Set& enabled, const std::vector<char>& timed,
                    std::vector<int64_t>& out) {
  out.clear();
  for (size_t x = 0; x < enabled.size(); x++) {
    if (timed[static_cast<size_t>(enabled[x])]) out.push_back(static_cast<int64_t>(x));
  }
}

void timedRows(const set::Set& enabled, const std::vector<char>& timed, sparseRows& out) {
  out.clear();
  out.width = static_cast<int64_t>(enabled.size());
  for (size_t x = 0; x < enabled.size(); x++) {
    if (timed[static_cast<size_t>(enabled[x])]) out.add(static_cast<int64_t>(x), enabled[x], -1);
  }
}

void toWorkingForm(dbm& d, const set::Set& enabled, const std::vector<char>& timed) {
  thread_local dbm canon;
  thread_local std::vector<int64_t> times, want;
  if (!d.sparse()) {
    canonicalDBM(d, canon);
    std::swap(d, canon);
  }
  // Every position stored already: most classes of a net whose transitions are all timed.
  if (d.rows.size() == enabled.size()) return;
  timedPositions(enabled, timed, times);
  want.clear();
  std::set_union(d.rows.begin(), d.rows.end(), times.begin(), times.end(),
                 std::back_inserter(want));
  if (want.size() == d.rows.size()) return;
  restoreRows(d, want, canon);
  std::swap(d, canon);
}

}  // namespace scg
