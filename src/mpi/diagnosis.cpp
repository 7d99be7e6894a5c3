#include "mpi/diagnosis.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

#include "classes/scg.hpp"
#include "diagnosis/diagnoser.hpp"
#include "lang/parser.hpp"
#include "main/driver.hpp"
#include "mpi/explore.hpp"
#include "mpi/output.hpp"
#include "net/errors.hpp"
#include "net/text.hpp"
#include "twin/twonet.hpp"

namespace dist {

namespace {

constexpr int tagAsk = 30;
constexpr int tagAnswer = 31;

void write(std::ostream& w, const std::string& text) {
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  w.flush();
}

// An exchange that no rank had the memory for: every rank learns it at once.
struct sharedShortage {};

void exchangeAll(comm& c, const std::vector<std::string>& out, std::string& in,
                 std::vector<size_t>& from) {
  if (!c.exchange(out, in, from)) throw sharedShortage{};
}

// How a class was first reached in a phase (0: before any fault firing, 1: after one): from
// phase `phase` of class `from` by its item `item`; from is -1 for the initial class.
struct parentLink {
  int64_t from = -1;
  int64_t item = 0;
  int64_t phase = 0;
};

// The graph algorithms of the verdict, over the classes of one rank.
class verdict {
 public:
  explicit verdict(partition& part)
      : part_(part),
        c_(part.Comm()),
        n_(static_cast<size_t>(part.classes())),
        reached_{std::vector<char>(n_, 0), std::vector<char>(n_, 0)},
        parent_{std::vector<parentLink>(n_), std::vector<parentLink>(n_)},
        removed_(n_, 0) {}

  // Breadth first over (class, phase) from (initial class, 0): a fault firing leads to phase 1.
  void reachAfterFaults();
  // Removes again and again the classes none of whose successors remain.
  void removeDeadEnds();
  // The smallest global number of a class reached after a fault that leads to a cycle, or -1.
  // Collective.
  int64_t witness();

  // The answer to a question of rank 0 about one of this rank's classes.
  std::string answer(std::string_view question, scg::twosystem& sys, bool uselt);

 private:
  partition& part_;
  comm& c_;
  size_t n_;
  std::vector<char> reached_[2];
  std::vector<parentLink> parent_[2];
  std::vector<char> removed_;
};

void verdict::reachAfterFaults() {
  const auto ranks = static_cast<size_t>(c_.size());
  std::vector<std::pair<int64_t, int64_t>> frontier, next;  // (local class, phase)
  if (part_.ownerOfId(part_.initial()) == c_.rank()) {
    const auto l = part_.localId(part_.initial());
    reached_[0][static_cast<size_t>(l)] = 1;
    frontier.emplace_back(l, 0);
  }
  std::vector<std::string> out(ranks);
  std::string in;
  std::vector<size_t> from;
  for (;;) {
    for (std::string& o : out) o.clear();
    for (auto [l, phase] : frontier) {
      const int64_t* begin = part_.successorsBegin(l);
      for (const int64_t* t = begin; t != part_.successorsEnd(l); ++t) {
        const int64_t k = t - begin;
        const int64_t to = phase == 1 || part_.faulted(l, k) ? 1 : 0;
        std::string& o = out[static_cast<size_t>(part_.ownerOfId(*t))];
        appendVarint(o, static_cast<uint64_t>(part_.localId(*t)));
        appendVarint(o, static_cast<uint64_t>(to));
        appendVarint(o, static_cast<uint64_t>(part_.globalId(l)));
        appendVarint(o, static_cast<uint64_t>(k));
        appendVarint(o, static_cast<uint64_t>(phase));
      }
    }
    exchangeAll(c_, out, in, from);
    next.clear();
    for (size_t pos = 0; pos < in.size();) {
      const auto l = static_cast<size_t>(readVarint(in, pos));
      const auto to = static_cast<size_t>(readVarint(in, pos));
      parentLink link;
      link.from = static_cast<int64_t>(readVarint(in, pos));
      link.item = static_cast<int64_t>(readVarint(in, pos));
      link.phase = static_cast<int64_t>(readVarint(in, pos));
      if (reached_[to][l] != 0) continue;
      reached_[to][l] = 1;
      parent_[to][l] = link;
      next.emplace_back(static_cast<int64_t>(l), static_cast<int64_t>(to));
    }
    frontier.swap(next);
    if (c_.sum(static_cast<int64_t>(frontier.size())) == 0) return;
  }
}

void verdict::removeDeadEnds() {
  const auto ranks = static_cast<size_t>(c_.size());
  // Every edge is told to the owner of its target, which keeps the predecessors of its classes.
  std::vector<std::string> out(ranks);
  std::vector<int64_t> remaining(n_);
  for (size_t l = 0; l < n_; l++) {
    const auto li = static_cast<int64_t>(l);
    remaining[l] = part_.successorsEnd(li) - part_.successorsBegin(li);
    for (const int64_t* t = part_.successorsBegin(li); t != part_.successorsEnd(li); ++t) {
      std::string& o = out[static_cast<size_t>(part_.ownerOfId(*t))];
      appendVarint(o, static_cast<uint64_t>(part_.localId(*t)));
      appendVarint(o, static_cast<uint64_t>(part_.globalId(li)));
    }
  }
  std::string in;
  std::vector<size_t> from;
  exchangeAll(c_, out, in, from);
  std::vector<std::pair<int64_t, int64_t>> edges;  // (local target, global source)
  for (size_t pos = 0; pos < in.size();) {
    const auto to = static_cast<int64_t>(readVarint(in, pos));
    edges.emplace_back(to, static_cast<int64_t>(readVarint(in, pos)));
  }
  std::string().swap(in);
  std::sort(edges.begin(), edges.end());
  std::vector<uint64_t> start(n_ + 1, 0);
  for (auto [to, source] : edges) start[static_cast<size_t>(to) + 1]++;
  for (size_t l = 0; l < n_; l++) start[l + 1] += start[l];

  std::vector<int64_t> dead;
  for (size_t l = 0; l < n_; l++) {
    if (remaining[l] == 0) dead.push_back(static_cast<int64_t>(l));
  }
  for (;;) {
    for (std::string& o : out) o.clear();
    for (int64_t l : dead) {
      removed_[static_cast<size_t>(l)] = 1;
      for (uint64_t k = start[static_cast<size_t>(l)]; k < start[static_cast<size_t>(l) + 1]; k++) {
        const int64_t p = edges[k].second;
        appendVarint(out[static_cast<size_t>(part_.ownerOfId(p))],
                     static_cast<uint64_t>(part_.localId(p)));
      }
    }
    exchangeAll(c_, out, in, from);
    dead.clear();
    for (size_t pos = 0; pos < in.size();) {
      const auto l = static_cast<size_t>(readVarint(in, pos));
      if (--remaining[l] == 0) dead.push_back(static_cast<int64_t>(l));
    }
    if (c_.sum(static_cast<int64_t>(dead.size())) == 0) return;
  }
}

int64_t verdict::witness() {
  int64_t best = -1;
  for (size_t l = 0; l < n_ && best < 0; l++) {
    if (reached_[1][l] != 0 && removed_[l] == 0) best = part_.globalId(static_cast<int64_t>(l));
  }
  // The smallest over the ranks: the largest of the negated numbers.
  const int64_t m = c_.max(best < 0 ? INT64_MIN : -best);
  return m == INT64_MIN ? -1 : -m;
}

// Questions about local class l: 'p' l phase: how it was first reached in that phase; 's' l:
// its successors; 'r' l: "1" when it leads to a cycle; 't' l item: its text, then the name of
// the item, the class numbered as the question says.
std::string verdict::answer(std::string_view q, scg::twosystem& sys, bool uselt) {
  size_t pos = 1;
  const auto l = static_cast<size_t>(readVarint(q, pos));
  std::string out;
  switch (q[0]) {
    case 'p': {
      const auto phase = static_cast<size_t>(readVarint(q, pos));
      const parentLink& link = parent_[phase][l];
      appendVarint(out, static_cast<uint64_t>(link.from + 1));
      appendVarint(out, static_cast<uint64_t>(link.item));
      appendVarint(out, static_cast<uint64_t>(link.phase));
      return out;
    }
    case 'r':
      out += removed_[l] == 0 ? '1' : '0';
      return out;
    case 's': {
      const auto li = static_cast<int64_t>(l);
      for (const int64_t* t = part_.successorsBegin(li); t != part_.successorsEnd(li); ++t) {
        appendVarint(out, static_cast<uint64_t>(*t));
      }
      return out;
    }
    default: {
      const auto item = static_cast<size_t>(readVarint(q, pos));
      scg::workTask task = scg::rebuildClass(sys, part_.tables(), static_cast<int64_t>(l));
      task.id = static_cast<int64_t>(readVarint(q, pos));
      sys.Range(std::move(task));
      sys.Seek(item);
      std::string text = sys.Net().printWorkTask(sys.CurrentClass());
      std::string name = sys.Name(uselt);
      if (sys.IsRegenerative()) name += " (*)";
      appendVarint(out, text.size());
      out += text;
      out += name;
      return out;
    }
  }
}

// Rank 0 asks the owners of classes; the others answer until told to stop.
class asker {
 public:
  asker(partition& part, verdict& v, scg::twosystem& sys, bool uselt)
      : part_(part), v_(v), sys_(sys), uselt_(uselt) {}
  std::string ask(char what, int64_t global, std::initializer_list<int64_t> more = {}) {
    std::string q(1, what);
    appendVarint(q, static_cast<uint64_t>(part_.localId(global)));
    for (int64_t m : more) appendVarint(q, static_cast<uint64_t>(m));
    const int owner = part_.ownerOfId(global);
    if (owner == 0) return v_.answer(q, sys_, uselt_);
    part_.Comm().send(owner, tagAsk, q);
    return part_.Comm().receive(owner, tagAnswer);
  }
  void finish() {
    for (int r = 1; r < part_.Comm().size(); r++) part_.Comm().send(r, tagAsk, "");
  }
  // The loop of a rank other than 0.
  void serve() {
    for (;;) {
      std::string q = part_.Comm().receive(0, tagAsk);
      if (q.empty()) return;
      part_.Comm().send(0, tagAnswer, v_.answer(q, sys_, uselt_));
    }
  }

 private:
  partition& part_;
  verdict& v_;
  scg::twosystem& sys_;
  bool uselt_;
};

// A counter-example: the classes of a path from the initial class, each with the item fired
// from it, and the class at which its end closes a cycle.
struct counterExample {
  std::vector<std::pair<int64_t, int64_t>> steps;  // (global class, item)
  int64_t loop = 0;
};

counterExample findCounterExample(asker& a, int64_t witness) {
  counterExample ce;
  // Back from (witness, phase 1) to the initial class.
  std::vector<std::pair<int64_t, int64_t>> back;
  int64_t g = witness, phase = 1;
  for (;;) {
    std::string link = a.ask('p', g, {phase});
    size_t pos = 0;
    const auto from = static_cast<int64_t>(readVarint(link, pos)) - 1;
    const auto item = static_cast<int64_t>(readVarint(link, pos));
    phase = static_cast<int64_t>(readVarint(link, pos));
    if (from < 0) break;
    back.emplace_back(from, item);
    g = from;
  }
  ce.steps.assign(back.rbegin(), back.rend());
  // On from the witness by successors that remain, until a class comes back.
  std::set<int64_t> seen;
  g = witness;
  while (seen.insert(g).second) {
    std::string succ = a.ask('s', g);
    int64_t item = 0;
    int64_t next = -1;
    for (size_t pos = 0; pos < succ.size(); item++) {
      const auto t = static_cast<int64_t>(readVarint(succ, pos));
      if (a.ask('r', t) == "1") {
        next = t;
        break;
      }
    }
    ce.steps.emplace_back(g, item);
    g = next;
  }
  ce.loop = g;
  return ce;
}

// The counter-example as marlo's -diag -v prints it, each class under the number marlo gives it
// in the twin machine's graph (num).
std::string listing(asker& a, const counterExample& ce, const partition& part,
                    const numbering& num) {
  auto numberOf = [&](int64_t g) {
    return num.number[static_cast<size_t>(part.ownerOfId(g))][static_cast<size_t>(part.localId(g))];
  };
  std::string out = "# net is not diagnosable\n# length: ";
  scg::appendInt(out, static_cast<int64_t>(ce.steps.size()));
  out += '\n';
  for (auto [g, item] : ce.steps) {
    if (g == ce.loop) out += "(*) ";
    std::string answer = a.ask('t', g, {item, numberOf(g)});
    size_t pos = 0;
    const auto size = static_cast<size_t>(readVarint(answer, pos));
    out.append(answer, pos, size);
    scg::appendFiringArrow(out, answer.substr(pos + size));
  }
  out += "class ";
  scg::appendInt(out, numberOf(ce.loop));
  out += '\n';
  return out;
}

}  // namespace

int diagnose(comm& c, const driver::options& o, bool stats, const std::vector<std::string>& files,
             std::istream& input, const pnml::reader& pnmlReader) {
  const std::string& file = files[0];
  scg::saturations saturated;
  const scg::inputFormat format{&pnmlReader, file == "-" ? "standard input" : file,
                                file == "-" ? "" : scg::loadDir(file), &saturated};
  // Every rank reads the same net and meets the same errors; rank 0 alone writes them.
  std::streambuf* errors = std::cerr.rdbuf();
  if (!c.root()) std::cerr.rdbuf(nullptr);
  scg::parser p(input, format);
  if (scg::Status err = p.parse()) scg::fatal("Error parsing file:" + err->text);
  if (p.net->hasprio) scg::fatal("diagnosability of nets with priorities is not supported yet");
  if (p.net->rel.present()) scg::fatal("diagnosability of partition nets is not supported yet");
  std::cerr.rdbuf(errors);
  std::shared_ptr<const scg::twonet> tn = scg::twin(*p.net, o.fault);
  const scg::net& twinNet = *tn->net;
  if (c.root()) {
    if (std::optional<std::string> w = saturated.Warning()) {
      write(std::cerr, scg::logTimestamp() + " " + *w + "\n");
    }
    if (std::optional<std::string> w = scg::faultWarning(twinNet, o.fault)) {
      write(std::cerr, scg::logTimestamp() + " " + *w + "\n");
    }
    if (o.pnml) {
      scg::Result<std::string> doc = pnml::String(twinNet);
      if (!doc.ok()) scg::fatal("Error writing PNML:" + doc.error().text);
      write(std::cout, doc.value());
    } else if (o.net) {
      write(std::cout, twinNet.String());
    }
  }
  if (o.pnml || o.parse) return 0;

  auto begin = std::chrono::steady_clock::now();
  scg::twosystem sys(tn, false, o.exact);
  partition part(c, sys, true, true);
  scg::ProgressCounts counts;
  if (std::optional<int> status = exploreShown(part, counts)) return *status;
  verdict v(part);
  try {
    v.reachAfterFaults();
    v.removeDeadEnds();
  } catch (const sharedShortage&) {
    if (c.root()) write(std::cerr, scg::logTimestamp() + " " + scg::outOfMemoryText(counts) + "\n");
    return 1;
  }
  const int64_t witness = v.witness();
  // The listing numbers its classes as marlo numbers the twin machine's: a pass over the graph.
  numbering num;
  if (witness >= 0 && o.v) num = renumber(part);
  asker a(part, v, sys, o.lt);
  if (!c.root()) {
    if (witness >= 0) a.serve();
    if (stats) printRankStats(c, part.classes(), counts.classes);
    return 0;
  }
  std::optional<counterExample> ce;
  if (witness >= 0) {
    ce = findCounterExample(a, witness);
  }
  std::string out;
  if (o.v) {
    out = ce ? listing(a, *ce, part, num) : "# net is diagnosable\n";
  } else {
    out = scg::diagnosisStatistics(!ce, ce ? static_cast<int64_t>(ce->steps.size()) : 0, counts) +
          driver::formatElapsed(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - begin)
                                    .count());
  }
  if (witness >= 0) a.finish();
  write(std::cout, out);
  if (stats) printRankStats(c, part.classes(), counts.classes);
  return 0;
}

}  // namespace dist
