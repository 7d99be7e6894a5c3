#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "scg/dbm.hpp"
#include "set/set.hpp"

namespace scg {

/// Whether two bounds are the same bound: equal kinds, and equal values unless infinite.
constexpr bool sameBound(Coeff x, Coeff y) {
  return x.kind == y.kind && (x.kind == CINF || x.value == y.value);
}

/// The positions of the stored rows of d: its rows when sparse, every position when dense.
std::vector<int64_t> storedPositions(const dbm& d);

/// The domain d with exactly the positions of want (increasing) stored, into out (not d). Every
/// position outside want must be free-shaped in d, with one shared column: that column, read at
/// the first such position, becomes out's c. With want covering every position, out is
/// sparse with nothing free; densify gives the dense form.
void restoreRows(const dbm& d, const std::vector<int64_t>& want, dbm& out);
/// The dense form of d.
dbm densify(const dbm& d);
/// The canonical sparse form of d, into out (not d): among the free-shaped positions (lower
/// bound 0, no upper bound, every difference with another transition unbounded), those that
/// share the column of the largest group (ties: the group of the lowest position) are free,
/// every other position stored. It depends only on the dense form of d.
void canonicalDBM(const dbm& d, dbm& out);

/// The positions of enabled whose transition is timed (timed[t] != 0), increasing.
void timedPositions(const set::Set& enabled, const std::vector<char>& timed,
                    std::vector<int64_t>& out);
/// d in the form a sparse system fires from, in place: every timed position of enabled stored,
/// and the stored rows of d's canonical form. A dense d is made canonical first.
void toWorkingForm(dbm& d, const set::Set& enabled, const std::vector<char>& timed);

/// The stored rows of a sparse successor domain over enabled (its width): the positions of the
/// timed transitions and of those of kept (sorted), w's stored transitions that persist. Fills
/// d.rows, and oldRow with the row in w of each (−1 for a newly enabled one); bounds(row in w)
/// gives the new bounds of a persistent row, fresh(t) those of newly enabled t. Differences are
/// implied by the bounds, then kept from w between persistent rows; d.c is left to the rule.
template <class Persistent, class Fresh>
void buildSparseSuccessor(const workTask& w, const set::Set& enabled,
                          const std::vector<char>& timed, const set::Set& kept,
                          Persistent bounds, Fresh fresh, dbm& d, std::vector<int64_t>& oldRow) {
  d.width = static_cast<int64_t>(enabled.size());
  d.rows.clear();
  oldRow.clear();
  size_t kp = 0, r = 0;
  for (size_t x = 0; x < enabled.size(); x++) {
    const int64_t u = enabled[x];
    while (kp < kept.size() && kept[kp] < u) kp++;
    const bool persists = kp < kept.size() && kept[kp] == u;
    if (!persists && !timed[static_cast<size_t>(u)]) continue;
    int64_t old = -1;
    if (persists) {
      while (w.enabled[static_cast<size_t>(w.dbm.rows[r])] < u) r++;
      old = static_cast<int64_t>(r);
    }
    d.rows.push_back(static_cast<int64_t>(x));
    oldRow.push_back(old);
  }
  const size_t k = d.rows.size();
  d.a.resize(k);
  d.b.resize(k);
  for (size_t x = 0; x < k; x++) {
    std::pair<Coeff, Coeff> ab = oldRow[x] >= 0
                                     ? bounds(oldRow[x])
                                     : fresh(enabled[static_cast<size_t>(d.rows[x])]);
    d.a[x] = ab.first;
    d.b[x] = ab.second;
  }
  d.g.resize(k > 1 ? k * (k - 1) : 0);
  auto gi = d.g.begin();
  for (size_t x = 0; x < k; x++) {
    for (size_t y = 0; y < k; y++) {
      if (x == y) continue;
      Coeff implied = csub(d.b[x], d.a[y]);
      if (oldRow[x] >= 0 && oldRow[y] >= 0) implied = cmin(implied, w.dbm.at(oldRow[x], oldRow[y]));
      *gi++ = implied;
    }
  }
}

}  // namespace scg
