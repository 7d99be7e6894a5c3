/*
 * Hands the command line to run and exits with its status.
 */
#include "aut2dot/tool.hpp"

int main(int argc, char** argv) { return aut2dot::run(argc, argv); }
