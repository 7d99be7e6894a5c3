#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "classes/dbm.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// Scratch storage of the synchronised rules, owned by the system that runs the exploration
/// loop so that a firing allocates nothing once the buffers have grown.
struct pfireScratch {
  workTask wr;                    ///< the merged class of the linear rule
  std::vector<int64_t> syncpos;   ///< positions of the fired set in the class's enabled list
  std::vector<int64_t> prevpos;   ///< positions of the merged class's transitions in it
  std::vector<Coeff> row0, col0;  ///< the merged row and column of the first member
};

/// The members of enabled outside sync still enabled once the input tokens of every member of
/// sync have left m, in the order of enabled.
set::Set pPersistent(const net& n, const marking& m, const set::Set& enabled, const set::Set& sync);

/// The linear successor (id 0) of w by the synchronised set sync: its members fire at one
/// common date, merged into the first of them. sync is non-empty, sorted and enabled in w;
/// a set of one transition gives wfire. The token counts must fit 64 bits. Exact as for wfire,
/// here and in every rule below.
template <bool Exact = false>
workTask wpfire(const net& n, const workTask& w, const set::Set& sync);
/// wpfire into out (not w), reusing out and scratch; touched as for wfire, for the whole set.
/// False, with out unspecified, when a token count would exceed 64 bits.
template <bool Exact = false>
[[nodiscard]] bool wpfire(const net& n, const workTask& w, const set::Set& sync, workTask& out,
                          const set::Set* touched, pfireScratch& scratch);
/// The merged class of the linear rule into wr: w's enabled list with the members of sync
/// other than the first, t0, removed; at t0's position the bounds and differences that every
/// member satisfies, then every difference tightened through t0.
template <bool Exact = false>
void mergeSync(const workTask& w, const set::Set& sync, pfireScratch& scratch);

/// The strong successor (id 0) of w by the synchronised set sync; a set of one transition gives
/// sfire. Every member keeps its own clock and static lower bound. The token counts must fit
/// 64 bits.
template <bool Exact = false>
workTask spfire(const net& n, const workTask& w, const set::Set& sync);
/// spfire into out (not w), reusing out and scratch; touched and the result as for wpfire.
template <bool Exact = false>
[[nodiscard]] bool spfire(const net& n, const workTask& w, const set::Set& sync, workTask& out,
                          const set::Set* touched, pfireScratch& scratch);
/// New (lower, upper) clock bounds of the persistent transition i once the set fired: at least
/// asf_s minus the advance of s over i for every member s (at syncpos in w's enabled list), at
/// most the static upper bound of any other transition plus the advance of i over it.
template <bool Exact = false>
std::pair<Coeff, Coeff> spcprst(const workTask& w, const net& n, int64_t i, const set::Set& sync,
                                const std::vector<int64_t>& syncpos);

}  // namespace scg
