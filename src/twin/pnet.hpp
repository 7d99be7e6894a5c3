#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "classes/psystem.hpp"
#include "classes/scg.hpp"
#include "lang/parser.hpp"
#include "net/net.hpp"

namespace scg {

/// The synchronised product of n1 and n2: their two-copy net, in which the transitions of n1 and
/// n2 sharing a non-empty label form one firing set per pair, every other transition a set of
/// its own. Neither input is changed; their partitions and priorities are ignored.
std::shared_ptr<net> makePNet(const net& n1, const net& n2);
/// The product of n with a copy of itself without the transitions labelled fault.
std::shared_ptr<net> twinp(const net& n, const std::string& fault);

/// The product of the nets read from r1 and r2, ready for Generate. Ends the process when a net
/// does not parse ("Error parsing file 1:", "Error parsing file 2:") or has priorities; the
/// second net is read only once the first passed both checks.
SCG NewPSCG(std::istream& r1, std::istream& r2, bool isstrong, const inputFormat& format1 = {},
            const inputFormat& format2 = {}, bool exact = false);
/// The twin product of the net read from r for the fault label, ready for Generate. Ends the
/// process when the net does not parse or has priorities.
SCG NewTwinPSCG(std::istream& r, const std::string& fault, bool isstrong,
                const inputFormat& format = {}, bool exact = false);

}  // namespace scg
