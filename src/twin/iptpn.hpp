#pragma once

#include <string>

#include "net/net.hpp"

namespace scg {

/// The body of the IPTPN text of n: the counts line, the marked places (test places included),
/// one untimed transition per class of the partition with its -* and -o priority arcs, the
/// companions of the timed, then of the priorized transitions, and their self arcs. n itself
/// is left unchanged.
std::string iptpn(const net& n);

}  // namespace scg
