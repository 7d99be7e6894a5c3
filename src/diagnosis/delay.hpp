#pragma once

#include <cstdint>
#include <string>

#include "net/errors.hpp"
#include "twin/twonet.hpp"

namespace scg {

/// How long a fault can stay hidden: the supremum, over the runs of the twin machine, of the
/// time from the first fault of copy 1 to the latest date the machine can reach while it still
/// runs (firing or waiting).
struct detectionDelay {
  enum kind : uint8_t { atMost, lessThan, waitsForever };
  kind how = atMost;
  int64_t value = 0;  ///< the supremum, for atMost (reached) and lessThan (not reached)
};

/// The detection delay of the fault of tn, whose twin machine has no loop after a fault (the
/// fault is diagnosable). Exact: the classes of the twin machine are explored with the date of
/// the first fault as one more variable of their domains, closed with strict and non-strict
/// bounds kept apart; after a fault the classes form no loop, so the search ends. Fails when a
/// bound or a token count exceeds 64 bits.
Result<detectionDelay> DetectionDelay(const twonet& tn);

/// "# detection delay: at most D" / "less than D" / "unbounded (...)", with the warning of a
/// machine that waits forever; diagnosable false gives the loop reason.
std::string delayText(const detectionDelay& d, bool diagnosable);

}  // namespace scg
