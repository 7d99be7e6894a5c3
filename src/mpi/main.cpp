/*
 * Passes the arguments to dist::main and exits with the status it returns.
 */
#include "mpi/driver.hpp"

int main(int argc, char** argv) { return dist::main(argc, argv); }
