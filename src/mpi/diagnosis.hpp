#pragma once

#include <istream>
#include <string>
#include <vector>

#include "main/options.hpp"
#include "mpi/comm.hpp"
#include "pnml/pnml.hpp"

namespace dist {

/// The -diag mode, distributed: explores the whole linear twin machine, keeps the classes
/// reachable after a fault firing, removes again and again the classes none of whose successors
/// remain (what is left leads to a cycle), and finds the fault not diagnosable when a class
/// reachable after a fault is left. Prints the verdict on rank 0, with the counter-example
/// under -v; with stats, the -stats report. Collective; returns the exit status.
int diagnose(comm& c, const driver::options& o, bool stats, const std::vector<std::string>& files,
             std::istream& input, const pnml::reader& pnmlReader);

}  // namespace dist
