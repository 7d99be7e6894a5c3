/*
 * Program entry: driver::run handles the command line and returns the exit status.
 */
#include "main/driver.hpp"

int main(int argc, char** argv) { return driver::run(argc, argv); }
