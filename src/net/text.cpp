/*
 * Turns text into a double-quoted, escaped form and converts between 64-bit integers and decimal
 * text. quote walks the input one UTF-8 sequence at a time through decodeRune and copies what
 * isPrintable accepts, escaping the rest.
 */
#include "net/text.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

namespace scg {

namespace {

// Decodes one UTF-8 sequence at s[i]; returns the code point and its byte length, or -1 with
// length 1 for a byte that starts no valid sequence.
std::pair<int32_t, size_t> decodeRune(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return {c, 1};
  // The lead byte gives the length. Bytes below 0xC2 (continuation bytes and overlong two-byte
  // leads) get 0 and, like leads above 0xF4 or a sequence that runs past the end, decode as one
  // invalid byte.
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || i + len > s.size()) return {-1, 1};
  // The mask keeps the payload bits of the lead byte: for C3 A9, 0xC3 & 0x1F is 0x03, then (0x03
  // << 6) | 0x29 gives 0xE9.
  int32_t r = c & (0x7F >> len);
  for (size_t k = 1; k < len; k++) {
    unsigned char cc = byte(i + k);
    if ((cc & 0xC0) != 0x80) return {-1, 1};
    r = (r << 6) | (cc & 0x3F);
  }
  const int32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong encodings, values past the Unicode range and surrogates.
  if (r < smallest[len] || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {-1, 1};
  return {r, len};
}

// Graphic characters print as they are; controls, separators other than the ASCII space,
// format characters, private-use characters and non-characters are escaped.
bool isPrintable(int32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r < 0x7F) return true;
  if (r <= 0x9F || r == 0xA0 || r == 0xAD) return false;
  if (r == 0x1680 || (r >= 0x2000 && r <= 0x200F) || (r >= 0x2028 && r <= 0x202F)) return false;
  if ((r >= 0x205F && r <= 0x206F) || r == 0x3000 || r == 0xFEFF) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;
  if ((r >= 0xFDD0 && r <= 0xFDEF) || (r & 0xFFFE) == 0xFFFE) return false;
  if ((r >= 0xFFF9 && r <= 0xFFFB) || r >= 0xF0000) return false;
  return true;
}

void appendHex(std::string& out, uint32_t v, int digits) {
  static const char hex[] = "0123456789abcdef";
  for (int k = digits - 1; k >= 0; k--) out += hex[(v >> (4 * k)) & 0xF];
}

}  // namespace

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    auto [r, len] = decodeRune(s, i);
    // An invalid byte is escaped as itself, so decoding resumes at the next byte.
    if (r < 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
    } else if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (isPrintable(r)) {
      out.append(s.substr(i, len));
    } else {
      switch (r) {
        case '\a':
          out += "\\a";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\v':
          out += "\\v";
          break;
        default:
          if (r < 0x20 || r == 0x7F) {
            out += "\\x";
            appendHex(out, static_cast<uint32_t>(r), 2);
          } else if (r < 0x10000) {
            out += "\\u";
            appendHex(out, static_cast<uint32_t>(r), 4);
          } else {
            out += "\\U";
            appendHex(out, static_cast<uint32_t>(r), 8);
          }
      }
    }
    i += len;
  }
  out += '"';
  return out;
}

void appendInt(std::string& out, int64_t v) {
  // 24 bytes hold the longest int64 text, 20 characters with the sign, so to_chars cannot fail.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

std::string itoa(int64_t v) {
  std::string s;
  appendInt(s, v);
  return s;
}

bool parseInt(std::string_view s, int64_t& v) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // from_chars would read a second sign.
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty()) return false;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // Out-of-range values, a leading blank and trailing text all fail, since the whole string must
  // be consumed.
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

int64_t saturatedDigits(std::string_view digits) {
  int64_t v = 0;
  for (char c : digits) {
    // Each character is taken as a decimal digit. A value past the 64-bit maximum saturates to
    // that maximum, e.g. twenty 9s give the maximum.
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) {
      return std::numeric_limits<int64_t>::max();
    }
  }
  return v;
}

}  // namespace scg
