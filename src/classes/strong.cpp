/*
 * Computes state classes in the strong semantics, in two forms: dense domains indexed by every
 * enabled transition, and sparse domains that store only some rows and keep one shared column c
 * for the free transitions. The dense path runs sfire → fireWith → supdateDBM:
 * buildSuccessorDomain gives persistent transitions their scprst bounds and newly enabled ones
 * [0,0], then normalize resets transitions with an unbounded static upper bound. The sparse path
 * first calls ssparseFirables (or ssparseUppers) on a class, then ssparseUpdate with the same
 * class, then resetFreeColumn and snormalizeSparse. Scratch vectors are thread_local, so each call
 * clears or resizes them first.
 */
#include "classes/strong.hpp"

#include <cassert>

#include "classes/sparse.hpp"
#include "classes/weak.hpp"

namespace scg {

// t is not firable when it is not enabled, or when, for some other enabled transition i with a
// finite static upper bound bs(i), above<Exact>(asf − bs(i), g(p,i)) holds. For example, asf 3 and
// bs(i) 5 give −2, which is compared with the stored difference between t and i.
template <bool Exact>
bool sfirable(const workTask& w, const net& n, int64_t t) {
  int64_t p = set::Member(w.enabled, t);
  if (p < 0) return false;
  Coeff asf = staticLower(n, t);
  for (int64_t i = 0; i < w.dbm.size(); i++) {
    if (i == p) continue;
    Coeff bsi = staticUpper(n, w.enabled[static_cast<size_t>(i)]);
    if (bsi.kind == CINF) continue;
    if (above<Exact>(csub(asf, bsi), w.dbm.at(p, i))) return false;
  }
  return true;
}

// Every enabled transition starts at [0,0] with all differences 0. normalize then reshapes those
// whose static upper bound is infinite. With nothing enabled, the result is a default dbm.
template <bool Exact>
dbm sinitDBM(const net& n, const set::Set& enabled) {
  size_t k = enabled.size();
  if (k == 0) return dbm{};
  dbm d{std::vector<Coeff>(k, czero()), std::vector<Coeff>(k, czero()),
        std::vector<Coeff>(k * (k - 1), czero())};
  normalize<Exact>(n, enabled, d);
  return d;
}

// Bounds of persistent transition i after t fires at position tpos. The lower bound is the larger
// of i's old lower bound and asf − g(t,i). The upper bound is the smallest of bs(i) and each
// finite bs(k) + g(i,k): bs(i) 10, bs(k) 4 and g(i,k) 3 give 7.
template <bool Exact>
std::pair<Coeff, Coeff> scprst(const workTask& w, const net& n, int64_t i, int64_t tpos, Coeff asf,
                               const set::Set&) {
  int64_t xi = set::Member(w.enabled, i);
  Coeff alpha = w.dbm.a[static_cast<size_t>(xi)];
  Coeff advance = w.dbm.at(tpos, xi);
  if (advance.kind != CINF) {
    Coeff alphab = csub(asf, advance);
    if (cgthan(alphab, alpha)) alpha = alphab;
  }
  Coeff beta = staticUpper(n, i);
  for (int64_t k = 0; k < w.dbm.size(); k++) {
    if (k == xi) continue;
    Coeff gik = w.dbm.at(xi, k);
    Coeff bsk = staticUpper(n, w.enabled[static_cast<size_t>(k)]);
    if (gik.kind == CINF || bsk.kind == CINF) continue;
    Coeff sum = cadd(bsk, gik);
    if (ugthan<Exact>(beta, sum)) beta = sum;
  }
  return {alpha, beta};
}

// Writes the successor domain over enabled into out. Persistent transitions (prst) take their
// scprst bounds and newly enabled ones take [0,0]. normalize runs last, because the new rows may
// still carry finite uppers for unbounded transitions.
template <bool Exact>
void supdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
                const set::Set& prst, dbm& out) {
  // t plays no part when nothing persists, and callers may then pass any index.
  Coeff asf = t >= 0 && t < n.ntrans() ? staticLower(n, t) : czero();
  // The position of t in the class before; scprst reads its row of differences.
  int64_t tpos = set::Member(w.enabled, t);
  buildSuccessorDomain<Exact>(
      w, enabled, prst, [&](int64_t i) { return scprst<Exact>(w, n, i, tpos, asf, prst); },
      [](int64_t) {
        return std::pair{czero(), czero()};
      },
      out);
  normalize<Exact>(n, enabled, out);
}

template <bool Exact>
dbm supdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
               const set::Set& prst) {
  dbm d;
  supdateDBM<Exact>(n, w, t, enabled, prst, d);
  return d;
}

// Fires t alone, with supdateDBM as the domain rule of fireWith. The result of fireWith is passed
// on unchanged; the overload below asserts that it is true.
template <bool Exact>
bool sfire(const net& n, const workTask& w, int64_t t, workTask& out, const set::Set* touched) {
  return fireWith(n, w, firedSet(&t, 1), out, touched,
                  [&](const set::Set& enabled, const set::Set& prst, dbm& d) {
                    supdateDBM<Exact>(n, w, t, enabled, prst, d);
                  });
}

template <bool Exact>
workTask sfire(const net& n, const workTask& w, int64_t t) {
  workTask r;
  bool fits = sfire<Exact>(n, w, t, r);
  assert(fits);
  (void)fits;
  return r;
}

// Only transitions with an infinite static upper bound are touched. One whose static lower bound
// alphast is not above its current lower bound is reset: its lower bound becomes alphast, its
// upper bound and row become infinite, and its column becomes bs(j) − alphast (bs(j) 6 and alphast
// 2 give 4). Otherwise, when alphast is finite and not above b, its upper bound and the
// differences g(k,j) that alphast does not exceed through a(j) + g(k,j) are dropped, and the
// matrix is closed again.
template <bool Exact>
void normalize(const net& n, const set::Set& enbld, dbm& d) {
  // Every test of position k reads only row k of g, b[k] and the lower bounds, which the
  // relaxation of other positions never writes, and resets come after all tests: working in
  // place gives the same result as reading an untouched copy.
  thread_local std::vector<std::pair<int64_t, Coeff>> resets;
  // resets is thread_local and keeps entries from earlier calls until cleared here.
  resets.clear();
  bool closure = false;
  for (size_t uk = 0; uk < enbld.size(); uk++) {
    if (staticUpper(n, enbld[uk]).kind != CINF) continue;
    int64_t k = static_cast<int64_t>(uk);
    Coeff alphast = staticLower(n, enbld[uk]);
    if (!cgthan(alphast, d.a[uk])) {
      resets.emplace_back(k, alphast);
      continue;
    }
    if (alphast.kind == CINF || above<Exact>(alphast, d.b[uk])) continue;
    d.b[uk] = cinf();
    for (int64_t j = 0; j < d.size(); j++) {
      if (j == k || d.at(k, j).kind == CINF) continue;
      if (!above<Exact>(alphast, cadd(d.a[static_cast<size_t>(j)], d.at(k, j))))
        d.at(k, j) = cinf();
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
      d.at(j, k) = csub(staticUpper(n, enbld[static_cast<size_t>(j)]), alphast);
    }
  }
  // The closure runs only when a relaxation happened; resets alone do not trigger it.
  if (closure) d.FW<Exact>();
}

// Leaves d untouched and normalizes a copy of it.
template <bool Exact>
dbm normalization(const net& n, const set::Set& enbld, const dbm& d) {
  dbm dd = d.Copy();
  normalize<Exact>(n, enbld, dd);
  return dd;
}

namespace {

// The transition of stored row x of the sparse d over enabled.
int64_t rowTransition(const set::Set& enabled, const dbm& d, int64_t x) {
  // A sparse stored row x maps through d.rows to a position in enabled, and from there to its
  // transition.
  return enabled[static_cast<size_t>(d.rows[static_cast<size_t>(x)])];
}

// The column of every free transition once normalize has reset their clocks.
void resetFreeColumn(const net& n, const sparseRows& rows, dbm& d) {
  // With every position stored (k equals width), there are no free transitions and no c. Otherwise
  // c[x] is bs(transition x) − 0, because a reset free clock sits at lower bound 0: bs 5 gives
  // c[x] = 5.
  const size_t k = d.rows.size();
  if (static_cast<int64_t>(k) == d.width) {
    d.c.clear();
    return;
  }
  d.c.resize(k);
  for (size_t x = 0; x < k; x++) {
    d.c[x] = csub(staticUpper(n, rows.transition[x]), czero());
  }
}

}  // namespace

// Timed rows start at [0,0] like sinitDBM. snormalizeSparse is asserted to keep the free column
// shaped here.
template <bool Exact>
dbm ssparseInit(const net& n, const set::Set& enabled, const std::vector<char>& timed) {
  dbm d = initSparseDomain(enabled, timed, [](int64_t) { return std::pair{czero(), czero()}; });
  sparseRows rows;
  timedRows(enabled, timed, rows);
  resetFreeColumn(n, rows, d);
  bool shaped = snormalizeSparse<Exact>(n, rows, d);
  assert(shaped);
  (void)shaped;
  return d;
}

// The lower bounds and firability of each stored row p come from one pass over row p of g. Free
// positions are always listed, because they impose no clock bound. uppers[p] is the scprst upper
// bound of p, indexed by stored row.
template <bool Exact>
void ssparseFirables(const net& n, const workTask& w, set::Set& out, std::vector<Coeff>& uppers) {
  out.clear();
  const dbm& d = w.dbm;
  const size_t k = d.a.size();
  // Row p of the matrix gives both: whether p is firable (no clock bound of another row that
  // p's lower bound passes) and, as scprst, the smallest of bs(p) and every bs(x) + g(p,x).
  // The static upper bound and firability of each row: on the stack unless the domain is large.
  constexpr size_t smallRows = 64;
  // For domains of up to 64 rows, the scratch arrays live on the stack and no thread_local storage
  // is touched.
  Coeff smallStatics[smallRows];
  char smallFirable[smallRows];
  thread_local std::vector<Coeff> largeStatics;
  thread_local std::vector<char> largeFirable;
  if (k > smallRows) {
    largeStatics.resize(k);
    largeFirable.resize(k);
  }
  Coeff* const statics = k > smallRows ? largeStatics.data() : smallStatics;
  char* const firable = k > smallRows ? largeFirable.data() : smallFirable;
  for (size_t x = 0; x < k; x++) {
    statics[x] = staticUpper(n, rowTransition(w.enabled, d, static_cast<int64_t>(x)));
  }
  uppers.resize(k);
  const Coeff* g = d.g.data();
  for (size_t p = 0; p < k; p++) {
    const Coeff asf = staticLower(n, rowTransition(w.enabled, d, static_cast<int64_t>(p)));
    Coeff beta = statics[p];
    bool canFire = true;
    for (size_t x = 0; x < k; x++) {
      if (x == p) continue;
      // g is read and advanced before any continue, so it stays on row p, column x, and skips only
      // the diagonal, matching the row-major layout without diagonal entries.
      const Coeff gpx = *g++;
      const Coeff bsx = statics[x];
      if (bsx.kind == CINF) continue;
      // Once a row has failed, canFire stays false, but the loop goes on to finish the upper
      // bound.
      canFire = canFire && !above<Exact>(csub(asf, bsx), gpx);
      if (gpx.kind == CINF) continue;
      const Coeff sum = cadd(bsx, gpx);
      if (ugthan<Exact>(beta, sum)) beta = sum;
    }
    uppers[p] = beta;
    firable[p] = canFire ? 1 : 0;
  }
  // r walks d.rows in step with the positions x of enabled. A position missing from d.rows is
  // free.
  size_t r = 0;
  for (size_t x = 0; x < w.enabled.size(); x++) {
    // A free transition has no clock bound that another could pass first.
    if (r == d.rows.size() || d.rows[r] != static_cast<int64_t>(x)) {
      out.push_back(w.enabled[x]);
      continue;
    }
    if (firable[r++]) out.push_back(w.enabled[x]);
  }
}

template <bool Exact>
void ssparseFirables(const net& n, const workTask& w, set::Set& out) {
  thread_local std::vector<Coeff> uppers;
  ssparseFirables<Exact>(n, w, out, uppers);
}

// Computes uppers through ssparseFirables and discards the firable set.
template <bool Exact>
void ssparseUppers(const net& n, const workTask& w, std::vector<Coeff>& out) {
  thread_local set::Set firables;
  ssparseFirables<Exact>(n, w, firables, out);
}

// uppers must come from ssparseUppers or ssparseFirables on this same w, because persistent rows
// index it by their old row. tRow is −1 when t is free; the lower bounds are then kept. Returns
// false when snormalizeSparse cannot keep the free column.
template <bool Exact>
bool ssparseUpdate(const net& n, const workTask& w, int64_t t, int64_t tRow, const sparseRows& rows,
                   const std::vector<Coeff>& uppers, dbm& d) {
  const dbm& from = w.dbm;
  const Coeff asf = staticLower(n, t);
  buildSparseDomain<Exact>(
      w, rows,
      [&](int64_t i) {
        // As scprst; a free t has an unbounded row.
        Coeff alpha = from.a[static_cast<size_t>(i)];
        if (tRow >= 0) {
          Coeff advance = from.at(tRow, i);
          if (advance.kind != CINF) {
            Coeff alphab = csub(asf, advance);
            if (cgthan(alphab, alpha)) alpha = alphab;
          }
        }
        return std::pair{alpha, uppers[static_cast<size_t>(i)]};
      },
      [](int64_t) {
        return std::pair{czero(), czero()};
      },
      d);
  resetFreeColumn(n, rows, d);
  return snormalizeSparse<Exact>(n, rows, d);
}

template <bool Exact>
bool ssparseUpdate(const net& n, const workTask& w, int64_t t, int64_t tRow, const sparseRows& rows,
                   dbm& d) {
  thread_local std::vector<Coeff> uppers;
  ssparseUppers<Exact>(n, w, uppers);
  return ssparseUpdate<Exact>(n, w, t, tRow, rows, uppers, d);
}

// Runs the same test, reset and relax steps as normalize, over the stored rows only. When a
// closure is needed and a free column exists, the matrix is closed with one extra free row added.
// The method returns false if that row stops being free-shaped (lower bound 0, infinite upper
// bound, infinite row), meaning the free transitions can no longer share c.
template <bool Exact>
bool snormalizeSparse(const net& n, const sparseRows& rows, dbm& d) {
  // The steps of normalize over the stored rows; the free transitions are reset by it, which
  // resetFreeColumn has done, and their unbounded rows never shorten a path of the closure.
  thread_local std::vector<std::pair<int64_t, Coeff>> resets;
  resets.clear();
  const int64_t k = d.size();
  bool closure = false;
  for (int64_t x = 0; x < k; x++) {
    const int64_t u = rows.transition[static_cast<size_t>(x)];
    if (staticUpper(n, u).kind != CINF) continue;
    const size_t ux = static_cast<size_t>(x);
    Coeff alphast = staticLower(n, u);
    if (!cgthan(alphast, d.a[ux])) {
      resets.emplace_back(x, alphast);
      continue;
    }
    if (alphast.kind == CINF || above<Exact>(alphast, d.b[ux])) continue;
    d.b[ux] = cinf();
    for (int64_t j = 0; j < k; j++) {
      if (j == x || d.at(x, j).kind == CINF) continue;
      if (!above<Exact>(alphast, cadd(d.a[static_cast<size_t>(j)], d.at(x, j))))
        d.at(x, j) = cinf();
    }
    closure = true;
  }
  for (auto [x, alphast] : resets) {
    const size_t ux = static_cast<size_t>(x);
    d.a[ux] = alphast;
    d.b[ux] = cinf();
    for (int64_t j = 0; j < k; j++) {
      if (j == x) continue;
      d.at(x, j) = cinf();
      d.at(j, x) = csub(staticUpper(n, rows.transition[static_cast<size_t>(j)]), alphast);
    }
  }
  // Nothing relaxed means the matrix is left as built and reset.
  if (!closure) return true;
  if (d.c.empty()) {
    d.FW<Exact>();
    return true;
  }
  // One free transition stands for all of them in the closure: they are alike, and no path
  // through one is shorter.
  thread_local dbm full;
  const size_t uk = static_cast<size_t>(k);
  full.a.assign(d.a.begin(), d.a.end());
  full.b.assign(d.b.begin(), d.b.end());
  full.a.push_back(czero());
  full.b.push_back(cinf());
  // The k stored rows plus the free row give (k+1)·k off-diagonal entries: for k = 2, that is 6.
  // Each stored row ends with its c entry as the free column.
  full.g.resize((uk + 1) * uk);
  auto gi = full.g.begin();
  auto di = d.g.begin();
  for (size_t x = 0; x < uk; x++) {
    for (size_t y = 0; y < uk; y++) {
      if (x != y) *gi++ = *di++;
    }
    *gi++ = d.c[x];
  }
  // The free row is unbounded toward every stored row.
  for (size_t y = 0; y < uk; y++) *gi++ = cinf();
  full.FW<Exact>();
  // If the closure bounded the free row, the result cannot be written back into the sparse form.
  if (!sameBound(full.a[uk], czero()) || full.b[uk].kind != CINF) return false;
  for (size_t y = 0; y < uk; y++) {
    if (full.at(k, static_cast<int64_t>(y)).kind != CINF) return false;
  }
  // The closed bounds, differences and free column are copied back into d, which keeps its shape.
  std::copy(full.a.begin(), full.a.begin() + k, d.a.begin());
  std::copy(full.b.begin(), full.b.begin() + k, d.b.begin());
  di = d.g.begin();
  for (int64_t x = 0; x < k; x++) {
    for (int64_t y = 0; y < k; y++) {
      if (x != y) *di++ = full.at(x, y);
    }
    d.c[static_cast<size_t>(x)] = full.at(x, k);
  }
  return true;
}

// Both variants, Exact false and Exact true, are instantiated here, because the templates are
// defined only in this file.
template bool sfirable<false>(const workTask&, const net&, int64_t);
template dbm sinitDBM<false>(const net&, const set::Set&);
template std::pair<Coeff, Coeff> scprst<false>(const workTask&, const net&, int64_t, int64_t, Coeff,
                                               const set::Set&);
template void supdateDBM<false>(const net&, const workTask&, int64_t, const set::Set&,
                                const set::Set&, dbm&);
template dbm supdateDBM<false>(const net&, const workTask&, int64_t, const set::Set&,
                               const set::Set&);
template bool sfire<false>(const net&, const workTask&, int64_t, workTask&, const set::Set*);
template workTask sfire<false>(const net&, const workTask&, int64_t);
template void normalize<false>(const net&, const set::Set&, dbm&);
template dbm normalization<false>(const net&, const set::Set&, const dbm&);
template dbm ssparseInit<false>(const net&, const set::Set&, const std::vector<char>&);
template void ssparseFirables<false>(const net&, const workTask&, set::Set&);
template void ssparseFirables<false>(const net&, const workTask&, set::Set&, std::vector<Coeff>&);
template bool ssparseUpdate<false>(const net&, const workTask&, int64_t, int64_t, const sparseRows&,
                                   dbm&);
template bool snormalizeSparse<false>(const net&, const sparseRows&, dbm&);
template void ssparseUppers<false>(const net&, const workTask&, std::vector<Coeff>&);
template bool ssparseUpdate<false>(const net&, const workTask&, int64_t, int64_t, const sparseRows&,
                                   const std::vector<Coeff>&, dbm&);
template bool sfirable<true>(const workTask&, const net&, int64_t);
template dbm sinitDBM<true>(const net&, const set::Set&);
template std::pair<Coeff, Coeff> scprst<true>(const workTask&, const net&, int64_t, int64_t, Coeff,
                                              const set::Set&);
template void supdateDBM<true>(const net&, const workTask&, int64_t, const set::Set&,
                               const set::Set&, dbm&);
template dbm supdateDBM<true>(const net&, const workTask&, int64_t, const set::Set&,
                              const set::Set&);
template bool sfire<true>(const net&, const workTask&, int64_t, workTask&, const set::Set*);
template workTask sfire<true>(const net&, const workTask&, int64_t);
template void normalize<true>(const net&, const set::Set&, dbm&);
template dbm normalization<true>(const net&, const set::Set&, const dbm&);
template dbm ssparseInit<true>(const net&, const set::Set&, const std::vector<char>&);
template void ssparseFirables<true>(const net&, const workTask&, set::Set&);
template void ssparseFirables<true>(const net&, const workTask&, set::Set&, std::vector<Coeff>&);
template bool ssparseUpdate<true>(const net&, const workTask&, int64_t, int64_t, const sparseRows&,
                                  dbm&);
template bool snormalizeSparse<true>(const net&, const sparseRows&, dbm&);
template void ssparseUppers<true>(const net&, const workTask&, std::vector<Coeff>&);
template bool ssparseUpdate<true>(const net&, const workTask&, int64_t, int64_t, const sparseRows&,
                                  const std::vector<Coeff>&, dbm&);

}  // namespace scg
