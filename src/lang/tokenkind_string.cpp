/*
 * Maps a token kind to its name through a table indexed by the kind's number, with a numeric
 * fallback outside the table.
 */
#include "lang/tokenkind_string.hpp"

#include <array>
#include <cstdint>

#include "net/text.hpp"

namespace scg {

std::string String(tokenKind k) {
  // The order follows the enum's numbers: index 1 is "EOF", matching EOF_ = 1.
  static constexpr std::array<const char*, 28> names = {
      "TR",        "EOF",   "PL",    "NET",     "ARROW",     "IDENT", "TIMINGC",
      "INHIBITOR", "READ",  "LABEL", "ILLEGAL", "MARKING",   "PRIO",  "GT",
      "LT",        "STAR",  "PXL",   "NEW",     "DUP",       "LOAD",  "REN",
      "SLASH",     "MERGE", "SYNC",  "REMOVE",  "INTERSECT", "INT",   "NOTE"};
  auto v = static_cast<int64_t>(k);
  if (v >= 0 && v < static_cast<int64_t>(names.size())) return names[static_cast<size_t>(v)];
  return "tokenKind(" + itoa(v) + ")";
}

}  // namespace scg
