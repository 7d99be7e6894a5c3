/*
 * Implements a small option parser. Bool, String and Int register an option bound to a caller's
 * variable, store the default there, and keep a default text for help. Parse walks the leading
 * words, finds each name by a linear search, and writes the parsed value straight into the bound
 * variable. The words left after the options are kept for Args. Defaults renders the options
 * sorted by name for the usage text.
 */
#include "main/flags.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <utility>

#include "net/text.hpp"

namespace flags {

void FlagSet::Bool(bool& target, std::string name, bool value, std::string usage) {
  // Names must be unique, since lookup returns the first match.
  assert(lookup(name) == nullptr);
  target = value;
  flags_.push_back(flag{std::move(name), std::move(usage), &target, nullptr, value ? "true" : ""});
}

void FlagSet::String(std::string& target, std::string name, std::string value, std::string usage) {
  assert(lookup(name) == nullptr);
  target = value;
  flags_.push_back(flag{std::move(name), std::move(usage), nullptr, &target, std::move(value)});
}

void FlagSet::Int(int64_t& target, std::string name, int64_t value, std::string usage) {
  assert(lookup(name) == nullptr);
  target = value;
  std::string def;
  // A zero default leaves the text empty, so the help shows no default, as for max-memory 0.
  if (value != 0) scg::appendInt(def, value);
  flag f{std::move(name), std::move(usage), nullptr, nullptr, std::move(def)};
  f.intTarget = &target;
  flags_.push_back(std::move(f));
}

const FlagSet::flag* FlagSet::lookup(const std::string& name) const {
  for (const flag& f : flags_) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

std::optional<ParseError> FlagSet::Parse(const std::vector<std::string>& args) {
  auto fail = [](std::string text) { return ParseError{false, std::move(text)}; };
  size_t i = 0;
  while (i < args.size()) {
    const std::string& s = args[i];
    // A lone "-" or any word not starting with a dash ends the options, so "-" stays in Args as
    // the standard-input file name.
    if (s.size() < 2 || s[0] != '-') break;
    size_t dashes = 1;
    if (s[1] == '-') {
      dashes = 2;
      // Exactly "--" is consumed and ends the options; "--name" is read like "-name".
      if (s.size() == 2) {
        i++;
        break;
      }
    }
    std::string name = s.substr(dashes);
    // Rejects "---x" and "-=x". The name is never empty here, because the word has at least two
    // characters.
    if (name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + s);
    i++;
    std::optional<std::string> value;
    // Splits at the first '=': "-max-memory=64" gives the name "max-memory" and the value "64".
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const flag* f = lookup(name);
    if (f == nullptr) {
      // Help is asked for only when no option of that name exists, and the words after it are kept
      // in Args.
      if (name == "h" || name == "help") {
        args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
        return ParseError{true, ""};
      }
      return fail("flag provided but not defined: -" + name);
    }
    if (f->boolTarget != nullptr) {
      // A boolean takes a value only after '='. In "-v false", the word "false" is not an option
      // and ends the parse.
      if (!value) {
        *f->boolTarget = true;
        continue;
      }
      std::optional<bool> b = parseBool(*value);
      if (!b) {
        return fail("invalid boolean value " + scg::quote(*value) + " for -" + name +
                    ": parse error");
      }
      *f->boolTarget = *b;
      continue;
    }
    if (!value) {
      if (i == args.size()) return fail("flag needs an argument: -" + name);
      value = args[i++];
    }
    if (f->intTarget != nullptr) {
      int64_t n = 0;
      const char* end = value->data() + value->size();
      // from_chars accepts only an optional minus sign and decimal digits, and must consume the
      // whole value, so "", "+5", "12k" and out-of-range values fail.
      auto [ptr, ec] = std::from_chars(value->data(), end, n);
      if (ec != std::errc() || ptr != end) {
        return fail("invalid value " + scg::quote(*value) + " for flag -" + name + ": parse error");
      }
      *f->intTarget = n;
      continue;
    }
    *f->stringTarget = std::move(*value);
  }
  args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return std::nullopt;
}

std::string FlagSet::Defaults() const {
  std::vector<const flag*> sorted;
  for (const flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const flag* a, const flag* b) { return a->name < b->name; });
  std::string out;
  for (const flag* f : sorted) {
    std::string head = "  -" + f->name;
    if (f->stringTarget != nullptr) head += " string";
    if (f->intTarget != nullptr) head += " int";
    out += head;
    // A one-letter boolean fits before the tab stop; longer heads put the help on a new line.
    out += head.size() <= 4 ? "\t" : "\n    \t";
    out += f->usage;
    if (!f->defValue.empty()) {
      out += " (default ";
      // String defaults are quoted. Boolean defaults show only as "true", and integer defaults
      // only when non-zero.
      out += f->stringTarget != nullptr ? scg::quote(f->defValue) : f->defValue;
      out += ')';
    }
    out += '\n';
  }
  return out;
}

// Matches are exact and case-sensitive; anything else, such as "yes", gives nullopt.
std::optional<bool> parseBool(const std::string& s) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == yes) return true;
  }
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == no) return false;
  }
  return std::nullopt;
}

}  // namespace flags
