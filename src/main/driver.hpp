#pragma once

#include <cstdint>
#include <string>

namespace driver {

/// Runs marlo on a command line and returns its exit status: 0 after a run or -parse, 1 after a
/// usage error, 2 after an option syntax error or -h. Fatal errors end the process themselves.
int run(int argc, char** argv);

/// The elapsed-time line for d nanoseconds: seconds with three decimals, "s" and a line break.
std::string formatElapsed(int64_t d);

}  // namespace driver
