#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scg/marking.hpp"

namespace scg {

/// name without one leading "{" and then one trailing "}", each removed only when present.
std::string_view nameCore(std::string_view name);
/// "{" + core of aname + suffix + "}": {p.1} for p and ".1", {a b.2} for {a b} and ".2".
std::string safeANAME(std::string_view aname, std::string_view suffix);
/// "{" + core of aname1 + "|" + core of aname2 + "}": {t|u} for t and {u}.
std::string safeANAME2(std::string_view aname1, std::string_view aname2);
/// "{" + prefix + core of aname + "}": {ptest_t} for t and "ptest_".
std::string safeANAMEp(std::string_view aname, std::string_view prefix);

/// m with every place index raised by sz, multiplicities unchanged.
[[nodiscard]] marking mshift(const marking& m, int64_t sz);
/// The markings of ms1, then those of ms2 shifted by sz.
[[nodiscard]] std::vector<marking> mstwin(const std::vector<marking>& ms1,
                                          const std::vector<marking>& ms2, int64_t sz);

}  // namespace scg
