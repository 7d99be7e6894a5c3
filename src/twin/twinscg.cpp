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
  std::array<int64_t, 2> fired{t1, t2};
  set::Set prst;
  persistentOf(n, m, enabled, fired, prst);
  return prst;
}

std::pair<Coeff, Coeff> wcprst2(const workTask& w, int64_t i, int64_t t1pos, int64_t t2pos) {
  int64_t xi = set::Member(w.enabled, i);
  // Both fired transitions leave at the same date: the closer of the two bounds i.
  Coeff upper = cmin(w.dbm.at(xi, t1pos), w.dbm.at(xi, t2pos));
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

bool wtwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2, workTask& out,
               const set::Set* touched) {
  std::array<int64_t, 2> fired{t1, t2};
  int64_t t1pos = set::Member(w.enabled, t1);
  int64_t t2pos = set::Member(w.enabled, t2);
  return fireWith(n, w, fired, out, touched,
                  [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
                    buildSuccessorDomain(
                        w, enabled, prst, [&](int64_t i) { return wcprst2(w, i, t1pos, t2pos); },
                        [&](int64_t i) {
                          return std::pair{staticLower(n, i), staticUpper(n, i)};
                        },
                        d);
                  });
}

workTask wtwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2) {
  workTask r;
  bool fits = wtwofire2(n, w, t1, t2, r, nullptr);
  assert(fits);
  (void)fits;
  return r;
}

std::pair<Coeff, Coeff> scprst2(const workTask& w, const net& n, int64_t i, int64_t t1pos,
                                int64_t t2pos, Coeff asf1, Coeff asf2, const set::Set& prst) {
  int64_t xi = set::Member(w.enabled, i);
  Coeff alpha = w.dbm.a[static_cast<size_t>(xi)];
  for (auto [tpos, asf] : {std::pair{t1pos, asf1}, std::pair{t2pos, asf2}}) {
    Coeff advance = w.dbm.at(tpos, xi);
    if (advance.kind == CINF) continue;
    Coeff alphab = csub(asf, advance);
    if (cgthan(alphab, alpha)) alpha = alphab;
  }
  Coeff beta = staticUpper(n, i);
  for (int64_t k = 0; k < w.dbm.size(); k++) {
    int64_t tk = w.enabled[static_cast<size_t>(k)];
    // Persistent clocks keep their differences to i through the domain itself.
    if (k == xi || std::binary_search(prst.begin(), prst.end(), tk)) continue;
    Coeff gik = w.dbm.at(xi, k);
    Coeff bsk = staticUpper(n, tk);
    if (gik.kind == CINF || bsk.kind == CINF) continue;
    Coeff sum = cadd(bsk, gik);
    if (cgthan(beta, sum)) beta = sum;
  }
  return {alpha, beta};
}

bool stwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2, workTask& out,
               const set::Set* touched) {
  std::array<int64_t, 2> fired{t1, t2};
  int64_t t1pos = set::Member(w.enabled, t1);
  int64_t t2pos = set::Member(w.enabled, t2);
  Coeff asf1 = staticLower(n, t1);
  Coeff asf2 = staticLower(n, t2);
  return fireWith(n, w, fired, out, touched,
                  [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
                    // Only the persistent transitions still enabled count, both for the bounds and
                    // for the transitions skipped when bounding a persistent clock from above.
                    thread_local set::Set kept;
                    kept.clear();
                    std::set_intersection(prst.begin(), prst.end(), enabled.begin(), enabled.end(),
                                          std::back_inserter(kept));
                    buildSuccessorDomain(
                        w, enabled, kept,
                        [&](int64_t i) { return scprst2(w, n, i, t1pos, t2pos, asf1, asf2, kept); },
                        [](int64_t) {
                          return std::pair{czero(), czero()};
                        },
                        d);
                    normalize(n, enabled, d);
                  });
}

workTask stwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2) {
  workTask r;
  bool fits = stwofire2(n, w, t1, t2, r, nullptr);
  assert(fits);
  (void)fits;
  return r;
}

}  // namespace scg
