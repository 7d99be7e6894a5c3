/*
 * Builds error and log text: a local-time stamp, a system error reason with a lowercase first
 * letter, and "verb name: reason" messages for open, read and write failures. fatal prints a
 * stamped message on standard error and ends the process with status 1.
 */
#include "net/errors.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>

namespace scg {

// Formats as year/month/day hour:minute:second; the 32-byte buffer fits the 19 characters of that
// form.
std::string logTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
  return buf;
}

std::string systemReason(int err) {
  std::string reason = std::strerror(err);
  // Lowercases only the first letter, so the reason reads as the continuation after the colon.
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return reason;
}

namespace {

// "verb NAME: reason", appended piece by piece.
std::string failure(const char* verb, const std::string& name, int err) {
  std::string text = verb;
  text += ' ';
  text += name;
  text += ": ";
  text += systemReason(err);
  return text;
}

}  // namespace

std::string openError(const std::string& name, int err) { return failure("open", name, err); }

std::string readError(const std::string& name, int err) { return failure("read", name, err); }

std::string writeError(const std::string& name, int err) { return failure("write", name, err); }

void fatal(std::string_view message) {
  std::string line = logTimestamp();
  line += ' ';
  line += message;
  line += '\n';
  // Standard output is flushed first, so anything already written to it comes out before the error
  // line.
  std::cout.flush();
  std::cerr << line;
  std::cerr.flush();
  std::exit(1);
}

}  // namespace scg
