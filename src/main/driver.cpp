#include "main/driver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "main/flags.hpp"
#include "main/progress.hpp"
#include "pnml/pnml.hpp"
#include "scg/diagnoser.hpp"
#include "scg/errors.hpp"
#include "scg/parser.hpp"
#include "scg/paths.hpp"
#include "scg/pnet.hpp"
#include "scg/scg.hpp"
#include "scg/tables.hpp"
#include "scg/text.hpp"
#include "scg/twonet.hpp"
#include "scg/types.hpp"

namespace driver {

namespace {

struct options {
  bool W = false, S = false, twin = false, diag = false, I = false, P = false;
  std::string fault;
  bool aut = false, v = false, lt = false, net = false, kaut = false, parse = false, iptpn = false;
  bool pnml = false;
  std::string path;  // a class number, when a path to it is asked for
  bool scenario = false, delay = false;
};

void registerOptions(flags::FlagSet& fs, options& o) {
  fs.Bool(o.W, "W", false,
          "compute the Linear State Class Graph (LSCG) for one net, preserves LTL (DEFAULT)");
  fs.Bool(o.S, "S", false,
          "compute the Strong State Class Graph (SSCG) for one net, preserves LTL");
  fs.Bool(o.twin, "twin", false, "compute LSCG for the twin machine (see option --fault=label)");
  fs.Bool(o.diag, "diag", false,
          "test diagnosability for one fault and returns a counter-example if not (see option "
          "--fault=label)");
  fs.Bool(o.I, "I", false, "compute LSCG for the intersection of twin-nets");
  fs.Bool(o.P, "P", false,
          "use product-nets instead of twin-nets when used with options -I or -twin");
  fs.String(o.fault, "fault", "_", "label used in the twin machine construction");
  fs.Bool(o.aut, "aut", false, "transition system output (.aut format)");
  fs.Bool(o.v, "v", false, "textual output (full)");
  fs.Bool(o.lt, "lt", false, "prints labelled transition properties");
  fs.Bool(o.net, "net", false, "prints the net being evaluated");
  fs.Bool(o.kaut, "kaut", false,
          "transition system with state properties encoded, see option -sp 2 in quib (.aut "
          "format)");
  fs.Bool(o.parse, "parse", false, "just parses and check input");
  fs.Bool(o.scenario, "scenario", false,
          "with -diag, a fault that is not diagnosable: the counter-example as a dated run of "
          "the twin machine and of both copies of the net");
  fs.Bool(o.delay, "delay", false,
          "with -diag, the detection delay of the fault: how long after it the two copies of the "
          "net can still show the same");
  fs.String(o.path, "path", "",
            "after the output, a shortest firing sequence from class 0 to the class of this "
            "number, with firing dates");
  fs.Bool(o.iptpn, "iptpn", false, "output a net with IPTPN arcs then quit (set -p)");
  fs.Bool(o.pnml, "pnml", false, "prints the net being evaluated in PNML then quit");
}

std::string usage(const std::string& program, const flags::FlagSet& fs) {
  std::string out = "Usage of " + program + ":\n";
  out += fs.Defaults();
  out += "\nfiles:\n";
  out += "   infiles: input file is stdin when using -\n";
  out += "   outfile: output is always on stdout\n";
  out += "   errorfile: error are always printed on stderr\n";
  return out;
}

void write(std::ostream& w, const std::string& text) {
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  w.flush();
}

// The value of -path reads as a class number (the graph decides later whether it is one).
bool validPath(const std::string& text) {
  int64_t n = 0;
  return scg::parseInt(text, n);
}

// The first combination check whose condition holds, as its message; may switch -W on.
std::optional<std::string> checkCombinations(options& o, size_t n) {
  if (o.scenario && !o.diag) return "flag -scenario needs option -diag";
  if (o.delay && !o.diag) return "flag -delay needs option -diag";
  if (!o.W && !o.S && !o.twin && !o.diag && !o.I) {
    o.W = true;
    if (n != 1) return "please provide an option\nusage is: marlo <file>.net. (Same as option -W)";
    return std::nullopt;
  }
  if (o.W && (o.twin || o.diag)) return "flag -W incompatible with options -twin or -diag";
  if (o.I && (o.twin || o.diag)) return "flag -I incompatible with options -twin or -diag";
  if (o.W && n != 1) {
    return "flag -W incompatible with options -I or -twin; usage is: marlo -W <file>.net";
  }
  if (o.twin && n != 1) {
    return "only one net file with option -twin; usage is: marlo -twin <file>.net";
  }
  if (o.diag && n != 1) {
    return "only one net file with option -diag; usage is: marlo -diag <file>.net";
  }
  if (o.I && n != 2) {
    return "need two net files with option -I; usage is: marlo -I <file1>.net <file2>.net";
  }
  if (o.iptpn && o.diag) return "flag -iptpn incompatible with option -diag";
  if (!o.path.empty() && o.diag) return "flag -path incompatible with option -diag";
  if (o.aut && o.kaut) return "flag -aut incompatible with option -kaut";
  if (o.net && o.iptpn) return "flag -net incompatible with option -iptpn";
  if (o.pnml && (o.net || o.iptpn)) return "flag -pnml incompatible with options -net or -iptpn";
  return std::nullopt;
}

// A net file or standard input, read with read(2): a read that fails ends the run with a fatal
// error naming the input, so that a failure is never taken for the end of the text. The input
// is closed with the buffer.
class inputBuffer final : public std::streambuf {
 public:
  inputBuffer(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  inputBuffer(const inputBuffer&) = delete;
  inputBuffer& operator=(const inputBuffer&) = delete;
  ~inputBuffer() override { ::close(fd_); }

 protected:
  int_type underflow() override {
    for (;;) {
      ssize_t n = ::read(fd_, buf_.data(), buf_.size());
      if (n > 0) {
        setg(buf_.data(), buf_.data(), buf_.data() + n);
        return traits_type::to_int_type(buf_[0]);
      }
      if (n == 0) return traits_type::eof();
      if (errno != EINTR) scg::fatal("Error reading file:" + scg::readError(name_, errno));
    }
  }

 private:
  int fd_;
  std::string name_;
  std::array<char, 1 << 16> buf_{};
};

// The input named name opened for reading; a directory fails as it does for load.
std::unique_ptr<inputBuffer> openOrDie(const std::string& name) {
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) scg::fatal("Error opening file:" + scg::openError(name, errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    scg::fatal("Error opening file:" + scg::openError(name, EISDIR));
  }
  return std::make_unique<inputBuffer>(fd, name);
}

// Prints with print, then checks that everything reached standard output, so that a cut output
// is never passed off as a result: false when the reader closed the pipe (SIGPIPE ignored; by
// default the signal ends the process first), a fatal error for any other failure, such as a
// full disk.
template <class Print>
[[nodiscard]] bool printChecked(Print print) {
  errno = 0;
  print();
  std::cout.flush();
  if (std::cout) return true;
  const int err = errno;
  if (err == EPIPE) return false;
  scg::fatal("Error writing output:" + (err != 0 ? scg::writeError("standard output", err)
                                                 : std::string("write standard output")));
}

// Room given back when memory runs out, so that the message can still be written.
std::unique_ptr<char[]> reserve;

// What a run has built so far, kept outside the exploration so that a failed allocation can
// still report it: the tables being filled and the progress line on the terminal.
struct runState {
  const scg::reachables* filled = nullptr;
  std::unique_ptr<progress::statusLine> line;
};

// The run ran out of memory: one fatal line with the sizes of the tables filled so far.
[[noreturn]] void outOfMemory(runState& state) {
  reserve.reset();
  if (state.line) state.line->Erase();
  const scg::reachables* filled = state.filled;
  if (filled == nullptr) scg::fatal("Out of memory while reading the net");
  std::string text = "Out of memory after ";
  scg::appendInt(text, filled->states.size());
  text += " classe(s), ";
  scg::appendInt(text, filled->markings.size());
  text += " marking(s), ";
  scg::appendInt(text, filled->dbms.size());
  text += " domain(s)";
  scg::fatal(text);
}

int64_t elapsedSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start)
      .count();
}

int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The progress line of a long exploration, only when standard error is a terminal.
std::unique_ptr<progress::statusLine> terminalProgress() {
  if (::isatty(STDERR_FILENO) == 0) return nullptr;
  return std::make_unique<progress::statusLine>(std::cerr, steadyNow, progress::residentBytes, [] {
    return progress::terminalColumns(STDERR_FILENO);
  });
}

// Where the relative loads of net file k are looked for first: beside it; standard input has
// only the working directory.
std::string loadDir(const std::vector<std::string>& files, size_t k) {
  if (k >= files.size() || (k == 0 && files[k] == "-")) return "";
  return scg::loadDir(files[k]);
}

// A fault label that labels nothing gives the answer for a net without faults: said on
// standard error, so that the result on standard output stays the same.
void warnUnusedFault(const scg::net& twinNet, const std::string& fault) {
  if (std::optional<std::string> w = scg::faultWarning(twinNet, fault)) {
    write(std::cerr, scg::logTimestamp() + " " + *w + "\n");
  }
}

// The net as a PNML document on standard output: false when the reader went away.
bool printPNML(const scg::net& n) {
  scg::Result<std::string> doc = pnml::String(n);
  if (!doc.ok()) scg::fatal("Error writing PNML:" + doc.error().text);
  return printChecked([&] { write(std::cout, doc.value()); });
}

// The -diag mode: the verdict with the counter-example (-v) or with the statistics.
int runDiagnoser(const options& o, std::istream& input, const scg::inputFormat& format,
                 runState& state) {
  std::unique_ptr<scg::Diagnoser> d = scg::NewDiagnoser(input, o.fault, format);
  warnUnusedFault(d->Net(), o.fault);
  state.filled = &d->Tables();
  if (o.pnml) return printPNML(d->Net()) ? 0 : 1;
  if (o.net && !printChecked([&] { d->FprintNet(std::cout); })) return 1;
  if (o.parse) return 0;
  auto start = std::chrono::steady_clock::now();
  state.line = terminalProgress();
  scg::Status err = d->Explore(state.line.get());
  if (state.line) state.line->Erase();
  if (err) scg::fatal(err->text);
  bool printed = printChecked([&] {
    if (o.v) {
      d->FprintV(std::cout, o.lt);
    } else {
      int64_t elapsed = elapsedSince(start);
      d->FprintStatistics(std::cout);
      write(std::cout, formatElapsed(elapsed));
    }
    if (o.scenario) {
      if (scg::Status err = d->FprintScenario(std::cout, o.lt)) scg::fatal(err->text);
    }
    if (o.delay) {
      if (scg::Status err = d->FprintDelay(std::cout)) scg::fatal(err->text);
    }
  });
  return printed ? 0 : 1;
}

// Builds the exploration object of the mode, explores and prints; the usage error of -I with
// -fault comes from usageError.
int explore(const options& o, const std::vector<std::string>& files, std::istream& input,
            runState& state, const std::function<int(const std::string&)>& usageError) {
  // Every input is read as PNML when it starts as XML, and so is every file it loads; its
  // relative loads are looked for beside it first.
  const pnml::reader pnmlReader;
  auto formatOf = [&](size_t k) {
    const std::string& file = files[k];
    return scg::inputFormat{&pnmlReader, file == "-" ? "standard input" : file, loadDir(files, k)};
  };
  const scg::inputFormat format =
      files.empty() ? scg::inputFormat{&pnmlReader, "", ""} : formatOf(0);
  if (o.diag) return runDiagnoser(o, input, format, state);
  std::unique_ptr<inputBuffer> secondBuffer;
  std::optional<std::istream> second;
  std::optional<scg::SCG> built;
  if (o.twin) {
    built = o.P ? scg::NewTwinPSCG(input, o.fault, o.S, format)
                : scg::NewTwinSCG(input, o.fault, o.S, format);
    warnUnusedFault(built->Net(), o.fault);
  } else if (o.I) {
    if (o.fault != "_") return usageError("error: flag -fault incompatible with option -I");
    secondBuffer = openOrDie(files[1]);
    second.emplace(secondBuffer.get());
    const scg::inputFormat format2 = formatOf(1);
    built = o.P ? scg::NewPSCG(input, *second, o.S, format, format2)
                : scg::NewTwoSCG(input, *second, o.S, format, format2);
  } else {
    built = scg::NewSCG(input, o.S, format);
  }
  scg::SCG& g = *built;
  state.filled = &g.tables();

  if (o.pnml) return printPNML(g.Net()) ? 0 : 1;
  if (o.iptpn && !printChecked([&] { g.FprintIPTPN(std::cout); })) return 1;
  if (o.net && !printChecked([&] { g.FprintNet(std::cout); })) return 1;
  if (o.parse) return 0;

  auto start = std::chrono::steady_clock::now();
  if (g.HasPriority()) scg::fatal("Priorities not supported in state space exploration");
  state.line = terminalProgress();
  scg::Status err = g.Generate(state.line.get());
  if (state.line) state.line->Erase();
  if (err) scg::fatal(err->text);
  int64_t elapsed = elapsedSince(start);
  std::optional<std::string> path;
  if (!o.path.empty()) {
    int64_t target = 0;
    bool number = scg::parseInt(o.path, target);
    assert(number);
    (void)number;
    scg::Result<std::string> text = scg::printPath(g, target, o.lt);
    if (!text.ok()) scg::fatal("-path: " + text.error().text);
    path = std::move(text.value());
  }
  bool printed = printChecked([&] {
    if (o.aut) {
      scg::FprintAut(std::cout, g, o.lt);
    } else if (o.v) {
      g.FprintV(std::cout, o.lt);
    } else if (o.kaut) {
      scg::FprintKaut(std::cout, g, o.lt);
    } else {
      g.FprintStatistics(std::cout);
      write(std::cout, formatElapsed(elapsed));
    }
    if (path) write(std::cout, *path);
  });
  return printed ? 0 : 1;
}

}  // namespace

std::string formatElapsed(int64_t d) {
  const int64_t second = 1000000000;
  double seconds = static_cast<double>(d / second) + static_cast<double>(d % second) / 1e9;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3fs\n", seconds);
  return buf;
}

int run(int argc, char** argv) {
  std::string program = argc > 0 ? argv[0] : "marlo";
  options o;
  flags::FlagSet fs;
  registerOptions(fs, o);
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) words.emplace_back(argv[i]);
  if (std::optional<flags::ParseError> err = fs.Parse(words)) {
    write(std::cerr, (err->help ? "" : err->text + "\n") + usage(program, fs));
    return 2;
  }
  const std::vector<std::string>& files = fs.Args();
  auto usageError = [&](const std::string& message) {
    write(std::cout, message + "\n");
    write(std::cerr, usage(program, fs));
    return 1;
  };

  if (std::optional<std::string> message = checkCombinations(o, files.size())) {
    return usageError(*message);
  }
  if (!o.path.empty() && !validPath(o.path)) {
    return usageError("flag -path needs a class number, not " + scg::quote(o.path));
  }
  if (o.iptpn) o.parse = true;

  reserve.reset(new char[1 << 20]);
  // Declared first so that it is closed last, after a second input.
  std::string first = files.empty() ? "" : files[0];
  std::unique_ptr<inputBuffer> firstBuffer =
      first == "-" ? std::make_unique<inputBuffer>(STDIN_FILENO, "standard input")
                   : openOrDie(first);
  std::istream input(firstBuffer.get());
  runState state;
  // Allocation failures are the one exception the run expects: the tables grow with the state
  // space, which nothing bounds.
  try {
    return explore(o, files, input, state, usageError);
  } catch (const std::bad_alloc&) {
    outOfMemory(state);
  } catch (const std::length_error&) {
    outOfMemory(state);
  }
}

}  // namespace driver
