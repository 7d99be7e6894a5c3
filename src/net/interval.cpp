/*
 * Renders intervals and domain coefficients as text: String for display and writeToBuffer for
 * appending key items, with values written by appendInt.
 */
#include "net/interval.hpp"

#include "net/text.hpp"

namespace scg {

std::string TimeInterval::String() const {
  if (left.kind == BINF) return "[void]";
  std::string s = left.kind == BCLOSED ? "[" : "]";
  appendInt(s, left.value);
  s += ',';
  // An infinite right end prints as w with an open bracket, e.g. [0,w[.
  if (right.kind == BINF) {
    s += "w[";
  } else {
    appendInt(s, right.value);
    s += right.kind == BCLOSED ? "]" : "[";
  }
  return s;
}

std::string Coeff::String() const {
  if (kind == CINF) return "w";
  std::string s = kind == CLE ? "=" : "x";
  appendInt(s, value);
  return s;
}

void Coeff::writeToBuffer(std::string& buf) const {
  if (kind == CINF) {
    buf += " w";
    return;
  }
  buf += kind == CLE ? " = " : " < ";
  appendInt(buf, value);
}

}  // namespace scg
