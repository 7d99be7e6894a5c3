#include "mpi/driver.hpp"

#include <fcntl.h>
#include <mpi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "classes/tables.hpp"
#include "lang/parser.hpp"
#include "main/driver.hpp"
#include "main/options.hpp"
#include "mpi/comm.hpp"
#include "mpi/diagnosis.hpp"
#include "mpi/explore.hpp"
#include "mpi/output.hpp"
#include "net/errors.hpp"
#include "net/text.hpp"
#include "pnml/pnml.hpp"
#include "twin/pnet.hpp"
#include "twin/twonet.hpp"

namespace dist {

namespace {

void write(std::ostream& w, const std::string& text) {
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  w.flush();
}

// The options of marlo that a distributed run does not take, with why.
std::optional<std::string> unsupported(const driver::options& o) {
  if (o.v && !o.diag) {
    return "flag -v not supported by marlo-mpi without -diag: the full listing is made by marlo";
  }
  if (!o.path.empty()) return "flag -path not supported by marlo-mpi: paths are found by marlo";
  if (o.scenario) {
    return "flag -scenario not supported by marlo-mpi: dated scenarios are made by marlo";
  }
  if (o.delay) return "flag -delay not supported by marlo-mpi: detection delays are found by marlo";
  if (!o.q.empty() || !o.qf.empty()) {
    return "flags -q and -qf not supported by marlo-mpi: properties are checked by marlo";
  }
  return std::nullopt;
}

// The usage text of marlo without the options that marlo-mpi refuses.
std::string usage(const std::string& program, const flags::FlagSet& fs) {
  std::string text = driver::usage(program, fs), out;
  bool skipping = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, end - at);
    if (line.starts_with("  -")) {
      const std::string_view name = line.substr(3, line.find_first_of(" \t\n", 3) - 3);
      skipping = name == "path" || name == "scenario" || name == "delay" || name == "max-memory" ||
                 name == "max-classes" || name == "q" || name == "qf";
    } else if (!line.starts_with("    \t")) {
      skipping = false;
    }
    if (!skipping) out += line;
    at = end;
  }
  return out;
}

// The whole text of a net file or of standard input, or the fatal message of its failure.
std::string readAll(const std::string& file, std::string& error) {
  const bool stdinput = file == "-";
  const std::string name = stdinput ? "standard input" : file;
  int fd = stdinput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Error opening file:" + scg::openError(name, errno);
    return "";
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "Error opening file:" + scg::openError(name, EISDIR);
    ::close(fd);
    return "";
  }
  std::string text;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = "Error reading file:" + scg::readError(name, errno);
      break;
    }
  }
  if (!stdinput) ::close(fd);
  return text;
}

// What every rank knows of the command line once rank 0 has read it: the status to end with
// at once (or -1 to run), and the texts of the net files.
struct start {
  int status = -1;
  std::vector<std::string> texts;
};

// Rank 0 checks the command line and reads the inputs; every rank learns the outcome.
start agree(comm& c, int argc, char** argv, driver::options& o, bool& stats,
            std::vector<std::string>& files) {
  flags::FlagSet fs;
  driver::registerOptions(fs, o);
  fs.Bool(stats, "stats", false,
          "after the run, on standard error: per rank the classes it owns, the bytes and messages "
          "it sent and its peak memory, then their sums per class");
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) words.emplace_back(argv[i]);
  const std::string program = argc > 0 ? argv[0] : "marlo-mpi";
  start s;
  std::optional<flags::ParseError> err = fs.Parse(words);
  files = fs.Args();
  if (err) {
    if (c.root()) write(std::cerr, (err->help ? "" : err->text + "\n") + usage(program, fs));
    s.status = 2;
    return s;
  }
  auto usageError = [&](const std::string& message) {
    if (c.root()) {
      write(std::cout, message + "\n");
      write(std::cerr, usage(program, fs));
    }
    s.status = 1;
    return s;
  };
  if (std::optional<std::string> m = driver::checkCombinations(o, files.size())) {
    return usageError(*m);
  }
  if (std::optional<std::string> m = unsupported(o)) return usageError(*m);
  for (const char* bound : {"max-memory", "max-classes"}) {
    if (fs.Given(bound)) {
      return usageError(std::string("flag -") + bound +
                        " not supported by marlo-mpi: runs are bounded by the memory of the ranks");
    }
  }
  if (o.I && o.fault != "_") return usageError("error: flag -fault incompatible with option -I");
  if (o.iptpn) o.parse = true;
  // Only rank 0 reads the inputs (mpirun gives standard input to rank 0 alone); a failure
  // ends every rank with its message written once.
  std::string failure;
  if (c.root()) {
    for (const std::string& f : files) {
      s.texts.push_back(readAll(f, failure));
      if (!failure.empty()) break;
    }
  }
  c.broadcast(failure);
  if (!failure.empty()) {
    if (c.root()) write(std::cerr, scg::logTimestamp() + " " + failure + "\n");
    s.status = 1;
    return s;
  }
  s.texts.resize(files.size());
  for (std::string& t : s.texts) c.broadcast(t);
  return s;
}

// Ends MPI on the way out of a run that every rank leaves together, such as the same error in
// the net, written once by rank 0.
void finalizeOnExit() {
  int initialized = 0, finalized = 0;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  if (initialized != 0 && finalized == 0) MPI_Finalize();
}

int64_t elapsedSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start)
      .count();
}

// The graph of the mode, built by every rank from the same texts.
scg::SCG build(const driver::options& o, const std::vector<std::string>& files,
               std::vector<std::istringstream>& inputs, const pnml::reader& pnmlReader,
               scg::saturations& saturated) {
  auto formatOf = [&](size_t k) {
    const std::string& file = files[k];
    const std::string dir = file == "-" ? "" : scg::loadDir(file);
    return scg::inputFormat{&pnmlReader, file == "-" ? "standard input" : file, dir, &saturated};
  };
  if (o.twin) {
    return o.P ? scg::NewTwinPSCG(inputs[0], o.fault, o.S, formatOf(0), o.exact)
               : scg::NewTwinSCG(inputs[0], o.fault, o.S, formatOf(0), o.exact);
  }
  if (o.I) {
    return o.P ? scg::NewPSCG(inputs[0], inputs[1], o.S, formatOf(0), formatOf(1), o.exact)
               : scg::NewTwoSCG(inputs[0], inputs[1], o.S, formatOf(0), formatOf(1), o.exact);
  }
  return scg::NewSCG(inputs[0], o.S, formatOf(0), o.exact);
}

int run(comm& c, int argc, char** argv) {
  driver::options o;
  bool stats = false;
  std::vector<std::string> files;
  start s = agree(c, argc, argv, o, stats, files);
  if (s.status >= 0) return s.status;
  std::vector<std::istringstream> inputs;
  for (const std::string& t : s.texts) inputs.emplace_back(t);
  const pnml::reader pnmlReader;
  // Every rank builds the net; only rank 0 speaks of its errors (all ranks meet the same).
  std::streambuf* errors = std::cerr.rdbuf();
  if (!c.root()) std::cerr.rdbuf(nullptr);
  if (o.diag) {
    std::cerr.rdbuf(errors);
    return diagnose(c, o, stats, files, inputs[0], pnmlReader);
  }
  scg::saturations saturated;
  scg::SCG g = build(o, files, inputs, pnmlReader, saturated);
  if (std::optional<std::string> w = saturated.Warning(); w && c.root()) {
    write(std::cerr, scg::logTimestamp() + " " + *w + "\n");
  }
  if (o.twin && c.root()) {
    if (std::optional<std::string> w = scg::faultWarning(g.Net(), o.fault)) {
      write(std::cerr, scg::logTimestamp() + " " + *w + "\n");
    }
  }
  if (c.root()) {
    if (o.pnml) {
      scg::Result<std::string> doc = pnml::String(g.Net());
      if (!doc.ok()) scg::fatal("Error writing PNML:" + doc.error().text);
      write(std::cout, doc.value());
    } else {
      if (o.iptpn) g.FprintIPTPN(std::cout);
      if (o.net) g.FprintNet(std::cout);
      std::cout.flush();
    }
  }
  if (o.pnml || o.parse) return 0;
  if (g.HasPriority()) scg::fatal("Priorities not supported in state space exploration");
  std::cerr.rdbuf(errors);

  // The time of the exploration, as marlo's, leaves out the building of the net: the clock
  // starts when every rank has built it.
  c.barrier();
  auto begin = std::chrono::steady_clock::now();
  partition part(c, g.SYSTEM(), o.aut || o.kaut, false);
  scg::ProgressCounts counts;
  if (std::optional<int> status = exploreShown(part, counts)) return *status;
  const int64_t elapsed = elapsedSince(begin);
  if (o.aut || o.kaut) {
    printAut(part, counts, o.kaut, o.lt);
  } else if (c.root()) {
    write(std::cout, scg::statisticsLine(counts) + driver::formatElapsed(elapsed));
  }
  if (stats) printRankStats(c, part.classes(), counts.classes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  std::atexit(finalizeOnExit);
  comm c;
  int status = 0;
  // Memory that runs out on one rank outside the steps the ranks take together (gathering the
  // graph on rank 0, say) cannot be told to the others in step: that rank ends the run.
  try {
    status = run(c, argc, argv);
  } catch (const std::bad_alloc&) {
    write(std::cerr, scg::logTimestamp() + " " + scg::outOfMemoryText(reached) + "\n");
    abortRun(1);
  }
  std::cout.flush();
  MPI_Finalize();
  return status;
}

}  // namespace dist
