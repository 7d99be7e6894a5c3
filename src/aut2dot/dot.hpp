#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aut2dot/aut.hpp"

namespace aut2dot {

/// The marking that a state property label of marlo -kaut encodes: S.`p2`*2 S.`p1` gives
/// p2*2 p1. Nothing when the label is not made of such items only, one blank apart.
std::optional<std::string> stateMarking(std::string_view label);

/// s as a DOT string: between double quotes, with quotes and backslashes escaped and line
/// breaks written \n.
std::string dotQuote(std::string_view s);

/// The DOT digraph of a: every state a node named by its number, the initial state pointed at
/// from a small dot, and every edge with its label, in the order of the file. A loop whose label
/// is a state property becomes the second line of its node's label instead of an edge.
std::string dotText(const aut& a);

}  // namespace aut2dot
