/*
 * Implements the weak firing rule on domains held as a dbm, which has lower bounds a, upper bounds
 * b and difference bounds g per enabled transition. winitDBM builds the first domain from static
 * intervals, and wfirable tests whether a transition can fire first. wfire passes fireWith a
 * callback that builds the successor domain through buildSuccessorDomain. That builder receives
 * wcprst for bounds derived from the old domain and the static interval bounds as the other bound
 * function.
 */
#include "scg/weak.hpp"

#include <cassert>

namespace scg {

// g is filled row by row, skipping the diagonal, with entry (x,y) = b[x] - a[y]. For n = 3 the
// order is (0,1),(0,2),(1,0),(1,2),(2,0),(2,1).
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

void keepPersistentDifferences(dbm& d, const workTask& w, const set::Set& prst,
                               const set::Set& enabled) {
  // Positions of the persistent transitions in w's enabled list (P) and in enabled (Q).
  thread_local std::vector<int64_t> P, Q;
  P.clear();
  Q.clear();
  size_t i = 0, j = 0;
  // Both scans only move forward. So prst must list its members in the order they appear in
  // w.enabled and in enabled, and each member must be present in both.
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
      // Each difference between two persistent transitions keeps the smaller of the new bound and
      // the old one.
      entry = cmin(entry, w.dbm.at(P[u], P[v]));
    }
  }
}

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
  // Member scans the whole list, so enabled need not be sorted. A t that is not enabled is never
  // firable.
  int64_t p = set::Member(w.enabled, t);
  if (p < 0) return false;
  for (int64_t i = 0; i < w.dbm.size(); i++) {
    // t can fire first only when cpos holds for entry (i,p) of every other row i.
    if (i != p && !cpos(w.dbm.at(i, p))) return false;
  }
  return true;
}

std::pair<Coeff, Coeff> wcprst(const workTask& w, int64_t i, int64_t t) {
  int64_t xi = set::Member(w.enabled, i);
  int64_t xt = set::Member(w.enabled, t);
  Coeff upper = w.dbm.at(xi, xt);
  // upper is the old entry (xi,xt). lower starts at zero and rises to the largest negated finite
  // entry (k,xi). For example, column values 3 and -2 give the candidates -3 and 2, so lower
  // becomes 2.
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

void wupdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
                const set::Set& prst, dbm& out) {
  buildSuccessorDomain(
      w, enabled, prst, [&](int64_t i) { return wcprst(w, i, t); },
      [&](int64_t i) {
        return std::pair{staticLower(n, i), staticUpper(n, i)};
      },
      out);
}

dbm wupdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
               const set::Set& prst) {
  dbm d;
  wupdateDBM(n, w, t, enabled, prst, d);
  return d;
}

bool wfire(const net& n, const workTask& w, int64_t t, workTask& out, const set::Set* touched) {
  return fireWith(n, w, firedSet(&t, 1), out, touched,
                  [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
                    wupdateDBM(n, w, t, enabled, prst, d);
                  });
}

workTask wfire(const net& n, const workTask& w, int64_t t) {
  workTask r;
  bool fits = wfire(n, w, t, r);
  assert(fits);
  (void)fits;
  return r;
}

}  // namespace scg
