#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnosis/diagnoser.hpp"
#include "net/errors.hpp"
#include "runs/paths.hpp"

namespace scg {

/// A run of the twin machine that ends in a loop: its firings, and the index of the first
/// firing that the loop repeats (the last firing returns to the class that one leaves).
struct lasso {
  std::vector<pathStep> steps;
  int64_t loopFrom = 0;
};

/// The counter-example of d, which found one: its search path, and when the class it closes on
/// is not on that path, a path from that class into a loop, searched depth first. Fails when a
/// token count would exceed 64 bits on the way.
Result<lasso> counterExample(const diagnoser& d, bool uselt);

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

/// The zenoLoop of the counter-example of d, which found one (none when no dates allow its
/// firings). Fails when a token count would exceed 64 bits on the way.
Result<zenoLoop> counterExampleZeno(const diagnoser& d);

/// The warning line of -diag for z, naming transitions of n: empty when the loop lets time
/// diverge.
std::string zenoWarning(const net& n, const zenoLoop& z);

/// What the reason of -delay adds for z: empty when the loop lets time diverge.
std::string zenoReason(const net& n, const zenoLoop& z);

/// "# scenario", one "DATE NAME" line per firing of the counter-example of d, "# loop from
/// firing K: one turn takes from A to B" (or "with no upper bound"), followed on that line by
/// the date past which the run cannot go and the transition whose deadline holds it, a warning
/// when a turn takes no time, then the runs of copy 1 and copy 2 in the names of the original net
/// and the labels they show ("# copy 1", "# copy 2", "# observed"). When no dates allow the
/// firings, one line
/// "# scenario: " and why.
Result<std::string> scenarioText(const diagnoser& d, bool uselt);

}  // namespace scg
