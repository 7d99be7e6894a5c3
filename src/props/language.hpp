#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "net/errors.hpp"
#include "net/net.hpp"
#include "props/formula.hpp"

namespace props {

/// The index of the place, or the transition, of n named name; -1 when none is. A braced name
/// also finds the bare name it braces, and a bare name the braced one ({p} and p are one name).
int64_t placeIndex(const scg::net& n, std::string_view name);
int64_t transitionIndex(const scg::net& n, std::string_view name);

/// Reads a text of properties in marlo's property language, one a line, each optionally after
/// "name:", with "#" starting a comment (outside braces). A property without a name gets "qK",
/// K its rank in the text, and a global property its own name. Fails at the first syntax error
/// or unknown name, with its position (lines and columns from 1, columns in characters).
scg::Result<std::vector<property>> parseProperties(std::string_view text, const scg::net& n);

/// Whether text, after an optional UTF-8 byte order mark and blanks, starts with a markup "<":
/// a contest property file rather than a text of properties.
bool isXML(std::string_view text);

}  // namespace props
