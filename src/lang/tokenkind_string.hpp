#pragma once

#include <string>

#include "lang/token.hpp"

namespace scg {

/// The name of a token kind ("TR", "EOF", ...), or "tokenKind(N)" for a value outside the kinds.
std::string String(tokenKind k);

}  // namespace scg
