#pragma once

#include <cstddef>
#include <cstdint>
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
  int64_t maxMemory = 0;     // MiB; 0 for no bound; see memoryGiven
  int64_t maxClasses = 0;    // 0 for no bound
  bool memoryGiven = false;  // -max-memory was given; else the bound is defaultMemoryBound
  std::string q;             // a property of marlo's property language to check
  std::string qf;            // a file of properties to check
  bool exact = false;        // strict interval ends kept exactly; properties are checked on it
};

/// Declares every option of marlo in fs, bound to the fields of o.
void registerOptions(flags::FlagSet& fs, options& o);

/// The usage text of program: its options, then what it reads and writes.
std::string usage(const std::string& program, const flags::FlagSet& fs);

/// The bound on the memory of a run when -max-memory is not given, in bytes: half of the
/// physical memory physical, so that a run that grows without end leaves the machine usable.
int64_t defaultMemoryBound(int64_t physical);

/// The message of the first combination of options that is refused for n net files; may switch
/// -W on when no mode is given.
std::optional<std::string> checkCombinations(options& o, size_t n);

}  // namespace driver
