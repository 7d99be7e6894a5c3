/*
 * Checks how PNML ids, labels and text map onto the names and labels of the net language.
 * Identifiers stay bare, other strings that braces can hold are braced, and isXMLText refuses
 * characters that XML 1.0 cannot carry.
 */
#include "pnml/names.hpp"

#include <array>

namespace pnml {

namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr std::array<std::string_view, 14> keywords = {
    "tr",  "pl",  "nt",   "pr",   "net",   "new",    "pxl",
    "dup", "ren", "load", "sync", "merge", "remove", "intersect"};

// The check ignores ASCII case against the all-lowercase table, so "Net" and "NET" both count as
// "net". Only entries of the same length are compared.
bool isKeyword(std::string_view s) {
  for (std::string_view k : keywords) {
    if (k.size() != s.size()) continue;
    bool same = true;
    for (size_t i = 0; i < s.size() && same; i++) {
      char c = s[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == k[i];
    }
    if (same) return true;
  }
  return false;
}

// A braced name holds anything but "}" and NUL between its braces.
bool isBraced(std::string_view s) {
  if (s.size() < 2 || s.front() != '{' || s.back() != '}') return false;
  std::string_view inner = s.substr(1, s.size() - 2);
  return inner.find('}') == std::string_view::npos && inner.find('\0') == std::string_view::npos;
}

}  // namespace

// A keyword made only of letters, such as "tr", passes the character loop and is refused only by
// the last check.
bool isIdentifier(std::string_view s) {
  if (s.empty() || !isLetter(s[0])) return false;
  for (char c : s) {
    if (!isLetter(c) && !isDigit(c) && c != '_' && c != '\'' && c != '.' && c != '{' && c != '}') {
      return false;
    }
  }
  return !isKeyword(s);
}

// For example, "p1" stays "p1", "{a b}" stays as it is, "a b" becomes "{a b}", and "x}" or "" give
// none. The empty check is needed because "{}" alone would pass isBraced.
std::optional<std::string> nameOf(std::string_view id) {
  if (isIdentifier(id) || isBraced(id)) return std::string(id);
  std::string braced = "{";
  braced += id;
  braced += '}';
  if (id.empty() || !isBraced(braced)) return std::nullopt;
  return braced;
}

bool isLabel(std::string_view s) {
  if (s.empty()) return false;
  // A label that starts with a brace must be a whole braced name, so "{a" is refused while "a{"
  // passes.
  if (s.front() == '{') return isBraced(s);
  for (char c : s) {
    if (isBlank(c) || c == '\0') return false;
  }
  return true;
}

bool isXMLText(std::string_view s) {
  for (size_t i = 0; i < s.size(); i++) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    // U+FFFE and U+FFFF, encoded EF BF BE and EF BF BF, are no XML characters either.
    if (c == 0xEF && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
        static_cast<unsigned char>(s[i + 2]) >= 0xBE) {
      return false;
    }
  }
  return true;
}

}  // namespace pnml
