#pragma once

namespace dist {

/// Runs marlo-mpi on a command line, as one rank of an MPI run: starts and ends MPI, and
/// returns the exit status, the same on every rank.
int main(int argc, char** argv);

}  // namespace dist
