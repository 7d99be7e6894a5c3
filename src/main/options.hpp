#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "main/flags.hpp"

namespace driver {

/// The options of a marlo command line.
struct options {
  bool W = false, S = false, twin = false, diag = false, I = false, P = false;
  std::string fault;
  bool aut = false, v = false, lt = false, net = false, kaut = false, parse = false, iptpn = false;
  bool pnml = false;
  std::string path;  // a class number, when a path to it is asked for
  bool scenario = false, delay = false;
  bool exact = false;
};

/// Declares every option of marlo in fs, bound to the fields of o.
void registerOptions(flags::FlagSet& fs, options& o);

/// The usage text of program: its options, then what it reads and writes.
std::string usage(const std::string& program, const flags::FlagSet& fs);

/// The message of the first combination of options that is refused for n net files; may switch
/// -W on when no mode is given.
std::optional<std::string> checkCombinations(options& o, size_t n);

}  // namespace driver
