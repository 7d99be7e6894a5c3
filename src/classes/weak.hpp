#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "classes/dbm.hpp"
#include "classes/firing.hpp"
#include "classes/sparse.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// The static lower bound of t as a domain bound.
inline Coeff staticLower(const net& n, int64_t t) {
  return coeff(n.staticInterval[static_cast<size_t>(t)].left);
}
/// The static upper bound of t as a domain bound (CINF when unbounded).
inline Coeff staticUpper(const net& n, int64_t t) {
  return coeff(n.staticInterval[static_cast<size_t>(t)].right);
}

/// The initial linear domain: static intervals as bounds, differences implied by them.
dbm winitDBM(const net& n, const set::Set& enabled);
/// Whether the enabled transition t can fire first from w: θt ≤ θi is possible for every
/// other enabled i.
bool wfirable(const workTask& w, int64_t t);
/// The linear successor (id 0) of w by t; its token counts must fit 64 bits. Exact chooses the
/// order of ugthan<Exact> wherever the rule keeps the smaller of two upper bounds; so for every
/// rule below that has the parameter.
template <bool Exact = false>
workTask wfire(const net& n, const workTask& w, int64_t t);
/// wfire into out, reusing its storage; out must not be w. With touched (netIndex::touchedBy of
/// t), only the transitions whose enabling t can change are tested. False when a token count would
/// exceed 64 bits.
template <bool Exact = false>
[[nodiscard]] bool wfire(const net& n, const workTask& w, int64_t t, workTask& out,
                         const set::Set* touched = nullptr);
/// New (lower, upper) bounds of the persistent transition i once t has fired from w.
std::pair<Coeff, Coeff> wcprst(const workTask& w, int64_t i, int64_t t);
/// The linear successor domain over enabled: persistent members of prst (those still in
/// enabled) keep their timing relative to t, the others get their static interval. t must be
/// enabled in w whenever prst is not empty.
template <bool Exact = false>
dbm wupdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
               const set::Set& prst);
/// wupdateDBM into out, reusing its storage.
template <bool Exact = false>
void wupdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
                const set::Set& prst, dbm& out);

/// The linear initial domain in sparse form: the timed transitions stored with their static
/// intervals, the others (timed[t] == 0: static interval [0,w[) free.
dbm wsparseInit(const net& n, const set::Set& enabled, const std::vector<char>& timed);
/// The transitions that can fire first from the linear class w, whose domain is sparse, in
/// the order of w.enabled, into out; with lowers, its wsparseLowers, read in the same pass.
void wsparseFirables(const workTask& w, set::Set& out);
void wsparseFirables(const workTask& w, set::Set& out, std::vector<Coeff>& lowers);
/// The linear successor domain of the sparse w over rows, into d: tRow is the stored row of
/// the fired transition in w (−1 when free). False, with d unspecified, when the free
/// transitions of the successor would not share one column (then the dense rule is the one to
/// use).
template <bool Exact = false>
[[nodiscard]] bool wsparseUpdate(const net& n, const workTask& w, int64_t tRow,
                                 const sparseRows& rows, dbm& d);
/// The lower bound that each stored row of the sparse w keeps when it persists, into out:
/// the same whichever transition fires, so that a class computes them once for all its
/// successors.
void wsparseLowers(const workTask& w, std::vector<Coeff>& out);
/// wsparseUpdate with the wsparseLowers of w given.
template <bool Exact = false>
[[nodiscard]] bool wsparseUpdate(const net& n, const workTask& w, int64_t tRow,
                                 const sparseRows& rows, const std::vector<Coeff>& lowers, dbm& d);

/// Fills g with the differences implied by the bounds a and b.
void impliedDifferences(dbm& d);
/// For every pair of distinct persistent transitions (prst, a sorted subset of both w's enabled
/// list and enabled), lowers d's difference bound to w's old one when that is tighter.
template <bool Exact = false>
void keepPersistentDifferences(dbm& d, const workTask& w, const set::Set& prst,
                               const set::Set& enabled);

/// A successor domain over enabled: the members of prst still enabled get bounds(i), the
/// others fresh(i); differences are implied by the bounds, then kept from w between
/// persistent transitions.
template <bool Exact = false, class Persistent, class Fresh>
void buildSuccessorDomain(const workTask& w, const set::Set& enabled, const set::Set& prst,
                          Persistent bounds, Fresh fresh, dbm& d) {
  size_t n = enabled.size();
  // The storage may come from a sparse domain.
  d.width = -1;
  d.rows.clear();
  d.c.clear();
  d.a.resize(n);
  d.b.resize(n);
  if (n == 0) {
    d.g.clear();
    return;
  }
  thread_local set::Set kept;
  kept.clear();
  std::set_intersection(prst.begin(), prst.end(), enabled.begin(), enabled.end(),
                        std::back_inserter(kept));
  size_t cur = 0;
  for (size_t x = 0; x < n; x++) {
    int64_t i = enabled[x];
    std::pair<Coeff, Coeff> ab;
    if (cur < kept.size() && kept[cur] == i) {
      ab = bounds(i);
      cur++;
    } else {
      ab = fresh(i);
    }
    d.a[x] = ab.first;
    d.b[x] = ab.second;
  }
  impliedDifferences(d);
  if (!kept.empty()) keepPersistentDifferences<Exact>(d, w, kept, enabled);
}

}  // namespace scg
