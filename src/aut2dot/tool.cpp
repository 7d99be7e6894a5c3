/*
 * Command-line driver for aut2dot. run parses the -limit flag and at most one file name, opens
 * that file or takes standard input, passes the stream to readAut with the limit, and writes
 * dotText of the result on standard output. Flag errors print the usage on standard error and give
 * 2. Open, read and size errors give 1, naming the input (stdin for standard input) before the
 * reader's message.
 */
#include "aut2dot/tool.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "aut2dot/aut.hpp"
#include "aut2dot/dot.hpp"
#include "main/flags.hpp"
#include "net/errors.hpp"
#include "net/text.hpp"

namespace aut2dot {

namespace {

constexpr int64_t defaultLimit = 1000;

void write(std::ostream& w, const std::string& text) {
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  w.flush();
}

std::string usage(const flags::FlagSet& fs) {
  return "Usage of aut2dot:\n" + fs.Defaults() +
         "\naut2dot [options] [file.aut] writes the graph of an .aut file (marlo -aut or -kaut)\n"
         "in the DOT language of Graphviz; the file is standard input when it is - or absent.\n";
}

}  // namespace

int run(int argc, char** argv) {
  int64_t limit = defaultLimit;
  flags::FlagSet fs;
  fs.Int(limit, "limit", defaultLimit,
         "largest number of states, and of edges, drawn; larger graphs are refused");
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) words.emplace_back(argv[i]);
  if (std::optional<flags::ParseError> err = fs.Parse(words)) {
    // For -h the parse error's text is left out and only the usage is printed.
    write(std::cerr, (err->help ? "" : err->text + "\n") + usage(fs));
    return 2;
  }
  if (limit < 0) {
    write(std::cerr, "invalid value " + scg::quote(scg::itoa(limit)) +
                         " for flag -limit: must not be negative\n" + usage(fs));
    return 2;
  }
  if (fs.Args().size() > 1) {
    write(std::cerr, "one .aut file at most\n" + usage(fs));
    return 2;
  }
  std::string name = fs.Args().empty() ? "-" : fs.Args()[0];
  std::ifstream file;
  std::istream* in = &std::cin;
  if (name != "-") {
    // errno is cleared so that openError sees the value set by this open, not an older one.
    errno = 0;
    file.open(name, std::ios::binary);
    if (!file.is_open()) {
      write(std::cerr, "aut2dot: " + scg::openError(name, errno) + "\n");
      return 1;
    }
    // A directory opens, and reading it would look like an empty file.
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      write(std::cerr, "aut2dot: " + scg::openError(name, EISDIR) + "\n");
      return 1;
    }
    in = &file;
  }
  scg::Result<aut> a = readAut(*in, limit);
  if (!a.ok()) {
    write(std::cerr,
          "aut2dot: " + (name == "-" ? std::string("stdin") : name) + ":" + a.error().text + "\n");
    return 1;
  }
  write(std::cout, dotText(a.value()));
  return 0;
}

}  // namespace aut2dot
