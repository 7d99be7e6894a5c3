#pragma once

namespace aut2dot {

/// Runs aut2dot on a command line: reads one .aut file (standard input when it is "-" or
/// absent) and writes its DOT graph on standard output. Returns 0 after writing the graph, 1
/// when the input cannot be opened, read or drawn, 2 after a command-line error or -h.
int run(int argc, char** argv);

}  // namespace aut2dot
