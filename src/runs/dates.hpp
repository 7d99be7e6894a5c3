#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/errors.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// An exact date num/den: den > 0 and the fraction in lowest terms, so that == compares values.
struct rational {
  int64_t num = 0;
  int64_t den = 1;
  /// "3", "2.5", "-0.125", or "1/3" when no finite decimal is exact.
  std::string String() const;
  bool operator==(const rational&) const = default;
};

/// The bound d_to − d_from ≤ bound (< when strict) between two dates of a run; date 0 is the
/// start, date k that of the k-th firing.
struct dateConstraint {
  int64_t from;
  int64_t to;
  int64_t bound;
  bool strict;
  bool operator==(const dateConstraint&) const = default;
};

/// The constraints that dates of the firings of items from the initial marking of n must meet:
/// one per firing (time never goes back) and one or two per enabling of a transition, from the
/// firing that newly enabled it to the one that fires it (its static interval) or that disables
/// it or ends the run (its static upper bound). Each item lists the transitions fired together
/// at one date, in increasing order. Fails when an item cannot fire in the marking reached.
Result<std::vector<dateConstraint>> firingConstraints(const net& n,
                                                      const std::vector<set::Set>& items);

/// Dates for the firings of items from the initial marking of n, at date 0: each fired
/// transition fires within its static interval of the date it was last newly enabled, and no
/// enabled transition passes its latest firing date. Each date in turn is the smallest integer
/// that keeps the rest feasible, or else a short decimal near the middle of its feasible range.
/// Fails when the items cannot fire in that order or no dates let them ("infeasible").
Result<std::vector<rational>> firingDates(const net& n, const std::vector<set::Set>& items);

/// err, with the hint that -exact gives a graph whose paths all date when err is the
/// "infeasible" failure of firingDates for a path of a graph over n that is not exact and n has
/// strict interval ends.
Error exactHint(Error err, const net& n, bool exact);

/// The range of d_to − d_from over all dates that satisfy cs, given the dates that satisfy them
/// (firingDates): the least value and whether it is reached, and the greatest, when bounded.
struct dateSpan {
  int64_t low;
  bool lowReached;
  bool bounded;
  int64_t high;
  bool highReached;
};
Result<dateSpan> spanOf(const std::vector<dateConstraint>& cs, const std::vector<rational>& dates,
                        int64_t from, int64_t to);

}  // namespace scg
