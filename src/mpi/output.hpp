#pragma once

#include "classes/progress.hpp"
#include "mpi/explore.hpp"

namespace dist {

/// The numbers marlo gives the classes of the graph of part: the order of first appearance in
/// its depth-first exploration, in which a class's new successors are numbered in the order
/// of its items and the last one is expanded first. On rank 0: number[r][l] for class l of
/// rank r, and the global class of each number; the successor lists, gathered on rank 0 for
/// the pass, are kept. Collective.
struct numbering {
  // The successor lists of one rank's classes.
  struct lists {
    std::vector<uint64_t> start;  // per local class where its list starts, then the end
    std::vector<int64_t> targets;
  };
  std::vector<lists> successors;
  std::vector<std::vector<int64_t>> number;
  std::vector<int64_t> order;
};
numbering renumber(partition& part);

/// Writes the graph of part on rank 0's standard output in the .aut format (kaut: with the
/// markings as state properties), byte for byte as marlo writes it. Each rank writes the labels
/// of its classes in the order of their numbers; rank 0 merges them. Collective.
void printAut(partition& part, const scg::ProgressCounts& counts, bool kaut, bool uselt);

}  // namespace dist
