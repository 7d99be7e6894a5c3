#include "classes/scg.hpp"

#include <algorithm>
#include <cassert>
#include <optional>
#include <ostream>
#include <string_view>

#include "classes/psystem.hpp"
#include "lang/parser.hpp"
#include "net/text.hpp"

namespace scg {

namespace {

// Listings of large graphs are written in chunks of about this size.
constexpr size_t flushSize = 1 << 16;
// The successors of a class held as fired, until they are filed: the first ones, and the last.
// A class with thousands of successors would otherwise hold thousands of markings.
constexpr size_t keptFired = 64;
// The successors of a class are filed whenever their keys take this many bytes, so that a class
// with thousands of successors of large markings does not hold all of their keys at once.
constexpr size_t batchBytes = size_t{1} << 16;

}  // namespace

SCG::SCG(std::shared_ptr<scg::SYSTEM> sys, std::shared_ptr<scg::tables> t)
    : system_(std::move(sys)), tables_(std::move(t)) {}

SCG NewSCG(std::istream& r, bool isstrong, const inputFormat& format, bool exact) {
  parser p(r, format);
  if (Status err = p.parse()) fatal("Error parsing file:" + err->text);
  std::shared_ptr<net> n = p.net;
  if (n->hasprio) {
    if (Status err = n->prioclosure()) fatal("Error parsing file:" + err->text);
  }
  // A net with a relation, even an empty one, fires by the sets of its relation.
  if (n->rel.present()) {
    return SCG(std::make_shared<psystem>(n, isstrong, nullptr, exact),
               std::make_shared<scg::tables>());
  }
  return SCG(std::make_shared<system>(n, isstrong, false, exact), std::make_shared<scg::tables>());
}

int64_t emptyDomainClasses(const reachables& r) {
  // Classes share domains: each domain is tested once.
  std::vector<char> empty(static_cast<size_t>(r.dbms.size()));
  dbm d;
  for (int64_t k = 0; k < r.dbms.size(); k++) {
    unpackSparseDBMKeyInto(r.dbms.key(k), d);
    empty[static_cast<size_t>(k)] = emptyDomain(d) ? 1 : 0;
  }
  int64_t count = 0;
  for (int64_t c = 0; c < r.states.size(); c++)
    count += empty[static_cast<size_t>(r.states.at(c).dbm)];
  return count;
}

Status SCG::Generate(Progress* progress, int64_t maxClasses, bool successors) {
  scg::SYSTEM& sys = *system_;
  scg::tables& tab = *tables_;
  unbounded_.reset();
  workTask w;
  w.marking = sys.Net().initialMarking;
  sys.Enabled(w.marking, w.enabled);
  w.dbm = sys.InitDBM(w.enabled);
  // The work stack holds class numbers only, which keeps a deep stack small: a class popped
  // is rebuilt from its keys, which gives back exactly the class as it was fired.
  std::vector<int64_t> stack;
  stack.reserve(100);
  stack.push_back(tab.addState(w).first);
  // Beside it, when the net can pump tokens: the depth of each class on the search path (the
  // classes through which it was first reached), and what the pumping test reads of it.
  struct pending {
    int64_t dbm;
    size_t depth;
    bool freshMarking;  // its marking was first met with it
  };
  pumpWatch watch(sys.Net());
  // The watch reads the items along its path back from the lists.
  const bool storeLists = successors || watch.watching();
  std::vector<pending> pendingPath;
  if (watch.watching()) pendingPath.push_back({tab.states.at(stack[0]).dbm, 0, true});
  // The successors of a class are all fired first, then filed together. They are kept as
  // fired: the class expanded next is most often the last new one of them, and is then taken
  // as it is instead of rebuilt from its keys.
  classBatch batch;
  std::vector<int64_t> filed;  // per successor: its class c, or −1 − c when known before
  std::vector<workTask> fired;
  workTask rebuilt;        // a class rebuilt from its keys, in storage used again
  int64_t firedNext = -1;  // the class of fired[firedAt], when it is the next one popped
  size_t firedAt = 0;
  // The other new successors held as fired are kept a while, class c in slot c mod their
  // number: one popped before its slot is taken again is not rebuilt.
  constexpr size_t keptClasses = 64;
  std::vector<workTask> kept(keptClasses);
  std::vector<int64_t> keptId(keptClasses, -1);
  const auto keep = [&](int64_t c, workTask& w) {
    const size_t at = static_cast<size_t>(c) % keptClasses;
    swapTasks(kept[at], w);
    keptId[at] = c;
  };
  std::vector<size_t> pumpsFrom;
  marking onPath;
  // A system that gives its successors by their keys gives no class to expand next.
  const bool keyed = sys.FiresFree();
  progressTicker ticker(progress);
  while (!stack.empty()) {
    if (ticker.due()) {
      ticker.report({tab.states.size(), tab.markings.size(), tab.dbms.size(), tab.graph.edges()});
    }
    const int64_t id = stack.back();
    stack.pop_back();
    // A class with no new successor is followed by the one now on top, rebuilt from its keys:
    // its numbers, then where its keys end, then their bytes are fetched ahead, a step apart.
    if (!stack.empty()) tab.states.prefetchState(stack.back());
    if (storeLists) tab.graph.prefetchStart(id);
    pending top{0, 0, false};
    if (watch.watching()) {
      top = pendingPath.back();
      pendingPath.pop_back();
    }
    workTask& task = id == firedNext ? fired[firedAt] : rebuilt;
    const size_t keptAt = static_cast<size_t>(id) % keptClasses;
    // A class of free transitions rebuilt is given to the system by its marking key, which
    // the system unpacks itself (RangeKey).
    std::optional<std::string_view> markingKey;
    if (id == firedNext) {
      task.id = id;
    } else if (keptId[keptAt] == id) {
      swapTasks(task, kept[keptAt]);
      keptId[keptAt] = -1;
      task.id = id;
    } else if (keyed) {
      // Its domain stores no row: its key is its width alone. The system finds the enabled
      // list on its own.
      const state s = tab.states.at(id);
      task.id = id;
      setFreeDomain(task.dbm, freeDomainWidth(tab.dbms.key(s.dbm)));
      task.enabled.clear();
      markingKey = tab.markings.key(s.marking);
      // The watch reads the marking before the system takes the class.
      if (watch.watching()) unpackMarkingKeyInto(*markingKey, task.marking);
    } else {
      rebuildClassInto(sys, tab, id, task);
    }
    // The class against the path that reached it: a loop that pumps tokens makes new
    // markings, so only a class with one is looked at.
    if (watch.watching()) {
      watch.truncate(top.depth);
      if (top.freshMarking && watch.mayGrow(task.marking)) {
        auto markingOf = [&](int64_t c) -> const marking& {
          unpackMarkingKeyInto(tab.markings.key(tab.states.at(c).marking), onPath);
          return onPath;
        };
        watch.candidates(task.marking, top.dbm, markingOf, pumpsFrom);
        for (size_t from : pumpsFrom) {
          pumpingRun run;
          for (size_t d = 0; d < watch.depth(); d++) run.classes.push_back(watch.at(d));
          run.classes.push_back(id);
          const std::vector<int64_t> loop(run.classes.begin() + static_cast<std::ptrdiff_t>(from),
                                          run.classes.end());
          const std::vector<set::Set> items = firedAlong(loop);
          const marking start = markingOf(watch.at(from));
          run.growth = pumpWatch::growthOf(start, task.marking);
          if (!watch.repeats(start, items, run.growth)) continue;
          run.from = from;
          unbounded_ = std::move(run);
          return Error{"the net is unbounded"};
        }
      }
      watch.push(id, top.dbm);
    }
    if (markingKey) {
      sys.RangeKey(*markingKey, task);
    } else {
      sys.RangeSwap(task);
    }
    const int64_t markingsBefore = watch.watching() ? tab.markings.size() : 0;
    batch.clear();
    filed.clear();
    const auto fileBatch = [&] {
      // The items of the class filed before this batch come first.
      const size_t before = filed.size();
      tab.addStates(batch, [&](size_t i) { return sys.FreeWidth(before + i); });
      for (size_t i = 0; i < batch.size(); i++)
        filed.push_back(batch.known(i) ? -1 - batch.id(i) : batch.id(i));
      batch.clear();
    };
    bool overflow = false;
    size_t k = 0;
    for (; sys.HasNext(); sys.Next(), k++) {
      if (keyed) {
        // The successor's key is packed straight into the batch.
        size_t length = 0;
        uint64_t h = 0;
        if (!sys.FireFree(batch.keyBuffer(), batch.bytes(), length, h)) {
          overflow = true;
          break;
        }
        tab.addFreeToBatch(batch, length, h);
      } else {
        const size_t slot = std::min(k, keptFired);
        if (slot == fired.size()) fired.emplace_back();
        if (!sys.FireInto(fired[slot])) {
          overflow = true;
          break;
        }
        tab.addToBatch(batch, fired[slot]);
      }
      if (batch.bytes() >= batchBytes) fileBatch();
    }
    if (!stack.empty()) {
      const state below = tab.states.at(stack.back());
      tab.markings.prefetchEnd(below.marking);
      tab.dbms.prefetchEnd(below.dbm);
    }
    // The successors fired before an overflow are filed all the same.
    fileBatch();
    if (overflow) return tokenOverflow(sys);
    if (maxClasses > 0 && tab.states.size() > maxClasses) {
      return Error{classBoundText(
          {tab.states.size(), tab.markings.size(), tab.dbms.size(), tab.graph.edges()},
          maxClasses)};
    }
    firedNext = -1;
    for (size_t i = 0; i < filed.size(); i++) {
      const bool known = filed[i] < 0;
      const int64_t c = known ? -1 - filed[i] : filed[i];
      filed[i] = c;  // filed becomes the successor list
      if (!known) {
        stack.push_back(c);
        if (watch.watching()) {
          const state s = tab.states.at(c);
          pendingPath.push_back({s.dbm, top.depth + 1, s.marking >= markingsBefore});
        }
        // Past the first successors only the last one fired is still held.
        const bool held = !keyed && (i < keptFired || i + 1 == filed.size());
        if (firedNext >= 0) keep(firedNext, fired[firedAt]);
        firedNext = held ? c : -1;
        firedAt = std::min(i, keptFired);
      }
    }
    if (storeLists) {
      tab.graph.insert(id, filed);
    } else {
      tab.graph.count(filed.size());
    }
    if (firedNext < 0 && !stack.empty()) {
      const state next = tab.states.at(stack.back());
      tab.markings.prefetchBytes(next.marking);
      tab.dbms.prefetchBytes(next.dbm);
    }
  }
  return {};
}

std::vector<set::Set> SCG::firedAlong(const std::vector<int64_t>& classes) const {
  std::vector<set::Set> items;
  walkPath(classes, [&](const scg::SYSTEM& sys) { items.push_back(sys.Fired()); });
  return items;
}

Error tokenOverflow(const scg::SYSTEM& sys) {
  return Error{"token count exceeds 64 bits when firing " + sys.Name(false)};
}

void SCG::FprintStatistics(std::ostream& w) const { w << tables_->fprintStatistics(); }

workTask rebuildClass(const scg::SYSTEM& sys, const reachables& r, int64_t c) {
  workTask w;
  rebuildClassInto(sys, r, c, w);
  return w;
}

void rebuildClassInto(const scg::SYSTEM& sys, const reachables& r, int64_t c, workTask& w,
                      bool enabled) {
  const state s = r.states.at(c);
  w.id = c;
  unpackMarkingKeyInto(r.markings.key(s.marking), w.marking);
  unpackSparseDBMKeyInto(r.dbms.key(s.dbm), w.dbm);
  if (!enabled) {
    w.enabled.clear();
    return;
  }
  sys.Enabled(w.marking, w.enabled);
  assert(w.dbm.width == std::ssize(w.enabled));
}

workTask SCG::rebuildClass(int64_t c) const { return scg::rebuildClass(*system_, *tables_, c); }

void SCG::FprintV(std::ostream& w, bool uselt) const {
  std::string out = "# states ";
  appendInt(out, tables_->states.size());
  out += "\n# transitions ";
  appendInt(out, tables_->graph.edges());
  out += "\n\n";
  for (int64_t c = 0; c < tables_->states.size(); c++) {
    walkClass(
        c,
        [&](const workTask& task) {
          out += Net().printWorkTask(task);
          out += "  successors: ";
        },
        [&](const scg::SYSTEM& sys, int64_t target) {
          out += sys.Name(uselt);
          out += '/';
          appendInt(out, target);
          out += ' ';
        });
    out += "\n\n";
    if (out.size() >= flushSize) {
      w.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
      // Nothing more can be written: the caller finds the stream failed.
      if (!w) return;
    }
  }
  w.write(out.data(), static_cast<std::streamsize>(out.size()));
}

void SCG::FprintNet(std::ostream& w) const { w << Net().String(); }

}  // namespace scg
