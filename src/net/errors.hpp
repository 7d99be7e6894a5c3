#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace scg {

/// An error found in the input: its exact message, without prefix and without newline.
struct Error {
  std::string text;
  bool operator==(const Error&) const = default;
};

/// A value of type T or the Error that prevented computing it.
template <class T>
class [[nodiscard]] Result {
  std::variant<T, Error> v_;

 public:
  Result(T v) : v_(std::move(v)) {}
  Result(Error e) : v_(std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }
};

/// Success (no value) or the Error of an operation that returns nothing.
using Status = std::optional<Error>;

/// Writes "YYYY/MM/DD hh:mm:ss message" on standard error and ends the process with status 1.
[[noreturn]] void fatal(std::string_view message);

/// The text of a failed open of name with error number err, as "open NAME: reason", the reason
/// being the system's text with a lower-case first letter.
std::string openError(const std::string& name, int err);

/// The text of a failed read of name with error number err, as "read NAME: reason".
std::string readError(const std::string& name, int err);

/// The text of a failed write to name with error number err, as "write NAME: reason".
std::string writeError(const std::string& name, int err);

/// The system's text for error number err, with a lower-case first letter.
std::string systemReason(int err);

/// The local date and time as "YYYY/MM/DD hh:mm:ss", the prefix of a fatal line.
std::string logTimestamp();

}  // namespace scg
