/*
 * Computes firing domains of linear state classes. A domain holds a lower bound a and an upper
 * bound b per enabled transition, and g, the upper bounds on differences of their firing dates.
 * The dense rules start from static intervals, test firability from g, and build a successor in
 * three steps: persistent transitions get bounds relative to the fired one, fresh transitions get
 * their static interval, and tighter old differences are kept between persistent pairs. The sparse
 * rules store only timed transitions as rows and let all free transitions share one column c. They
 * also compute the persistent lower bounds once per class for reuse by every successor.
 */
#include "classes/weak.hpp"

#include <algorithm>
#include <cassert>

#include "classes/sparse.hpp"

namespace scg {

// g has n·(n−1) entries, ordered by row x and then column y with the diagonal skipped, and each
// entry is b[x] − a[y]. For n = 3 the order is (0,1), (0,2), (1,0), (1,2), (2,0), (2,1), which is
// the layout that wsparseFirables and sparseUpdate index directly.
void impliedDifferences(dbm& d) {
  int64_t n = d.size();
  d.g.resize(static_cast<size_t>(n * (n - 1)));
  size_t k = 0;
  for (int64_t x = 0; x < n; x++) {
    for (int64_t y = 0; y < n; y++) {
      if (x != y) d.g[k++] = csub(d.b[static_cast<size_t>(x)], d.a[static_cast<size_t>(y)]);
    }
  }
}

template <bool Exact>
void keepPersistentDifferences(dbm& d, const workTask& w, const set::Set& prst,
                               const set::Set& enabled) {
  // Positions of the persistent transitions in w's enabled list (P) and in enabled (Q).
  thread_local std::vector<int64_t> P, Q;
  P.clear();
  Q.clear();
  // i and j only move forward, so prst must be sorted and contained in both lists; each member is
  // then found in a single pass.
  size_t i = 0, j = 0;
  for (int64_t t : prst) {
    while (w.enabled[i] != t) i++;
    while (enabled[j] != t) j++;
    P.push_back(static_cast<int64_t>(i));
    Q.push_back(static_cast<int64_t>(j));
  }
  for (size_t u = 0; u < prst.size(); u++) {
    for (size_t v = 0; v < prst.size(); v++) {
      if (u == v) continue;
      Coeff& entry = d.at(Q[u], Q[v]);
      entry = umin<Exact>(entry, w.dbm.at(P[u], P[v]));
    }
  }
}

template void keepPersistentDifferences<false>(dbm&, const workTask&, const set::Set&,
                                               const set::Set&);
template void keepPersistentDifferences<true>(dbm&, const workTask&, const set::Set&,
                                              const set::Set&);

// Bounds are pushed in enabled order, so row x of the domain belongs to enabled[x].
dbm winitDBM(const net& n, const set::Set& enabled) {
  dbm d;
  d.a.reserve(enabled.size());
  d.b.reserve(enabled.size());
  for (int64_t t : enabled) {
    d.a.push_back(staticLower(n, t));
    d.b.push_back(staticUpper(n, t));
  }
  impliedDifferences(d);
  return d;
}

bool wfirable(const workTask& w, int64_t t) {
  int64_t p = set::Member(w.enabled, t);
  if (p < 0) return false;
  for (int64_t i = 0; i < w.dbm.size(); i++) {
    // at(i, p) is the upper bound on θi − θt, and t can fire first only when every such bound
    // admits 0.
    if (i != p && !cpos(w.dbm.at(i, p))) return false;
  }
  return true;
}

std::pair<Coeff, Coeff> wcprst(const workTask& w, int64_t i, int64_t t) {
  int64_t xi = set::Member(w.enabled, i);
  int64_t xt = set::Member(w.enabled, t);
  Coeff upper = w.dbm.at(xi, xt);
  // The lower bound starts at 0 and rises to the largest negated finite bound in column xi;
  // infinite entries bound nothing and are skipped.
  Coeff lower = czero();
  for (int64_t k = 0; k < w.dbm.size(); k++) {
    if (k == xi) continue;
    Coeff c = w.dbm.at(k, xi);
    if (c.kind == CINF) continue;
    Coeff candidate{c.kind, negate(c.value)};
    if (cgthan(candidate, lower)) lower = candidate;
  }
  return {lower, upper};
}

template <bool Exact>
void wupdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
                const set::Set& prst, dbm& out) {
  // Transitions in both prst and enabled take their (lower, upper) bounds from wcprst relative to
  // t; every other enabled transition restarts from its static interval.
  buildSuccessorDomain<Exact>(
      w, enabled, prst, [&](int64_t i) { return wcprst(w, i, t); },
      [&](int64_t i) {
        return std::pair{staticLower(n, i), staticUpper(n, i)};
      },
      out);
}

template <bool Exact>
dbm wupdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
               const set::Set& prst) {
  dbm d;
  wupdateDBM<Exact>(n, w, t, enabled, prst, d);
  return d;
}

template <bool Exact>
bool wfire(const net& n, const workTask& w, int64_t t, workTask& out, const set::Set* touched) {
  // The successor's domain is built by wupdateDBM through the callback handed to fireWith.
  return fireWith(n, w, firedSet(&t, 1), out, touched,
                  [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
                    wupdateDBM<Exact>(n, w, t, enabled, prst, d);
                  });
}

template <bool Exact>
workTask wfire(const net& n, const workTask& w, int64_t t) {
  workTask r;
  bool fits = wfire<Exact>(n, w, t, r);
  assert(fits);
  (void)fits;
  return r;
}

template void wupdateDBM<false>(const net&, const workTask&, int64_t, const set::Set&,
                                const set::Set&, dbm&);
template void wupdateDBM<true>(const net&, const workTask&, int64_t, const set::Set&,
                               const set::Set&, dbm&);
template dbm wupdateDBM<false>(const net&, const workTask&, int64_t, const set::Set&,
                               const set::Set&);
template dbm wupdateDBM<true>(const net&, const workTask&, int64_t, const set::Set&,
                              const set::Set&);
template bool wfire<false>(const net&, const workTask&, int64_t, workTask&, const set::Set*);
template bool wfire<true>(const net&, const workTask&, int64_t, workTask&, const set::Set*);
template workTask wfire<false>(const net&, const workTask&, int64_t);
template workTask wfire<true>(const net&, const workTask&, int64_t);

namespace {

// The lower bound a ≤ θ read from the matrix bound 0 − θ ≤ −a.
constexpr Coeff negatedBound(Coeff c) { return {c.kind, negate(c.value)}; }

}  // namespace

dbm wsparseInit(const net& n, const set::Set& enabled, const std::vector<char>& timed) {
  dbm d = initSparseDomain(enabled, timed, [&](int64_t t) {
    return std::pair{staticLower(n, t), staticUpper(n, t)};
  });
  // A free transition's lower bound is 0: the difference with it is implied by the upper bound.
  if (d.size() < d.width) {
    d.c.resize(d.b.size());
    for (size_t x = 0; x < d.b.size(); x++) d.c[x] = csub(d.b[x], czero());
  } else {
    d.c.clear();
  }
  return d;
}

void wsparseFirables(const workTask& w, set::Set& out, std::vector<Coeff>& lowers) {
  out.clear();
  const dbm& d = w.dbm;
  const size_t k = d.a.size();
  // Stored row i is firable when every g(x,i) admits 0; its lower bound once another has
  // fired is as in wcprst, the largest of 0 and every −g(x,i). The matrix is read row by row.
  lowers.resize(k);
  Coeff* const low = lowers.data();
  std::fill_n(low, k, czero());
  // Per row, whether a difference forbids it: on the stack unless the domain is large.
  constexpr size_t smallRows = 64;
  char small[smallRows];
  thread_local std::vector<char> large;
  if (k > smallRows) large.resize(k);
  char* const blocked = k > smallRows ? large.data() : small;
  std::fill_n(blocked, k, 0);
  // One pointer walks g in the order impliedDifferences lays it out, so each c read is g(x, i)
  // without index arithmetic.
  const Coeff* g = d.g.data();
  for (size_t x = 0; x < k; x++) {
    for (size_t i = 0; i < k; i++) {
      if (i == x) continue;
      const Coeff c = *g++;
      if (c.kind == CINF) continue;
      if (!cpos(c)) blocked[i] = 1;
      const Coeff candidate = negatedBound(c);
      if (cgthan(candidate, low[i])) low[i] = candidate;
    }
  }
  // All free transitions share column c, so they are firable together or not at all: each stored
  // row's bound against them must admit 0. With no stored rows, this stays true.
  bool freeFirable = true;
  for (const Coeff& c : d.c) freeFirable = freeFirable && cpos(c);
  const int64_t* const stored = d.rows.data();
  const int64_t* const enabled = w.enabled.data();
  const size_t nStored = d.rows.size(), nEnabled = w.enabled.size();
  // One cursor r merges d.rows with w.enabled, which relies on d.rows being increasing. With
  // enabled [4, 7, 9] and rows [0, 2], transitions 4 and 9 are tested through blocked and 7
  // through freeFirable.
  size_t r = 0;
  for (size_t x = 0; x < nEnabled; x++) {
    if (r < nStored && stored[r] == static_cast<int64_t>(x)) {
      if (!blocked[r++]) out.push_back(enabled[x]);
    } else if (freeFirable) {
      out.push_back(enabled[x]);
    }
  }
}

void wsparseFirables(const workTask& w, set::Set& out) {
  // thread_local scratch keeps its storage between calls on the same thread.
  thread_local std::vector<Coeff> lowers;
  wsparseFirables(w, out, lowers);
}

void wsparseLowers(const workTask& w, std::vector<Coeff>& out) {
  // The firable set is discarded; only the lower bounds filled in the same pass are returned.
  thread_local set::Set firables;
  wsparseFirables(w, firables, out);
}

namespace {

template <bool Exact>
bool sparseUpdate(const net& n, const workTask& w, int64_t tRow, const sparseRows& rows,
                  const std::vector<Coeff>& lowers, dbm& d) {
  const dbm& from = w.dbm;
  const Coeff* const fromG = from.g.data();
  const Coeff* const fromC = from.c.data();
  const Coeff* const low = lowers.data();
  const int64_t fn = from.size();
  // Persistent rows take low[i], computed once per class, with the upper bound read from the fired
  // row's column of g. For fn = 3, i = 2 and tRow = 1, the flat index is 2·2 + 1 = 5, entry (2,1);
  // for i = 0 and tRow = 2, it is 0 + 2 − 1 = 1, entry (0,2).
  buildSparseDomain<Exact>(
      w, rows,
      [&](int64_t i) {
        // As wcprst: the upper bound is the difference with t, which for a free t is c.
        const Coeff upper = tRow >= 0 ? fromG[i * (fn - 1) + tRow - (tRow > i ? 1 : 0)] : fromC[i];
        return std::pair{low[i], upper};
      },
      [&](int64_t t) {
        return std::pair{staticLower(n, t), staticUpper(n, t)};
      },
      d);
  const size_t k = d.rows.size();
  if (static_cast<int64_t>(k) == d.width) {
    d.c.clear();
    return true;
  }
  // A free transition newly enabled has the implied column b; one that persists keeps the
  // smaller of b and its old column. Unless the two agree, the free transitions differ.
  d.c.resize(k);
  // freeBefore holds when from stored fewer rows than it had enabled transitions, that is, when
  // from had a column c to compare against.
  const bool freeBefore = from.size() < from.enabledCount();
  for (size_t x = 0; x < k; x++) {
    d.c[x] = csub(d.b[x], czero());
    // rows.old[x] indexes from's stored rows and is negative otherwise, in which case only the
    // implied value b applies.
    const int64_t old = rows.old[x];
    if (freeBefore && old >= 0 &&
        !(umin<Exact>(d.c[x], from.c[static_cast<size_t>(old)]) == d.c[x])) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Called through one definition per order, each a plain function, so that the compiler lays out
// and inlines the rule as it would without the choice.
template <>
bool wsparseUpdate<false>(const net& n, const workTask& w, int64_t tRow, const sparseRows& rows,
                          const std::vector<Coeff>& lowers, dbm& d) {
  return sparseUpdate<false>(n, w, tRow, rows, lowers, d);
}

template <>
bool wsparseUpdate<true>(const net& n, const workTask& w, int64_t tRow, const sparseRows& rows,
                         const std::vector<Coeff>& lowers, dbm& d) {
  return sparseUpdate<true>(n, w, tRow, rows, lowers, d);
}

template <bool Exact>
bool wsparseUpdate(const net& n, const workTask& w, int64_t tRow, const sparseRows& rows, dbm& d) {
  thread_local std::vector<Coeff> lowers;
  // The lower bounds are recomputed on every call; the overload that takes lowers lets a caller
  // firing several successors compute them once.
  wsparseLowers(w, lowers);
  return wsparseUpdate<Exact>(n, w, tRow, rows, lowers, d);
}

template bool wsparseUpdate<false>(const net&, const workTask&, int64_t, const sparseRows&, dbm&);
template bool wsparseUpdate<true>(const net&, const workTask&, int64_t, const sparseRows&, dbm&);

}  // namespace scg
