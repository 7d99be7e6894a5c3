#pragma once

#include <cstdint>
#include <utility>

#include "classes/dbm.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// The members of enabled other than t1 and t2 still enabled once the inputs of both left m.
set::Set twoPersistent(const net& n, const marking& m, const set::Set& enabled, int64_t t1,
                       int64_t t2);
/// New (lower, upper) firing-time bounds of the persistent transition i after the joint firing
/// of the transitions at positions t1pos and t2pos of w's enabled list. Exact as for wfire, here
/// and in every joint rule below.
template <bool Exact = false>
std::pair<Coeff, Coeff> wcprst2(const workTask& w, int64_t i, int64_t t1pos, int64_t t2pos);
/// The linear successor (id 0) of w by the joint firing of t1 (copy 1) and t2 (copy 2).
template <bool Exact = false>
workTask wtwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2);
/// wtwofire2 into out (not w); touched and the result as for wfire, for both transitions.
template <bool Exact = false>
[[nodiscard]] bool wtwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2, workTask& out,
                             const set::Set* touched);
/// New (lower, upper) clock bounds of the persistent transition i after the joint firing;
/// asf1, asf2 are the static lower bounds of the fired transitions, prst the persistent
/// transitions still enabled after the firing (those do not bound i from above).
template <bool Exact = false>
std::pair<Coeff, Coeff> scprst2(const workTask& w, const net& n, int64_t i, int64_t t1pos,
                                int64_t t2pos, Coeff asf1, Coeff asf2, const set::Set& prst);
/// The strong successor (id 0) of w by the joint firing of t1 and t2.
template <bool Exact = false>
workTask stwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2);
/// stwofire2 into out (not w); the result as for wfire.
template <bool Exact = false>
[[nodiscard]] bool stwofire2(const net& n, const workTask& w, int64_t t1, int64_t t2, workTask& out,
                             const set::Set* touched);

}  // namespace scg
