/*
 * Strong-semantics firing of state classes. sfirable tests whether t may fire first against the
 * static upper bounds of the other enabled transitions. sinitDBM builds an initial domain.
 * supdateDBM bounds persistent transitions through scprst and gives newly enabled ones [0, 0].
 * normalize then relaxes positions whose static upper bound is infinite. sfire runs supdateDBM
 * inside fireWith.
 */
#include "scg/strong.hpp"

#include <cassert>

#include "scg/weak.hpp"

namespace scg {

bool sfirable(const workTask& w, const net& n, int64_t t) {
  int64_t p = set::Member(w.enabled, t);
  if (p < 0) return false;
  Coeff asf = staticLower(n, t);
  for (int64_t i = 0; i < w.dbm.size(); i++) {
    if (i == p) continue;
    Coeff bsi = staticUpper(n, w.enabled[static_cast<size_t>(i)]);
    if (bsi.kind == CINF) continue;
    // t is rejected when its static lower bound minus another position's finite static upper bound
    // exceeds the domain entry at (p, i).
    if (cgthan(csub(asf, bsi), w.dbm.at(p, i))) return false;
  }
  return true;
}

dbm sinitDBM(const net& n, const set::Set& enabled) {
  size_t k = enabled.size();
  if (k == 0) return dbm{};
  dbm d{std::vector<Coeff>(k, czero()), std::vector<Coeff>(k, czero()),
        std::vector<Coeff>(k * (k - 1), czero())};
  normalize(n, enabled, d);
  return d;
}

std::pair<Coeff, Coeff> scprst(const workTask& w, const net& n, int64_t i, int64_t tpos, Coeff asf,
                               const set::Set&) {
  int64_t xi = set::Member(w.enabled, i);
  Coeff alpha = w.dbm.a[static_cast<size_t>(xi)];
  Coeff advance = w.dbm.at(tpos, xi);
  // The lower bound rises to asf minus the entry at (t's position, i) when that entry is finite
  // and the result is larger.
  if (advance.kind != CINF) {
    Coeff alphab = csub(asf, advance);
    if (cgthan(alphab, alpha)) alpha = alphab;
  }
  Coeff beta = staticUpper(n, i);
  // The upper bound is the least of i's static upper bound and bsk plus the entry at (i, k), over
  // every k where both are finite.
  for (int64_t k = 0; k < w.dbm.size(); k++) {
    if (k == xi) continue;
    Coeff gik = w.dbm.at(xi, k);
    Coeff bsk = staticUpper(n, w.enabled[static_cast<size_t>(k)]);
    if (gik.kind == CINF || bsk.kind == CINF) continue;
    Coeff sum = cadd(bsk, gik);
    if (cgthan(beta, sum)) beta = sum;
  }
  return {alpha, beta};
}

void supdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
                const set::Set& prst, dbm& out) {
  // t plays no part when nothing persists, and callers may then pass any index.
  Coeff asf = t >= 0 && t < n.ntrans() ? staticLower(n, t) : czero();
  int64_t tpos = set::Member(w.enabled, t);
  buildSuccessorDomain(
      w, enabled, prst, [&](int64_t i) { return scprst(w, n, i, tpos, asf, prst); },
      [](int64_t) {
        // Newly enabled transitions start at [0, 0]; normalize then adjusts those with an infinite
        // static upper bound.
        return std::pair{czero(), czero()};
      },
      out);
  normalize(n, enabled, out);
}

dbm supdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
               const set::Set& prst) {
  dbm d;
  supdateDBM(n, w, t, enabled, prst, d);
  return d;
}

bool sfire(const net& n, const workTask& w, int64_t t, workTask& out, const set::Set* touched) {
  return fireWith(n, w, firedSet(&t, 1), out, touched,
                  [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
                    supdateDBM(n, w, t, enabled, prst, d);
                  });
}

workTask sfire(const net& n, const workTask& w, int64_t t) {
  workTask r;
  bool fits = sfire(n, w, t, r);
  assert(fits);
  (void)fits;
  return r;
}

void normalize(const net& n, const set::Set& enbld, dbm& d) {
  // Every test of position k reads only row k of g, b[k] and the lower bounds, which the
  // relaxation of other positions never writes, and resets come after all tests: working in
  // place gives the same result as reading an untouched copy.
  thread_local std::vector<std::pair<int64_t, Coeff>> resets;
  resets.clear();
  bool closure = false;
  for (size_t uk = 0; uk < enbld.size(); uk++) {
    if (staticUpper(n, enbld[uk]).kind != CINF) continue;
    int64_t k = static_cast<int64_t>(uk);
    Coeff alphast = staticLower(n, enbld[uk]);
    // A static lower bound not above a[k] marks the row for a reset after every position has been
    // tested.
    if (!cgthan(alphast, d.a[uk])) {
      resets.emplace_back(k, alphast);
      continue;
    }
    // Otherwise the upper bound is dropped only when the static lower bound is finite and not
    // above b[k]; each finite entry in row k is dropped when the static lower bound is not above
    // a[j] plus that entry.
    if (alphast.kind == CINF || cgthan(alphast, d.b[uk])) continue;
    d.b[uk] = cinf();
    for (int64_t j = 0; j < d.size(); j++) {
      if (j == k || d.at(k, j).kind == CINF) continue;
      if (!cgthan(alphast, cadd(d.a[static_cast<size_t>(j)], d.at(k, j)))) d.at(k, j) = cinf();
    }
    closure = true;
  }
  for (auto [k, alphast] : resets) {
    size_t uk = static_cast<size_t>(k);
    d.a[uk] = alphast;
    d.b[uk] = cinf();
    for (int64_t j = 0; j < d.size(); j++) {
      if (j == k) continue;
      d.at(k, j) = cinf();
      // Entries into a reset position become the other transition's static upper bound minus the
      // new lower bound.
      d.at(j, k) = csub(staticUpper(n, enbld[static_cast<size_t>(j)]), alphast);
    }
  }
  // A closure runs only when some row was relaxed rather than reset.
  if (closure) d.FW();
}

dbm normalization(const net& n, const set::Set& enbld, const dbm& d) {
  dbm dd = d.Copy();
  normalize(n, enbld, dd);
  return dd;
}

}  // namespace scg
