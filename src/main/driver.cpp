#include "main/driver.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <utility>
#include <vector>

#include "classes/scg.hpp"
#include "classes/tables.hpp"
#include "classes/types.hpp"
#include "diagnosis/diagnoser.hpp"
#include "lang/parser.hpp"
#include "main/flags.hpp"
#include "main/options.hpp"
#include "main/progress.hpp"
#include "net/errors.hpp"
#include "net/text.hpp"
#include "pnml/pnml.hpp"
#include "props/checker.hpp"
#include "props/contest.hpp"
#include "props/language.hpp"
#include "runs/paths.hpp"
#include "twin/pnet.hpp"
#include "twin/twonet.hpp"

namespace driver {

namespace {

void write(std::ostream& w, const std::string& text) {
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  w.flush();
}

// The value of -path reads as a class number (the graph decides later whether it is one).
bool validPath(const std::string& text) {
  int64_t n = 0;
  return scg::parseInt(text, n);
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

// Under AddressSanitizer the process has mapped terabytes of shadow memory before main: a bound
// on its address space would make every later allocation fail, so none is set.
#if defined(__SANITIZE_ADDRESS__)
#define MARLO_BOUND_MEMORY 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARLO_BOUND_MEMORY 0
#endif
#endif
#if !defined(MARLO_BOUND_MEMORY)
#define MARLO_BOUND_MEMORY 1
#endif

int64_t physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<int64_t>(pages) * static_cast<int64_t>(size);
}

// Makes allocations fail once the address space of the process would pass bytes, so that the
// run ends with the out-of-memory line before the kernel kills it: the address space holds
// every byte the process touches. A lower limit already set (ulimit -v) is kept.
void boundMemory(int64_t bytes) {
#if MARLO_BOUND_MEMORY
  struct rlimit lim {};
  if (bytes <= 0 || ::getrlimit(RLIMIT_AS, &lim) != 0) return;
  auto want = static_cast<rlim_t>(bytes);
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur <= want) return;
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < want) want = lim.rlim_max;
  lim.rlim_cur = want;
  ::setrlimit(RLIMIT_AS, &lim);
#else
  (void)bytes;
#endif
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
  scg::fatal(scg::outOfMemoryText(
      {filled->states.size(), filled->markings.size(), filled->dbms.size(), 0}));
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

// Numbers of the net language too large for 64 bits are kept as 2^63-1, as files rely on, and
// said on standard error.
void warnSaturated(const scg::inputFormat& format) {
  if (format.saturated == nullptr) return;
  if (std::optional<std::string> w = format.saturated->Warning()) {
    write(std::cerr, scg::logTimestamp() + " " + *w + "\n");
  }
}

// Classes that the default rules keep although no firing times reach them, which happens only
// with strict interval ends: said on standard error, after the result.
void warnEmptyDomains(const options& o, const scg::net& n, const scg::reachables& r) {
  if (o.exact || !n.hasStrictEnds()) return;
  const int64_t empty = scg::emptyDomainClasses(r);
  if (empty == 0) return;
  write(std::cerr, scg::logTimestamp() + " warning: " + scg::itoa(empty) +
                       " classe(s) with an empty domain, reached by no run; -exact gives the "
                       "exact graph\n");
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
  std::unique_ptr<scg::Diagnoser> d = scg::NewDiagnoser(input, o.fault, format, o.exact);
  warnSaturated(format);
  warnUnusedFault(d->Net(), o.fault);
  state.filled = &d->Tables();
  if (o.pnml) return printPNML(d->Net()) ? 0 : 1;
  if (o.net && !printChecked([&] { d->FprintNet(std::cout); })) return 1;
  if (o.parse) return 0;
  auto start = std::chrono::steady_clock::now();
  state.line = terminalProgress();
  scg::Status err = d->Explore(state.line.get(), o.maxClasses);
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
    // The scenario says it on its loop line.
    if (!o.scenario) {
      if (scg::Status err = d->FprintLoopWarning(std::cout)) scg::fatal(err->text);
    }
    if (o.scenario) {
      if (scg::Status err = d->FprintScenario(std::cout, o.lt)) scg::fatal(err->text);
    }
    if (o.delay) {
      if (scg::Status err = d->FprintDelay(std::cout)) scg::fatal(err->text);
    }
  });
  if (printed) warnEmptyDomains(o, d->Net(), d->Tables());
  return printed ? 0 : 1;
}

// The properties of -q or -qf, read against the net n; a fatal error at the first fault.
std::vector<props::property> readProperties(const options& o, const scg::net& n) {
  if (!o.q.empty()) {
    scg::Result<std::vector<props::property>> ps = props::parseProperties(o.q, n);
    if (!ps.ok()) scg::fatal("Error parsing property:" + ps.error().text);
    return std::move(ps.value());
  }
  std::unique_ptr<inputBuffer> buffer = openOrDie(o.qf);
  std::istream in(buffer.get());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  scg::Result<std::vector<props::property>> ps =
      props::isXML(text) ? props::parseContest(text, n) : props::parseProperties(text, n);
  if (!ps.ok()) scg::fatal("Error parsing properties: " + o.qf + ":" + ps.error().text);
  return std::move(ps.value());
}

// The -q and -qf modes: every property answered over one breadth-first exploration, with the
// statistics when the whole graph was needed.
int runQueries(const options& o, scg::SCG& g, runState& state) {
  std::vector<props::property> ps = readProperties(o, g.Net());
  if (o.parse) return 0;
  auto start = std::chrono::steady_clock::now();
  if (g.HasPriority()) scg::fatal("Priorities not supported in state space exploration");
  props::checker ch(g.SYSTEM(), g.tables(), std::move(ps));
  if (ch.RefusesBranching()) {
    write(std::cerr, scg::logTimestamp() +
                         " warning: the state class graph does not preserve branching-time "
                         "properties of timed nets; CTL properties are answered CANNOT_COMPUTE\n");
  }
  state.line = terminalProgress();
  scg::Status err = ch.Run(state.line.get());
  if (state.line) state.line->Erase();
  if (err) scg::fatal(err->text);
  const int64_t elapsed = elapsedSince(start);
  scg::Result<std::string> report = ch.Report(o.lt);
  if (!report.ok()) scg::fatal(report.error().text);
  bool printed = printChecked([&] {
    write(std::cout, report.value());
    if (ch.Complete()) write(std::cout, scg::statisticsLine(ch.Counts()) + formatElapsed(elapsed));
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
  scg::saturations saturated;
  auto formatOf = [&](size_t k) {
    const std::string& file = files[k];
    return scg::inputFormat{&pnmlReader, file == "-" ? "standard input" : file, loadDir(files, k),
                            &saturated};
  };
  const scg::inputFormat format =
      files.empty() ? scg::inputFormat{&pnmlReader, "", "", &saturated} : formatOf(0);
  if (o.diag) return runDiagnoser(o, input, format, state);
  std::unique_ptr<inputBuffer> secondBuffer;
  std::optional<std::istream> second;
  std::optional<scg::SCG> built;
  if (o.twin) {
    built = o.P ? scg::NewTwinPSCG(input, o.fault, o.S, format, o.exact)
                : scg::NewTwinSCG(input, o.fault, o.S, format, o.exact);
  } else if (o.I) {
    if (o.fault != "_") return usageError("error: flag -fault incompatible with option -I");
    secondBuffer = openOrDie(files[1]);
    second.emplace(secondBuffer.get());
    const scg::inputFormat format2 = formatOf(1);
    built = o.P ? scg::NewPSCG(input, *second, o.S, format, format2, o.exact)
                : scg::NewTwoSCG(input, *second, o.S, format, format2, o.exact);
  } else {
    built = scg::NewSCG(input, o.S, format, o.exact);
  }
  warnSaturated(format);
  if (o.twin) warnUnusedFault(built->Net(), o.fault);
  scg::SCG& g = *built;
  state.filled = &g.tables();

  if (o.pnml) return printPNML(g.Net()) ? 0 : 1;
  if (o.iptpn && !printChecked([&] { g.FprintIPTPN(std::cout); })) return 1;
  if (o.net && !printChecked([&] { g.FprintNet(std::cout); })) return 1;
  if (!o.q.empty() || !o.qf.empty()) return runQueries(o, g, state);
  if (o.parse) return 0;

  auto start = std::chrono::steady_clock::now();
  if (g.HasPriority()) scg::fatal("Priorities not supported in state space exploration");
  state.line = terminalProgress();
  // The successor lists are kept only for the outputs that list edges or walk a path.
  const bool listed = o.aut || o.v || o.kaut || !o.path.empty();
  scg::Status err = g.Generate(state.line.get(), o.maxClasses, listed);
  if (state.line) state.line->Erase();
  if (err && g.Unbounded()) scg::fatal(scg::unboundedText(g, *g.Unbounded(), o.lt));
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
  if (printed) warnEmptyDomains(o, g.Net(), g.tables());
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
  o.memoryGiven = fs.Given("max-memory");
  for (auto [value, name] : {std::pair{o.maxMemory, "max-memory"}, {o.maxClasses, "max-classes"}}) {
    if (value < 0) {
      write(std::cerr, "invalid value " + scg::quote(scg::itoa(value)) + " for flag -" + name +
                           ": must not be negative\n" + usage(program, fs));
      return 2;
    }
  }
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
  // A bound in MiB that does not fit the address space is no bound.
  constexpr int64_t mib = int64_t{1} << 20;
  if (!o.memoryGiven) {
    boundMemory(defaultMemoryBound(physicalMemory()));
  } else if (o.maxMemory > 0 && o.maxMemory < INT64_MAX / mib) {
    boundMemory(o.maxMemory * mib);
  }
  runState state;
  // Allocation failures are the one exception the run expects: the tables grow with the state
  // space, which only the bounds of the run limit.
  try {
    // Declared first so that it is closed last, after a second input.
    std::string first = files.empty() ? "" : files[0];
    std::unique_ptr<inputBuffer> firstBuffer =
        first == "-" ? std::make_unique<inputBuffer>(STDIN_FILENO, "standard input")
                     : openOrDie(first);
    std::istream input(firstBuffer.get());
    return explore(o, files, input, state, usageError);
  } catch (const std::bad_alloc&) {
    outOfMemory(state);
  } catch (const std::length_error&) {
    outOfMemory(state);
  }
}

}  // namespace driver
