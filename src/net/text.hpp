#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace scg {

/// Decodes one UTF-8 sequence at s[i], i < s.size(): the code point and its byte length, or -1
/// with length 1 for a byte that starts no valid sequence.
std::pair<int32_t, size_t> decodeRune(std::string_view s, size_t i);

/// The text between double quotes, with backslash escapes for quotes, backslashes and
/// non-printable characters (\a \b \f \n \r \t \v, \xNN, \uNNNN, \UNNNNNNNN).
std::string quote(std::string_view s);

/// Appends v in decimal to out.
void appendInt(std::string& out, int64_t v);

/// v in decimal.
std::string itoa(int64_t v);

/// Reads a decimal 64-bit integer with an optional sign; false when s is not exactly one.
bool parseInt(std::string_view s, int64_t& v);

/// The value of a run of digits: 0 when empty, the largest 64-bit integer when too large.
int64_t saturatedDigits(std::string_view digits);

}  // namespace scg
