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

/// "# scenario", one "DATE NAME" line per firing of the counter-example of d, "# loop from
/// firing K: one turn takes from A to B" (or "with no upper bound"), a warning when a turn takes
/// no time, then the runs of copy 1 and copy 2 in the names of the original net and the labels
/// they show ("# copy 1", "# copy 2", "# observed"). When no dates allow the firings, one line
/// "# scenario: " and why.
Result<std::string> scenarioText(const diagnoser& d, bool uselt);

}  // namespace scg
