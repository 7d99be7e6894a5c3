#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace flags {

/// Why Parse stopped early: a syntax error with its one-line message, or a request for help
/// (-h, -help, when no option of that name is registered), which carries no message.
struct ParseError {
  bool help = false;
  std::string text;
  bool operator==(const ParseError&) const = default;
};

/// A set of single-dash options, boolean or string, each bound to a variable of the caller.
/// Registration stores the default in that variable; the variable must outlive the set.
class FlagSet {
 public:
  void Bool(bool& target, std::string name, bool value, std::string usage);
  void String(std::string& target, std::string name, std::string value, std::string usage);
  /// A decimal integer option, given like a string option.
  void Int(int64_t& target, std::string name, int64_t value, std::string usage);

  /// Parses the options at the front of args (program name excluded). Stops at the first word
  /// that is not an option, or after "--"; Args() then holds the words left.
  [[nodiscard]] std::optional<ParseError> Parse(const std::vector<std::string>& args);
  const std::vector<std::string>& Args() const { return args_; }
  /// Whether the last Parse set the option name, so that a default that is not a constant can
  /// be told from the same value given.
  bool Given(const std::string& name) const;

  /// One entry per option in byte order of the names, each ending with a line break: the
  /// name, " string" or " int" for a string or integer option, its help text and any non-zero
  /// default.
  std::string Defaults() const;

 private:
  struct flag {
    std::string name;
    std::string usage;
    bool* boolTarget = nullptr;  // exactly one of the targets is set
    std::string* stringTarget = nullptr;
    std::string defValue;
    int64_t* intTarget = nullptr;
    bool given = false;
  };
  const flag* lookup(const std::string& name) const;
  flag* lookup(const std::string& name);

  std::vector<flag> flags_;
  std::vector<std::string> args_;
};

/// The boolean spellings an option accepts after "=": 1 t T TRUE true True and 0 f F FALSE
/// false False.
std::optional<bool> parseBool(const std::string& s);

}  // namespace flags
