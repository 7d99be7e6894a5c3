#pragma once

namespace driver {

/// Runs marlo on a command line and returns its exit status (usage and fatal errors end the
/// process themselves).
int run(int argc, char** argv);

}  // namespace driver
