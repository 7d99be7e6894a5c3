#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "net/errors.hpp"
#include "runs/dates.hpp"
#include "set/set.hpp"

namespace scg {

/// One firing of a path through a generated graph: the class it leaves, the item's name as the
/// listing prints it and the transitions it fires.
struct pathStep {
  int64_t from;
  std::string name;
  set::Set fired;
};

/// A shortest path of g (generated) from class 0 to class target: the fewest firings, ties
/// going to the item met first in breadth-first order of the listing's successor lists. Fails
/// when target is not a class of g or cannot be reached.
Result<std::vector<pathStep>> shortestPath(const SCG& g, int64_t target, bool uselt);

/// The transitions fired by each step.
std::vector<set::Set> itemsOf(const std::vector<pathStep>& steps);

/// "# path to class N", one "DATE NAME" line per firing, "# class N entered at DATE"; fails
/// when the firings get no dates.
Result<std::string> printPath(const SCG& g, int64_t target, bool uselt);

}  // namespace scg
