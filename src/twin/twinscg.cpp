/*
 * Successor rules for the joint firing of t1 (copy 1) and t2 (copy 2) in the weak (w) and strong
 * (s) semantics. Each rule passes the pair to fireWith as one fired set, with a callback that
 * fills the successor domain through buildSuccessorDomain: wcprst2 or scprst2 bound the persistent
 * transitions, and a second function bounds the newly enabled ones. The by-value forms call the
 * out-parameter forms without a touched set and only assert that the result fits.
 */
#include "twin/twinscg.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <iterator>

#include "classes/firing.hpp"
#include "classes/strong.hpp"
#include "classes/weak.hpp"

namespace scg {

set::Set twoPersistent(const net& n, const marking& m, const set::Set& enabled, int64_t t1,
                       int64_t t2) {
  // Both transitions go to persistentOf as one fired set, so their inputs leave m together rather
  // than one after the other.
  std::array<int64_t, 2> fired{t1, t2};
  set::Set prst;
  persistentOf(n, m, enabled, fired, prst);
  return prst;
}

template <bool Exact>
std::pair<Coeff, Coeff> wcprst2(const workTask& w, int64_t i, int64_t t1pos, int64_t t2pos) {
  // xi is i's row and column in the domain, which is its position in w.enabled.
  int64_t xi = set::Member(w.enabled, i);
  // Both fired transitions leave at the same date: the closer of the two bounds i.
  Coeff upper = umin<Exact>(w.dbm.at(xi, t1pos), w.dbm.at(xi, t2pos));
  // lower starts at zero and rises to the largest finite negated entry of column xi. For example,
  // entries -2 and 4 give candidates 2 and -4, so lower becomes 2.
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
bool wtwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2, workTask& out,
               const set::Set* touched) {
  std::array<int64_t, 2> fired{t1, t2};
  int64_t t1pos = set::Member(w.enabled, t1);
  int64_t t2pos = set::Member(w.enabled, t2);
  return fireWith(
      n, w, fired, out, touched, [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
        buildSuccessorDomain<Exact>(
            w, enabled, prst, [&](int64_t i) { return wcprst2<Exact>(w, i, t1pos, t2pos); },
            [&](int64_t i) {
              // A newly enabled transition starts from its static interval.
              return std::pair{staticLower(n, i), staticUpper(n, i)};
            },
            d);
      });
}

template <bool Exact>
workTask wtwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2) {
  workTask r;
  // With touched null the whole successor is built, so fits is expected to be true. The check
  // exists only as an assert.
  bool fits = wtwofire2<Exact>(n, w, t1, t2, r, nullptr);
  assert(fits);
  (void)fits;
  return r;
}

template <bool Exact>
std::pair<Coeff, Coeff> scprst2(const workTask& w, const net& n, int64_t i, int64_t t1pos,
                                int64_t t2pos, Coeff asf1, Coeff asf2, const set::Set& prst) {
  int64_t xi = set::Member(w.enabled, i);
  // alpha starts at i's entry in a and is raised by each fired transition with a finite difference
  // to i, to asf minus that difference. For example, a[xi]=1, asf1=4 with difference 3 and asf2=6
  // with difference 2 give 1 and 4, so alpha becomes 4.
  Coeff alpha = w.dbm.a[static_cast<size_t>(xi)];
  for (auto [tpos, asf] : {std::pair{t1pos, asf1}, std::pair{t2pos, asf2}}) {
    Coeff advance = w.dbm.at(tpos, xi);
    if (advance.kind == CINF) continue;
    Coeff alphab = csub(asf, advance);
    if (cgthan(alphab, alpha)) alpha = alphab;
  }
  // beta starts at i's static upper bound and drops to the smallest finite bsk + gik over the
  // non-persistent clocks k.
  Coeff beta = staticUpper(n, i);
  for (int64_t k = 0; k < w.dbm.size(); k++) {
    // The binary search below needs prst sorted, and stwofire2's set_intersection keeps it sorted.
    int64_t tk = w.enabled[static_cast<size_t>(k)];
    // Persistent clocks keep their differences to i through the domain itself.
    if (k == xi || std::binary_search(prst.begin(), prst.end(), tk)) continue;
    Coeff gik = w.dbm.at(xi, k);
    Coeff bsk = staticUpper(n, tk);
    if (gik.kind == CINF || bsk.kind == CINF) continue;
    Coeff sum = cadd(bsk, gik);
    if (ugthan<Exact>(beta, sum)) beta = sum;
  }
  return {alpha, beta};
}

template <bool Exact>
bool stwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2, workTask& out,
               const set::Set* touched) {
  std::array<int64_t, 2> fired{t1, t2};
  int64_t t1pos = set::Member(w.enabled, t1);
  int64_t t2pos = set::Member(w.enabled, t2);
  Coeff asf1 = staticLower(n, t1);
  Coeff asf2 = staticLower(n, t2);
  return fireWith(
      n, w, fired, out, touched, [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
        // Only the persistent transitions still enabled count, both for the bounds and
        // for the transitions skipped when bounding a persistent clock from above.
        thread_local set::Set kept;
        // kept is per-thread scratch that is cleared on each call. set_intersection needs both
        // inputs sorted and gives a sorted result.
        kept.clear();
        std::set_intersection(prst.begin(), prst.end(), enabled.begin(), enabled.end(),
                              std::back_inserter(kept));
        buildSuccessorDomain<Exact>(
            w, enabled, kept,
            [&](int64_t i) { return scprst2<Exact>(w, n, i, t1pos, t2pos, asf1, asf2, kept); },
            [](int64_t) {
              // Newly enabled clocks start at zero in the strong rule.
              return std::pair{czero(), czero()};
            },
            d);
        normalize<Exact>(n, enabled, d);
      });
}

template <bool Exact>
workTask stwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2) {
  workTask r;
  bool fits = stwofire2<Exact>(n, w, t1, t2, r, nullptr);
  assert(fits);
  (void)fits;
  return r;
}

// The templates are defined only in this file, so every template is instantiated here for both
// Exact values.
template std::pair<Coeff, Coeff> wcprst2<false>(const workTask&, int64_t, int64_t, int64_t);
template workTask wtwofire2<false>(const net&, const workTask&, int64_t, int64_t);
template bool wtwofire2<false>(const net&, const workTask&, int64_t, int64_t, workTask&,
                               const set::Set*);
template std::pair<Coeff, Coeff> scprst2<false>(const workTask&, const net&, int64_t, int64_t,
                                                int64_t, Coeff, Coeff, const set::Set&);
template workTask stwofire2<false>(const net&, const workTask&, int64_t, int64_t);
template bool stwofire2<false>(const net&, const workTask&, int64_t, int64_t, workTask&,
                               const set::Set*);
template std::pair<Coeff, Coeff> wcprst2<true>(const workTask&, int64_t, int64_t, int64_t);
template workTask wtwofire2<true>(const net&, const workTask&, int64_t, int64_t);
template bool wtwofire2<true>(const net&, const workTask&, int64_t, int64_t, workTask&,
                              const set::Set*);
template std::pair<Coeff, Coeff> scprst2<true>(const workTask&, const net&, int64_t, int64_t,
                                               int64_t, Coeff, Coeff, const set::Set&);
template workTask stwofire2<true>(const net&, const workTask&, int64_t, int64_t);
template bool stwofire2<true>(const net&, const workTask&, int64_t, int64_t, workTask&,
                              const set::Set*);

}  // namespace scg
