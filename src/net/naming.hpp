#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/marking.hpp"

namespace scg {

/// name without one leading "{" and then one trailing "}", each removed only when present.
std::string_view nameCore(std::string_view name);
/// "{" + core of aname + suffix + "}": {p.1} for p and ".1", {a b.2} for {a b} and ".2".
std::string safeANAME(std::string_view aname, std::string_view suffix);
/// "{" + core of aname1 + "|" + core of aname2 + "}": {t|u} for t and {u}.
std::string safeANAME2(std::string_view aname1, std::string_view aname2);
/// "{" + prefix + core of aname + "}": {ptest_t} for t and "ptest_".
std::string safeANAMEp(std::string_view aname, std::string_view prefix);

/// The names of the copies of names (the places, or the transitions, of one net) with suffix,
/// in order: safeANAME of each, except where that text would not read back as one name or is
/// the copy of another name of the list (p and {p} both give {p.1}; p keeps it). Such a name
/// gets "{{" + core + suffix + "}" instead, with every "}" of the core written ")" and primes
/// added before the suffix until it is free, so the copies are distinct and read back.
std::vector<std::string> copyNames(const std::vector<std::string>& names, std::string_view suffix);

/// m with every place index raised by sz, multiplicities unchanged.
[[nodiscard]] marking mshift(const marking& m, int64_t sz);
/// The markings of ms1, then those of ms2 shifted by sz.
[[nodiscard]] std::vector<marking> mstwin(const std::vector<marking>& ms1,
                                          const std::vector<marking>& ms2, int64_t sz);

}  // namespace scg
