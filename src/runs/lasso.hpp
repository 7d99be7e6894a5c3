#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/net.hpp"
#include "runs/dates.hpp"
#include "runs/paths.hpp"

namespace scg {

/// A run that ends in a loop: its firings, and the index of the first firing that the loop
/// repeats (the last firing returns to the class that one leaves).
struct lasso {
  std::vector<pathStep> steps;
  int64_t loopFrom = 0;
};

/// Why the loop of a dated lasso cannot let time pass without bound, if it cannot: every turn
/// takes no time, or a transition stays enabled all along the loop, never fired in it, and its
/// deadline comes at a date that no turn passes. Such a run is no real behaviour.
struct zenoLoop {
  enum kind : uint8_t { none, noTime, deadline };
  kind how = none;
  int64_t holder = -1;  ///< for deadline: the transition whose deadline comes first
  rational by;          ///< for deadline: that date, in the dates given
};

/// The zenoLoop of run, fired from the initial marking of n at dates, one turn of whose loop
/// takes turn: a deadline when a transition with a finite static upper bound is persistent
/// across every firing of the loop (the earliest such deadline, counted from the date it was
/// last newly enabled), else noTime when a turn takes at most 0.
zenoLoop zenoOf(const net& n, const lasso& run, const std::vector<rational>& dates,
                const dateSpan& turn);

/// "# loop from firing K: one turn takes from A to B" (or "with no upper bound"), followed on
/// that line by the date past which the run cannot go and the transition whose deadline holds
/// it, then a warning line when a turn takes no time: the lines that close a dated lasso of n.
std::string loopText(const net& n, const lasso& run, const std::vector<rational>& dates,
                     const dateSpan& turn);

}  // namespace scg
