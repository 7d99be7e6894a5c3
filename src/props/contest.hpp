#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "net/errors.hpp"
#include "net/net.hpp"
#include "props/formula.hpp"

namespace props {

/// Elements nested deeper than this in a property file are refused.
inline constexpr int64_t maxDepth = 256;

/// Reads a property file of the Model Checking Contest (<property-set> of <property> with <id>
/// and <formula>) against n: reachability formulas (exists-path/finally, all-paths/globally
/// over negation, conjunction, disjunction, integer-le, integer-constant, tokens-count,
/// is-fireable) and place-bound. A formula stated with anything else is kept as CANNOT. Fails
/// on malformed XML, a DTD, an unknown place or transition, with its position.
scg::Result<std::vector<property>> parseContest(std::string_view text, const scg::net& n);

}  // namespace props
