/*
 * Fires a synchronised set of transitions, whose members all fire at one date, by the linear rule
 * and by the strong rule, each instantiated for Exact true and false. A set of one transition goes
 * straight to wfire or sfire. A larger set goes through fireWith, which is given a callback that
 * fills the successor's domain from its enabled list and persistent set. In the linear rule the
 * callback first merges the members into the first one with mergeSync and then reuses wupdateDBM.
 * In the strong rule it bounds each persistent clock with spcprst. Buffers come from a
 * pfireScratch that the caller keeps between firings.
 */
#include "classes/pscg.hpp"

#include <cassert>

#include "classes/firing.hpp"
#include "classes/strong.hpp"
#include "classes/weak.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

// The positions in enabled of the members of s; both sorted, s included in enabled.
void positionsOf(const set::Set& s, const set::Set& enabled, std::vector<int64_t>& out) {
  out.clear();
  // j never moves back, so the whole search is one pass over enabled. For s = {3,7} in enabled =
  // {1,3,5,7}, out becomes {1,3}.
  size_t j = 0;
  for (int64_t t : s) {
    while (j < enabled.size() && enabled[j] != t) j++;
    assert(j < enabled.size());
    out.push_back(static_cast<int64_t>(j));
  }
}

bool meets(const set::Set& s1, const set::Set& s2) {
  // A merge walk over two sorted sets that advances the side holding the smaller value. It returns
  // true at the first common member and false when either side runs out, so an empty set meets
  // nothing.
  size_t i = 0, j = 0;
  while (i < s1.size() && j < s2.size()) {
    if (s1[i] == s2[j]) return true;
    if (s1[i] < s2[j]) {
      i++;
    } else {
      j++;
    }
  }
  return false;
}

}  // namespace

set::Set pPersistent(const net& n, const marking& m, const set::Set& enabled,
                     const set::Set& sync) {
  set::Set prst;
  persistentOf(n, m, enabled, sync, prst);
  return prst;
}

template <bool Exact>
void mergeSync(const workTask& w, const set::Set& sync, pfireScratch& scratch) {
  const int64_t t0 = sync.front();
  std::vector<int64_t>& syncpos = scratch.syncpos;
  std::vector<int64_t>& prevpos = scratch.prevpos;
  workTask& wr = scratch.wr;
  // The domain is indexed by position in the enabled list, not by transition. syncpos gives each
  // member's position in w.enabled, and prevpos maps each position of the merged list back to its
  // position in w.enabled.
  positionsOf(sync, w.enabled, syncpos);
  wr.id = 0;
  wr.enabled.clear();
  prevpos.clear();
  int64_t t0pos = -1;
  size_t c = 0;
  // c walks sync in step with the enabled list, so members other than t0 are dropped in one pass.
  // With enabled {1,2,4,6} and sync {2,6}, wr.enabled is {1,2,4}, prevpos is {0,1,2} and t0pos is
  // 1.
  for (size_t x = 0; x < w.enabled.size(); x++) {
    int64_t t = w.enabled[x];
    while (c < sync.size() && sync[c] < t) c++;
    if (t != t0 && c < sync.size() && sync[c] == t) continue;
    if (t == t0) t0pos = std::ssize(wr.enabled);
    wr.enabled.push_back(t);
    prevpos.push_back(static_cast<int64_t>(x));
  }
  assert(t0pos >= 0);

  const dbm& d = w.dbm;
  dbm& r = wr.dbm;
  const int64_t n = d.size(), m = std::ssize(wr.enabled);
  r.a.resize(at(m));
  r.b.resize(at(m));
  // g holds only the off-diagonal differences, row by row, with m−1 entries per row.
  r.g.resize(at(m * (m - 1)));
  // t0's a becomes the greatest a of the members and its b the least b, compared by umin<Exact>.
  // The first member is read again in the loop, which changes nothing.
  Coeff maxa = d.a[at(syncpos[0])], minb = d.b[at(syncpos[0])];
  for (int64_t p : syncpos) {
    maxa = cmax(maxa, d.a[at(p)]);
    minb = umin<Exact>(minb, d.b[at(p)]);
  }
  // t0's row and column: the tighter bound over the members, per other transition.
  std::vector<Coeff>& row0 = scratch.row0;
  std::vector<Coeff>& col0 = scratch.col0;
  row0.resize(at(m));
  col0.resize(at(m));
  for (int64_t k = 0; k < m; k++) {
    r.a[at(k)] = k == t0pos ? maxa : d.a[at(prevpos[at(k)])];
    r.b[at(k)] = k == t0pos ? minb : d.b[at(prevpos[at(k)])];
    if (k == t0pos) continue;
    const int64_t x = prevpos[at(k)];
    Coeff to = d.at(syncpos[0], x), from = d.at(x, syncpos[0]);
    for (int64_t s : syncpos) {
      to = umin<Exact>(to, d.at(s, x));
      from = umin<Exact>(from, d.at(x, s));
    }
    row0[at(k)] = to;
    col0[at(k)] = from;
  }
  // Every other difference, tightened through t0 as it is copied: the entries of t0's row and
  // column never change, so one pass gives the same result as tightening in place afterwards.
  size_t e = 0;
  for (int64_t row = 0; row < m; row++) {
    const int64_t x = prevpos[at(row)];
    for (int64_t col = 0; col < m; col++) {
      if (col == row) continue;
      if (row == t0pos) {
        r.g[e++] = row0[at(col)];
      } else if (col == t0pos) {
        r.g[e++] = col0[at(row)];
      } else {
        const int64_t y = prevpos[at(col)];
        // d.g leaves out the diagonal, so entry (x, y) of an n-row domain sits at x·(n−1)+y, one
        // less when y is past x. With n = 3, (1,0) is at 2 and (1,2) is at 3.
        const Coeff old = d.g[at(x * (n - 1) + y - (y > x ? 1 : 0))];
        // Keeps the smaller of the old entry and the path from row through t0 to col, which is
        // col0[row] + row0[col].
        r.g[e++] = umin<Exact>(old, cadd(col0[at(row)], row0[at(col)]));
      }
    }
  }
}

template <bool Exact>
bool wpfire(const net& n, const workTask& w, const set::Set& sync, workTask& out,
            const set::Set* touched, pfireScratch& scratch) {
  const int64_t t0 = sync.front();
  if (sync.size() == 1) return wfire<Exact>(n, w, t0, out, touched);
  return fireWith(n, w, sync, out, touched,
                  [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
                    // With nothing persistent every transition is newly enabled and t0 plays no
                    // part.
                    if (!meets(prst, enabled)) {
                      wupdateDBM<Exact>(n, w, t0, enabled, prst, d);
                      return;
                    }
                    // The merged class stands in for w, so wupdateDBM fires the whole set as the
                    // single transition t0.
                    mergeSync<Exact>(w, sync, scratch);
                    wupdateDBM<Exact>(n, scratch.wr, t0, enabled, prst, d);
                  });
}

template <bool Exact>
workTask wpfire(const net& n, const workTask& w, const set::Set& sync) {
  workTask r;
  pfireScratch scratch;
  // touched is null here. The assert only checks the 64-bit token precondition, and the (void)
  // keeps fits in use when asserts are compiled out.
  bool fits = wpfire<Exact>(n, w, sync, r, nullptr, scratch);
  assert(fits);
  (void)fits;
  return r;
}

template <bool Exact>
std::pair<Coeff, Coeff> spcprst(const workTask& w, const net& n, int64_t i, const set::Set& sync,
                                const std::vector<int64_t>& syncpos) {
  // xi is i's position in w.enabled, which is the index into w's domain.
  int64_t xi = set::Member(w.enabled, i);
  Coeff alpha = w.dbm.a[at(xi)];
  // Every member fires at its own static lower bound or later, on its own clock.
  for (size_t s = 0; s < sync.size(); s++) {
    // advance is the domain entry from member s to i, and an infinite entry gives no bound. With
    // staticLower 5 and advance 2, alpha rises to 3 unless it is already higher. alpha is compared
    // with cgthan in both instantiations.
    Coeff advance = w.dbm.at(syncpos[s], xi);
    if (advance.kind == CINF) continue;
    Coeff alphab = csub(staticLower(n, sync[s]), advance);
    if (cgthan(alphab, alpha)) alpha = alphab;
  }
  Coeff beta = staticUpper(n, i);
  // beta starts at i's static upper bound and falls to the least staticUpper(k) + entry(i, k) over
  // the other transitions where both are finite. With staticUpper(i) = 10 and one k of static
  // upper 4 and entry 3, beta is 7.
  for (int64_t k = 0; k < w.dbm.size(); k++) {
    if (k == xi) continue;
    Coeff gik = w.dbm.at(xi, k);
    Coeff bsk = staticUpper(n, w.enabled[at(k)]);
    if (gik.kind == CINF || bsk.kind == CINF) continue;
    Coeff sum = cadd(bsk, gik);
    if (ugthan<Exact>(beta, sum)) beta = sum;
  }
  return {alpha, beta};
}

template <bool Exact>
bool spfire(const net& n, const workTask& w, const set::Set& sync, workTask& out,
            const set::Set* touched, pfireScratch& scratch) {
  if (sync.size() == 1) return sfire<Exact>(n, w, sync.front(), out, touched);
  // The positions are computed once, before fireWith, because the callback reads them for every
  // persistent transition.
  positionsOf(sync, w.enabled, scratch.syncpos);
  return fireWith(n, w, sync, out, touched,
                  [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
                    buildSuccessorDomain<Exact>(
                        w, enabled, prst,
                        [&](int64_t i) { return spcprst<Exact>(w, n, i, sync, scratch.syncpos); },
                        [](int64_t) {
                          return std::pair{czero(), czero()};
                        },
                        d);
                    normalize<Exact>(n, enabled, d);
                  });
}

template <bool Exact>
workTask spfire(const net& n, const workTask& w, const set::Set& sync) {
  workTask r;
  pfireScratch scratch;
  bool fits = spfire<Exact>(n, w, sync, r, nullptr, scratch);
  assert(fits);
  (void)fits;
  return r;
}

// Both Exact variants of every template are emitted here, because the header only declares them.
template void mergeSync<false>(const workTask&, const set::Set&, pfireScratch&);
template bool wpfire<false>(const net&, const workTask&, const set::Set&, workTask&,
                            const set::Set*, pfireScratch&);
template workTask wpfire<false>(const net&, const workTask&, const set::Set&);
template std::pair<Coeff, Coeff> spcprst<false>(const workTask&, const net&, int64_t,
                                                const set::Set&, const std::vector<int64_t>&);
template bool spfire<false>(const net&, const workTask&, const set::Set&, workTask&,
                            const set::Set*, pfireScratch&);
template workTask spfire<false>(const net&, const workTask&, const set::Set&);
template void mergeSync<true>(const workTask&, const set::Set&, pfireScratch&);
template bool wpfire<true>(const net&, const workTask&, const set::Set&, workTask&, const set::Set*,
                           pfireScratch&);
template workTask wpfire<true>(const net&, const workTask&, const set::Set&);
template std::pair<Coeff, Coeff> spcprst<true>(const workTask&, const net&, int64_t,
                                               const set::Set&, const std::vector<int64_t>&);
template bool spfire<true>(const net&, const workTask&, const set::Set&, workTask&, const set::Set*,
                           pfireScratch&);
template workTask spfire<true>(const net&, const workTask&, const set::Set&);

}  // namespace scg
