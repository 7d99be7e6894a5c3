/*
 * Error reporting helpers: a local-time stamp, an "open NAME: reason" message, and a fatal exit
 * that writes the stamped message to standard error.
 */
#include "scg/errors.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::string openError(const std::string& name, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) {
    // Lowering the first letter lets the system text read mid-sentence after "open NAME: ".
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  std::string text = "open ";
  text += name;
  text += ": ";
  text += reason;
  return text;
}

void fatal(std::string_view message) {
  std::string line = logTimestamp();
  line += ' ';
  line += message;
  line += '\n';
  // Standard output is flushed first so anything already printed appears before the error line.
  std::cout.flush();
  std::cerr << line;
  std::cerr.flush();
  std::exit(1);
}

}  // namespace scg
