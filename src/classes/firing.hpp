#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "classes/dbm.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// The transitions that leave a class together in one step: one transition, a pair of the two
/// copies of a twin net, or a synchronised set.
using firedSet = std::span<const int64_t>;

/// A marking held as one token count per place, so that a test of a place reads one entry.
/// Loaded from a sparse marking and unloaded by the same marking, in the cost of that marking.
struct denseMarking {
  std::vector<int64_t> tokens;
  /// Sizes the counts for n places, all 0.
  void resize(int64_t places) { tokens.assign(static_cast<size_t>(places), 0); }
  /// Adds sign times every atom of v (a marking, or a change or input vector).
  void add(const marking& v, int64_t sign = 1) {
    for (const atom& a : v) tokens[static_cast<size_t>(a.value)] += sign * a.mult;
  }
  /// net::condition of t on these counts.
  bool enables(const net& n, int64_t t) const {
    for (const atom& c : n.cond[static_cast<size_t>(t)]) {
      if (tokens[static_cast<size_t>(c.value)] < c.mult) return false;
    }
    for (const atom& c : n.inhibcond[static_cast<size_t>(t)]) {
      if (tokens[static_cast<size_t>(c.value)] >= c.mult) return false;
    }
    return true;
  }
};

/// What the firing rules look up in a net, indexed through the places so that its size stays
/// linear in the net (a place shared by K transitions costs K entries, not K²). Built once per
/// net and shared by every system over it; the net must not change afterwards.
struct netIndex {
  explicit netIndex(const net& n);
  /// Per place: the transitions whose condition or inhibitor threshold names it, in order.
  std::vector<set::Set> readers;
  /// Per place: the transitions that need tokens there and in no place of a lower index.
  std::vector<set::Set> firstNeed;
  /// The transitions that need no token at all: enabled unless an inhibitor arc holds them.
  set::Set needNothing;
  /// Per transition, what touchedBy gives for it alone, kept only when all of them together
  /// stay within a few times the size of the net; empty otherwise.
  std::vector<set::Set> touched;
  /// Per transition: 1 when its static interval is other than [0,w[. The others are free when
  /// newly enabled and, in either semantics, stay free while they persist.
  std::vector<char> timed;
  /// Per transition: the tokens it needs in its one place read when it reads no other (one
  /// need, no inhibitor arc), else 0: enabled then reads that count alone.
  std::vector<int64_t> soleNeed;
  /// Per place: 1 when its firstNeed list holds a transition with a soleNeed, so that the
  /// others cost no look at it.
  std::vector<char> soleFirst;
  /// Per transition: the markingSum of its change vector, which its firing adds to the sum of
  /// a marking.
  std::vector<uint64_t> changeSums;

  /// net::enabled(m) into out, testing only the transitions that m can enable: those that need
  /// nothing and those whose first needed place is marked.
  void enabled(const net& n, const marking& m, set::Set& out) const;
  /// The same, with tokens holding m: each test reads the places it needs, not the marking.
  void enabled(const net& n, const marking& m, const denseMarking& tokens, set::Set& out) const;
  /// The transitions whose enabling the step fired can change, in increasing order: the readers
  /// of the places that the change vectors of its members name. Either a list kept in touched
  /// or scratch, filled.
  const set::Set& touchedBy(const net& n, firedSet fired, set::Set& scratch) const;
};

/// m plus delta of every member of fired, in order, into out; false, with out unspecified, when
/// a token count would exceed 64 bits.
[[nodiscard]] bool fireMarking(const net& n, const marking& m, firedSet fired, marking& out);
/// fireMarking of the one transition t; the token counts must fit 64 bits.
marking fireMarking(const net& n, const marking& m, int64_t t);
/// The members of enabled outside fired that are still enabled once the input tokens of every
/// member of fired have left m, in the order of enabled.
void persistentOf(const net& n, const marking& m, const set::Set& enabled, firedSet fired,
                  set::Set& out);

/// The successor of w by the members of fired into out (not w itself): marking, enabled list
/// (tested only for touched when given: the transitions whose enabling the step can change)
/// and the domain that update(enabled, prst, domain) builds from the persistent transitions.
/// False, with out unspecified, when a token count would exceed 64 bits.
template <class Update>
[[nodiscard]] bool fireWith(const net& n, const workTask& w, firedSet fired, workTask& out,
                            const set::Set* touched, Update update) {
  thread_local set::Set prst;
  out.id = 0;
  if (!fireMarking(n, w.marking, fired, out.marking)) return false;
  if (touched) {
    n.enabled(out.marking, w.enabled, *touched, out.enabled);
  } else {
    n.enabled(out.marking, out.enabled);
  }
  persistentOf(n, w.marking, w.enabled, fired, prst);
  update(out.enabled, prst, out.dbm);
  return true;
}

}  // namespace scg
