#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "classes/dbm.hpp"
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
/// Whether a stored row of d is free-shaped: d is then not in canonical form, which it is
/// otherwise (a dense d standing for the sparse form that stores every position).
bool hasFreeShapedRow(const dbm& d);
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

/// The stored rows of a sparse successor domain: for each, its position in the successor's
/// enabled list, its transition, and its row in the class before (−1 when newly enabled).
struct sparseRows {
  int64_t width = 0;  ///< the number of transitions the successor enables
  std::vector<int64_t> position;
  std::vector<int64_t> transition;
  std::vector<int64_t> old;
  void clear() {
    position.clear();
    transition.clear();
    old.clear();
  }
  void add(int64_t pos, int64_t t, int64_t row) {
    position.push_back(pos);
    transition.push_back(t);
    old.push_back(row);
  }
};

/// The rows of a sparse domain over enabled that stores its timed transitions only.
void timedRows(const set::Set& enabled, const std::vector<char>& timed, sparseRows& out);

/// The sparse successor domain of w over rows, into d: bounds(row in w) gives the new bounds
/// of a persistent row, fresh(t) those of newly enabled t. Differences are implied by the
/// bounds, then kept from w between persistent rows (the smaller in the order of
/// ugthan<Exact>); d.c is left to the rule.
template <bool Exact = false, class Persistent, class Fresh>
void buildSparseDomain(const workTask& w, const sparseRows& rows, Persistent bounds, Fresh fresh,
                       dbm& d) {
  d.width = rows.width;
  d.rows.assign(rows.position.begin(), rows.position.end());
  const size_t k = d.rows.size();
  d.a.resize(k);
  d.b.resize(k);
  d.g.resize(k > 1 ? k * (k - 1) : 0);
  // Read and written through locals: a bound's kind is a byte, whose stores could otherwise
  // change any vector's storage as far as the compiler knows, and have it read again.
  Coeff* const a = d.a.data();
  Coeff* const b = d.b.data();
  const int64_t* const old = rows.old.data();
  const int64_t* const transition = rows.transition.data();
  for (size_t x = 0; x < k; x++) {
    const std::pair<Coeff, Coeff> ab = old[x] >= 0 ? bounds(old[x]) : fresh(transition[x]);
    a[x] = ab.first;
    b[x] = ab.second;
  }
  // Rows of w's matrix are read in place: row ox starts at ox·(k'−1), its diagonal skipped.
  const size_t fk = w.dbm.a.size();
  const Coeff* const from = w.dbm.g.data();
  Coeff* gi = d.g.data();
  for (size_t x = 0; x < k; x++) {
    const Coeff bx = b[x];
    const int64_t ox = old[x];
    const size_t rowStart = ox >= 0 ? static_cast<size_t>(ox) * (fk - 1) : 0;
    for (size_t y = 0; y < k; y++) {
      if (x == y) continue;
      Coeff implied = csub(bx, a[y]);
      const int64_t oy = old[y];
      if (ox >= 0 && oy >= 0) {
        const size_t col = static_cast<size_t>(oy < ox ? oy : oy - 1);
        implied = umin<Exact>(implied, from[rowStart + col]);
      }
      *gi++ = implied;
    }
  }
}

/// The sparse initial domain over enabled: the timed transitions stored, each with the bounds
/// fresh(t) and the differences they imply; d.c is left to the rule.
template <class Fresh>
dbm initSparseDomain(const set::Set& enabled, const std::vector<char>& timed, Fresh fresh) {
  sparseRows rows;
  timedRows(enabled, timed, rows);
  dbm d;
  buildSparseDomain(
      workTask{}, rows,
      [](int64_t) {
        return std::pair{czero(), czero()};
      },
      fresh, d);
  return d;
}

}  // namespace scg
