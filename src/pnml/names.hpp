#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pnml {

/// Whether s is written bare in the net language: an ASCII letter, then letters, digits and
/// _ ' . { }, and no keyword (in any case).
bool isIdentifier(std::string_view s);

/// The name of the net language that a PNML id stands for: the id itself when it is an
/// identifier or a braced name, else the id braced; none when even braces cannot hold it
/// (empty, or with a "}").
std::optional<std::string> nameOf(std::string_view id);

/// Whether s is a whole label of the net language: braced, or without blanks and not braced.
bool isLabel(std::string_view s);

/// Whether every character of s may stand in an XML 1.0 document (escaped when need be).
bool isXMLText(std::string_view s);

}  // namespace pnml
