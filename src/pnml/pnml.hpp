#pragma once

#include <string>
#include <string_view>

#include "lang/parser.hpp"
#include "lang/scanner.hpp"
#include "net/errors.hpp"
#include "net/net.hpp"

namespace pnml {

/// The PNML type of the nets read and written: place/transition nets.
inline constexpr std::string_view ptnetType = "http://www.pnml.org/version-2009/grammar/ptnet";

/// Elements nested deeper than this in a PNML document are refused.
inline constexpr int64_t maxDepth = 256;

/// Reads PNML documents of one place/transition net, with marlo's own toolspecific data
/// (intervals, labels, priorities, read and inhibitor arcs, firing sets). Pages are flattened
/// and reference nodes resolved; places and transitions keep the order of the document.
/// Documents with a DTD are refused before anything is expanded.
class reader final : public scg::netReader {
 public:
  /// An input is claimed when, after an optional UTF-8 byte order mark and blanks, it starts
  /// with a markup "<": XML, which no net text can start with.
  bool Claims(std::string_view head) const override;
  [[nodiscard]] scg::Status Read(scg::byteSource& in, const std::string& name,
                                 scg::net& n) const override;
};

/// The PNML document of n: its places, transitions and arcs on one page, its intervals, labels,
/// special arcs, priorities and firing sets in marlo's toolspecific elements. Ids are the names
/// without braces when they can be; a name that its id does not give back is kept beside it.
/// Fails when a name or label holds a character that XML cannot carry.
scg::Result<std::string> String(const scg::net& n);

}  // namespace pnml
