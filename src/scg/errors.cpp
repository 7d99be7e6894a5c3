#include "scg/errors.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>

namespace scg {

std::string logTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}

void fatal(std::string_view message) {
  std::string line = logTimestamp();
  line += ' ';
  line += message;
  line += '\n';
  std::cout.flush();
  std::cerr << line;
  std::cerr.flush();
  std::exit(1);
}

}  // namespace scg
