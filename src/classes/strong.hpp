#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "classes/dbm.hpp"
#include "classes/sparse.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// Whether the enabled transition t can fire first from the strong class w: no bounded
/// transition must pass its static upper bound before t's clock reaches its lower bound. Exact
/// chooses the order of ugthan<Exact> and above<Exact> wherever a rule compares bounds; so for
/// every rule below.
template <bool Exact = false>
bool sfirable(const workTask& w, const net& n, int64_t t);
/// The initial strong domain: every clock 0, normalised.
template <bool Exact = false>
dbm sinitDBM(const net& n, const set::Set& enabled);
/// The strong successor (id 0) of w by t; its token counts must fit 64 bits.
template <bool Exact = false>
workTask sfire(const net& n, const workTask& w, int64_t t);
/// sfire into out, reusing its storage; out must not be w. touched and the result as for wfire.
template <bool Exact = false>
[[nodiscard]] bool sfire(const net& n, const workTask& w, int64_t t, workTask& out,
                         const set::Set* touched = nullptr);
/// New (lower, upper) clock bounds of the persistent transition i; tpos is the position of the
/// fired transition in w's enabled list and asf its static lower bound.
template <bool Exact = false>
std::pair<Coeff, Coeff> scprst(const workTask& w, const net& n, int64_t i, int64_t tpos, Coeff asf,
                               const set::Set& prst);
/// The strong successor domain over enabled, normalised; same contract as wupdateDBM.
template <bool Exact = false>
dbm supdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
               const set::Set& prst);
/// supdateDBM into out, reusing its storage.
template <bool Exact = false>
void supdateDBM(const net& n, const workTask& w, int64_t t, const set::Set& enabled,
                const set::Set& prst, dbm& out);
/// The strong initial domain in sparse form; timed as for wsparseInit.
template <bool Exact = false>
dbm ssparseInit(const net& n, const set::Set& enabled, const std::vector<char>& timed);
/// The transitions that can fire first from the strong class w, whose domain is sparse, in the
/// order of w.enabled, into out.
template <bool Exact = false>
void ssparseFirables(const net& n, const workTask& w, set::Set& out);
/// The same, with uppers, the ssparseUppers of w, read in the same pass.
template <bool Exact = false>
void ssparseFirables(const net& n, const workTask& w, set::Set& out, std::vector<Coeff>& uppers);
/// The strong successor domain of the sparse w by t over rows, normalised, into d; tRow and
/// the result as for wsparseUpdate.
template <bool Exact = false>
[[nodiscard]] bool ssparseUpdate(const net& n, const workTask& w, int64_t t, int64_t tRow,
                                 const sparseRows& rows, dbm& d);
/// The upper bound that each stored row of the sparse w gets when it persists, into out: the
/// same whichever transition fires, so that a class computes them once for all its successors.
template <bool Exact = false>
void ssparseUppers(const net& n, const workTask& w, std::vector<Coeff>& out);
/// ssparseUpdate with the ssparseUppers of w given.
template <bool Exact = false>
[[nodiscard]] bool ssparseUpdate(const net& n, const workTask& w, int64_t t, int64_t tRow,
                                 const sparseRows& rows, const std::vector<Coeff>& uppers, dbm& d);
/// normalize for a sparse domain d whose stored rows are those of rows and whose free
/// transitions have the static interval [0,w[. False when the closure would change the shape
/// of the free transitions.
template <bool Exact = false>
[[nodiscard]] bool snormalizeSparse(const net& n, const sparseRows& rows, dbm& d);
/// d with the clocks of unbounded transitions abstracted: a clock past its static lower bound
/// becomes "at least that bound", one that may still reach it loses its upper bound.
template <bool Exact = false>
dbm normalization(const net& n, const set::Set& enbld, const dbm& d);
/// normalization applied to d itself, for a domain under construction.
template <bool Exact = false>
void normalize(const net& n, const set::Set& enbld, dbm& d);

}  // namespace scg
