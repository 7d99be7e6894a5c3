#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnosis/diagnoser.hpp"
#include "net/errors.hpp"
#include "runs/lasso.hpp"
#include "runs/paths.hpp"

namespace scg {

/// The counter-example of d, which found one: its search path, and when the class it closes on
/// is not on that path, a path from that class into a loop, searched depth first. Fails when a
/// token count would exceed 64 bits on the way.
Result<lasso> counterExample(const diagnoser& d, bool uselt);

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
