/*
 * Builds the debugging text of scanner positions and tokens; a position prints a one-based line
 * and its column minus the pushed-back characters.
 */
#include "lang/token.hpp"

#include "net/text.hpp"

namespace scg {

std::string textPos::String() const {
  std::string out = "line: ";
  appendInt(out, line + 1);
  out += " column: ";
  appendInt(out, col - ahead);
  return out;
}

std::string token::String() const {
  std::string out = "token (";
  appendInt(out, static_cast<int64_t>(tok));
  out += ") ";
  out += s;
  out += ' ';
  out += pos.String();
  out += " \n";
  return out;
}

}  // namespace scg
