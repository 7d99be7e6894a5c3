#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scg {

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
