// The distributed runs against marlo's: on random nets, in every mode marlo-mpi takes, mpirun
// with 1, 2 and 3 ranks gives exactly marlo's summary, .aut and kaut outputs and diagnosis
// verdict, and a distributed counter-example is a real path of the twin graph with a fault,
// into a class that reaches a cycle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct outcome {
  std::string out;
  int status = -1;
};

// Runs a shell command; its standard output and exit status (standard error is dropped).
outcome capture(const std::string& command) {
  outcome r;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return r;
  char buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

outcome marlo(const std::string& args) { return capture(env("MARLO_BIN") + " " + args); }

outcome distributed(int ranks, const std::string& args) {
  const std::string mpiexec = env("MPIEXEC").empty() ? "mpirun" : env("MPIEXEC");
  return capture(mpiexec + " -q --oversubscribe -np " + std::to_string(ranks) + " " +
                 env("MARLO_MPI") + " " + args);
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The verdict line of a -diag output.
std::string verdictOf(const std::string& text) {
  const size_t at = text.find("# net is");
  return at == std::string::npos ? "" : firstLine(text.substr(at));
}

// Random bounded nets of a few places and transitions: every transition gives back at least
// what it takes unless labelled, and labelled ones never give more, so graphs stay finite.
// A third of the transitions are free ([0,w[); labels a, b and the fault f.
std::string randomNet(std::mt19937& gen) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  const int places = pick(2, 5);
  const char* labels[] = {"", "", "a", "b", "f"};
  std::string text;
  const int transitions = pick(2, 7);
  for (int t = 0; t < transitions; t++) {
    text += "tr t" + std::to_string(t);
    const std::string label = labels[pick(0, 4)];
    if (!label.empty()) text += " : " + label;
    if (pick(0, 2) == 0) {
      text += " [0,w[";
    } else {
      const int lo = pick(0, 3);
      text += (pick(0, 1) ? " [" : " ]") + std::to_string(lo) + ",";
      text += pick(0, 4) == 0 ? "w[" : std::to_string(lo + pick(1, 3)) + (pick(0, 1) ? "]" : "[");
    }
    const int weight = pick(1, 2);
    text += " p" + std::to_string(pick(0, places - 1)) + "*" + std::to_string(weight);
    if (pick(0, 4) == 0) text += " p" + std::to_string(pick(0, places - 1)) + "?1";
    if (pick(0, 4) == 0) text += " p" + std::to_string(pick(0, places - 1)) + "?-2";
    const int out = label.empty() ? weight : pick(0, weight);
    text += " ->";
    if (out > 0) text += " p" + std::to_string(pick(0, places - 1)) + "*" + std::to_string(out);
    text += "\n";
  }
  for (int p = 0; p < places; p++) {
    text += "pl p" + std::to_string(p) + " (" + std::to_string(pick(0, 2)) + ")\n";
  }
  return text;
}

class MpiLaw : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("MARLO_BIN").empty() || env("MARLO_MPI").empty()) {
      GTEST_SKIP() << "MARLO_BIN and MARLO_MPI name the programs";
    }
    // Open MPI refuses to start as root unless told twice that it is meant.
    if (geteuid() == 0) {
      setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
      setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    }
    dir_ = std::filesystem::temp_directory_path() / ("marlo-mpi-law-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  std::string file(const std::string& name, const std::string& text) {
    const std::filesystem::path p = dir_ / name;
    std::ofstream(p) << text;
    return p.string();
  }
  std::filesystem::path dir_;
};

// One mode of the rotation: marlo's arguments, and whether the outputs compare whole (else
// only their first line: the summary, without the elapsed time).
struct mode {
  std::string args;
  bool whole;
  bool twoNets;
};

TEST_F(MpiLaw, RanksGiveTheOutputsOfTheSingleMachine) {
  const std::vector<mode> modes = {
      {"-W", false, false},
      {"-S -aut", true, false},
      {"-W -kaut -lt", true, false},
      {"-S -kaut", true, false},
      {"-twin -fault f -aut -lt", true, false},
      {"-twin -S -fault f", false, false},
      {"-twin -P -fault f -aut", true, false},
      {"-I -aut", true, true},
      {"-I -P -kaut", true, true},
      {"-I -S", false, true},
  };
  std::mt19937 gen(20261217);
  int compared = 0;
  while (compared < 3 * static_cast<int>(modes.size())) {
    const mode& m = modes[static_cast<size_t>(compared) % modes.size()];
    std::string args = m.args;
    for (const char* name : {"a.net", "b.net"}) {
      if (name[0] == 'b' && !m.twoNets) break;
      args += ' ';
      args += file(name, randomNet(gen));
    }
    const outcome want = marlo(args);
    ASSERT_EQ(want.status, 0) << args;
    // Nets whose graphs are large only slow the test down.
    if (want.out.size() > (size_t{1} << 20)) continue;
    compared++;
    const std::string expected = m.whole ? want.out : firstLine(want.out);
    for (int ranks = 1; ranks <= 3; ranks++) {
      const outcome got = distributed(ranks, args);
      ASSERT_EQ(got.status, 0) << ranks << " ranks: " << args;
      EXPECT_EQ(m.whole ? got.out : firstLine(got.out), expected) << ranks << " ranks: " << args;
    }
  }
}

// The classes of a -v listing of marlo, by their text, with their successors.
struct listedGraph {
  std::map<std::string, int> classOf;  // class text without its "class N" line
  std::vector<std::vector<std::pair<std::string, int>>> succ;  // (edge name, target)
};

listedGraph readListing(const std::string& text) {
  listedGraph g;
  std::istringstream in(text);
  std::string line, body;
  int current = -1;
  while (std::getline(in, line)) {
    if (line.starts_with("class ")) {
      current = std::stoi(line.substr(6));
      body.clear();
      if (static_cast<int>(g.succ.size()) <= current)
        g.succ.resize(static_cast<size_t>(current) + 1);
    } else if (line.starts_with("  successors: ")) {
      g.classOf[body] = current;
      std::istringstream items(line.substr(14));
      for (std::string item; items >> item;) {
        const size_t slash = item.rfind('/');
        g.succ[static_cast<size_t>(current)].emplace_back(item.substr(0, slash),
                                                          std::stoi(item.substr(slash + 1)));
      }
    } else if (current >= 0) {
      body += line + "\n";
    }
  }
  return g;
}

// Checks a -diag -v -lt counter-example against the twin graph g: the empty string when it is a
// path from the initial class with a fault, closing a cycle, its classes numbered as in g; else
// what is wrong.
std::string checkCounterExample(const std::string& text, const listedGraph& g) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  if (line != "# net is not diagnosable") return "no verdict line: " + line;
  std::getline(in, line);
  const int length = std::stoi(line.substr(std::string("# length: ").size()));
  std::vector<std::string> bodies, names;
  std::vector<int> numbers;  // as the listing numbers its classes
  std::string body;
  int loopEntry = -1, loopNumber = -1;
  while (std::getline(in, line)) {
    const bool star = line.starts_with("(*) class ");
    if (star || line.starts_with("class ")) {
      const int number = std::stoi(line.substr(line.find("class ") + 6));
      if (!in.good() || in.peek() == EOF) {  // the closing "class N" line
        loopNumber = number;
        break;
      }
      if (star) loopEntry = static_cast<int>(bodies.size());
      numbers.push_back(number);
      body.clear();
    } else if (line.starts_with("----[")) {
      std::string name = line.substr(5, line.rfind(']') - 5);
      if (name.ends_with(" (*)")) name.resize(name.size() - 4);
      bodies.push_back(body);
      names.push_back(name);
    } else {
      body += line + "\n";
    }
  }
  if (static_cast<int>(bodies.size()) != length) return "length differs from the steps";
  if (loopEntry < 0) return "no class marked (*)";
  bool fault = false;
  std::vector<int> classes;
  for (const std::string& b : bodies) {
    auto it = g.classOf.find(b);
    if (it == g.classOf.end()) return "a class of the path is not in the twin graph:\n" + b;
    classes.push_back(it->second);
    if (it->second != numbers[classes.size() - 1]) {
      return "class " + std::to_string(numbers[classes.size() - 1]) + " is class " +
             std::to_string(it->second) + " of marlo -twin";
    }
  }
  if (loopNumber != numbers[static_cast<size_t>(loopEntry)]) return "the closing class is not (*)";
  if (classes[0] != 0) return "the path does not start at the initial class";
  for (size_t i = 0; i < classes.size(); i++) {
    const int target =
        i + 1 < classes.size() ? classes[i + 1] : classes[static_cast<size_t>(loopEntry)];
    bool found = false;
    for (const auto& [name, to] : g.succ[static_cast<size_t>(classes[i])]) {
      found = found || (name == names[i] && to == target);
    }
    if (!found) return "no edge " + names[i] + " from class " + std::to_string(classes[i]);
    fault = fault || names[i].find(":\"f\"") != std::string::npos;
  }
  if (!fault) return "no fault on the path";
  return "";
}

TEST_F(MpiLaw, DiagnosisGivesTheVerdictWithARealCounterExample) {
  std::mt19937 gen(17122026);
  int undiagnosable = 0, diagnosable = 0;
  for (int round = 0; round < 400 && undiagnosable + diagnosable < 14; round++) {
    const std::string net = file("d.net", randomNet(gen));
    const outcome want = marlo("-diag -fault f " + net);
    ASSERT_EQ(want.status, 0) << net;
    const outcome twin = marlo("-twin -fault f -v -lt " + net);
    if (twin.out.size() > (size_t{1} << 20)) continue;
    const bool isDiagnosable = want.out.find("# net is diagnosable") != std::string::npos;
    // Both verdicts, in about equal numbers.
    if ((isDiagnosable ? diagnosable : undiagnosable) >= 7) continue;
    (isDiagnosable ? diagnosable : undiagnosable)++;
    const listedGraph g = readListing(twin.out);
    for (int ranks = 1; ranks <= 3; ranks++) {
      const outcome summary = distributed(ranks, "-diag -fault f " + net);
      ASSERT_EQ(summary.status, 0) << ranks << " ranks: " << net;
      EXPECT_EQ(verdictOf(summary.out), verdictOf(want.out)) << ranks << " ranks: " << net;
      const outcome listing = distributed(ranks, "-diag -v -lt -fault f " + net);
      ASSERT_EQ(listing.status, 0);
      if (isDiagnosable) {
        EXPECT_EQ(listing.out, "# net is diagnosable\n");
      } else {
        EXPECT_EQ(checkCounterExample(listing.out, g), "") << ranks << " ranks:\n" << listing.out;
      }
    }
  }
  EXPECT_EQ(undiagnosable, 7);
  EXPECT_EQ(diagnosable, 7);
}

}  // namespace
