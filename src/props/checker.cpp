/*
 * Decides a list of properties of a net over its graph of state classes. Run explores the classes
 * breadth first from the initial one, numbering them in the order found and recording each one's
 * parent. check settles reachability, bound, deadlock, safety and stability properties class by
 * class, and exploration stops early once undecided_ reaches zero. When every class has been seen,
 * finish settles what needs the whole graph, such as liveness by strongly connected components and
 * branching-time formulas. linear then answers each linear-time property by its own product with a
 * violation automaton. Report prints the answers with runs rebuilt from parent links or from given
 * class lists.
 */
#include "props/checker.hpp"

#include <algorithm>
#include <cassert>
#include <optional>
#include <utility>

#include "classes/scg.hpp"
#include "net/text.hpp"
#include "runs/dates.hpp"
#include "runs/lasso.hpp"

namespace props {

namespace {

// Appends v in decimal: digits are produced least significant first and then appended in reverse.
void appendWide(std::string& out, wide v) {
  if (v < 0) {
    out += '-';
    v = -v;
  }
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  out.append(digits.rbegin(), digits.rend());
}

// " p q*2": the marked places of m, with their counts above 1.
void appendMarking(std::string& out, const scg::net& n, const scg::marking& m) {
  for (const scg::atom& x : m) {
    out += ' ';
    out += n.places[static_cast<size_t>(x.value)];
    if (x.mult != 1) {
      out += '*';
      scg::appendInt(out, x.mult);
    }
  }
}

}  // namespace

// Each answerable property that is not linear-time adds to undecided_ and turns on only the
// bookkeeping it needs. CTL and LIVE need a successor graph. QUASILIVE and formulas that read the
// firing class need fired-transition stamps. STABLE needs place-change tracking. A CTL property on
// a net that does not keep branching sets refusesBranching_ and stays unanswered.
checker::checker(scg::SYSTEM& sys, scg::tables& tab, std::vector<property> ps)
    : sys_(sys),
      tab_(tab),
      ps_(std::move(ps)),
      answers_(ps_.size()),
      keepsBranching_(keepsBranching(sys_.Net())),
      atomClasses_(ps_.size()),
      branchRuns_(ps_.size()) {
  const scg::net& n = sys_.Net();
  for (size_t k = 0; k < ps_.size(); k++) {
    const property& p = ps_[k];
    if (p.k == kind::CTL && !keepsBranching_) refusesBranching_ = true;
    // Linear-time properties are decided after the exploration, each by a product of its own.
    if (!answerable(p) || p.k == kind::LTL) continue;
    undecided_++;
    if (p.k == kind::CTL) {
      needGraph_ = true;
      if (p.t.readsClass()) needFired_ = true;
      atomClasses_[k].resize(p.t.atoms.size());
    }
    if ((p.k == kind::EF || p.k == kind::AG) && p.f.readsClass()) needFired_ = true;
    if (p.k == kind::QUASILIVE) needFired_ = true;
    if (p.k == kind::LIVE) needGraph_ = true;
    if (p.k == kind::STABLE) needStable_ = true;
  }
  fired_.assign(static_cast<size_t>(n.ntrans()), 0);
  everFired_.assign(static_cast<size_t>(n.ntrans()), 0);
  changed_.assign(static_cast<size_t>(n.nplaces()), 0);
  tokens_.assign(static_cast<size_t>(n.nplaces()), 0);
}

bool checker::answerable(const property& p) const {
  // A CTL property is answered only when the net keeps branching and the formula is branching.
  // CANNOT is never answered, and every other kind always is.
  if (p.k == kind::CTL) return keepsBranching_ && isBranching(p.t);
  return p.k != kind::CANNOT;
}

scg::ProgressCounts checker::Counts() const {
  return {tab_.states.size(), tab_.markings.size(), tab_.dbms.size(), edges_};
}

// Only the first decision of a property counts, so a later class cannot overturn a witness already
// found. undecided_ counts down to let Run stop early.
void checker::decide(size_t k, bool value, int64_t evidence) {
  answer& a = answers_[k];
  if (a.decided) return;
  a.decided = true;
  a.value = value;
  a.evidence = evidence;
  undecided_--;
}

scg::Status checker::Run(scg::Progress* progress) {
  // The table must be empty so that the initial class becomes class 0, the root that RunTo walks
  // back to.
  assert(tab_.states.size() == 0);
  const scg::net& n = sys_.Net();
  scg::workTask w;
  w.marking = n.initialMarking;
  sys_.Enabled(w.marking, w.enabled);
  w.dbm = sys_.InitDBM(w.enabled);
  tab_.addState(w);
  // parent_ holds five bytes per class, giving the class it was first found from; class 0's slot
  // is never read.
  parent_.resize(5);
  scg::classBatch batch;
  scg::workTask cur;
  scg::marking m;
  std::vector<int64_t> succ;
  scg::progressTicker ticker(progress);
  int64_t head = 0;
  // A net without transitions has them all fireable, and all live.
  for (size_t k = 0; k < ps_.size() && n.ntrans() == 0; k++) {
    if (ps_[k].k == kind::QUASILIVE || ps_[k].k == kind::LIVE) decide(k, true, -1);
  }
  // head walks the classes in the order they were added. Exploration is therefore breadth first,
  // and each class's parent chain is a shortest run to it.
  for (; head < tab_.states.size() && undecided_ > 0; head++) {
    if (ticker.due()) ticker.report(Counts());
    scg::rebuildClassInto(sys_, tab_, head, cur);
    m.assign(cur.marking.begin(), cur.marking.end());
    const bool deadlock = cur.enabled.empty();
    sys_.RangeSwap(cur);
    // A new stamp marks this class's fired transitions without clearing fired_, since an entry
    // equals stamp_ only if it was set for this class. The array is cleared only when the counter
    // wraps to 0, and counting restarts at 1.
    if (++stamp_ == 0) {
      std::fill(fired_.begin(), fired_.end(), 0);
      stamp_ = 1;
    }
    batch.clear();
    bool overflow = false;
    for (; sys_.HasNext(); sys_.Next()) {
      if (needFired_) {
        for (int64_t t : sys_.Fired()) {
          fired_[static_cast<size_t>(t)] = stamp_;
          if (everFired_[static_cast<size_t>(t)] == 0) {
            everFired_[static_cast<size_t>(t)] = 1;
            everFiredCount_++;
          }
        }
      }
      // A firing that overflows a token count ends the run with an error, but the classes already
      // batched are still added first.
      if (!sys_.FireInto(scratch_)) {
        overflow = true;
        break;
      }
      tab_.addToBatch(batch, scratch_);
    }
    tab_.addStates(batch);
    if (overflow) return scg::tokenOverflow(sys_);
    // Every successor item counts as an edge, including items that lead to classes already known.
    edges_ += static_cast<int64_t>(batch.size());
    succ.clear();
    for (size_t i = 0; i < batch.size(); i++) {
      if (!batch.known(i)) {
        // New classes are numbered in the order they are found: each appends its parent.
        assert(static_cast<size_t>(batch.id(i)) * 5 == parent_.size());
        parent_.resize(parent_.size() + 5);
        scg::put40(parent_.data() + 5 * static_cast<size_t>(batch.id(i)),
                   static_cast<uint64_t>(head));
      }
      succ.push_back(batch.id(i));
    }
    if (needGraph_) tab_.graph.insert(head, succ);
    check(head, m, deadlock);
  }
  // complete_ holds only when the classes ran out before the undecided properties did; only then
  // may finish settle properties because nothing was found. linear runs in both cases.
  complete_ = head == tab_.states.size();
  if (complete_) finish();
  return linear(ticker);
}

scg::Status checker::linear(scg::progressTicker& ticker) {
  std::vector<const formula*> atoms;
  // All linear-time atoms go into one list for a single class graph, and first[k] is where
  // property k's atoms start in it.
  std::vector<int64_t> first(ps_.size(), 0);
  for (size_t k = 0; k < ps_.size(); k++) {
    if (ps_[k].k != kind::LTL) continue;
    first[k] = std::ssize(atoms);
    for (const formula& f : ps_[k].t.atoms) atoms.push_back(&f);
  }
  if (std::none_of(ps_.begin(), ps_.end(), [](const property& p) { return p.k == kind::LTL; }))
    return {};
  graph_ = std::make_unique<classGraph>(sys_, tab_, std::move(atoms));
  lassos_.resize(ps_.size());
  for (size_t k = 0; k < ps_.size(); k++) {
    if (ps_[k].k != kind::LTL) continue;
    scg::Result<std::optional<classLasso>> run =
        acceptedRun(*graph_, violations(ps_[k].t), first[k], &ticker);
    if (!run.ok()) return run.error();
    answer& a = answers_[k];
    a.decided = true;
    a.value = !run.value().has_value();
    lassos_[k] = std::move(run.value());
  }
  return {};
}

void checker::check(int64_t c, const scg::marking& m, bool deadlock) {
  const scg::net& n = sys_.Net();
  // tokens_ is a dense copy of m for the formulas. Only m's places are set, and they are reset at
  // the end, so tokens_ is all zero between calls.
  for (const scg::atom& x : m) tokens_[static_cast<size_t>(x.value)] = x.mult;
  const classView v{n, m, tokens_, deadlock, fired_, stamp_};
  bool moved = false;
  if (needStable_) {
    // Both markings are sparse and sorted: a place absent from both keeps its count, 0.
    const scg::marking& m0 = n.initialMarking;
    // For example, with m = {p0:1, p2:3} and m0 = {p0:1, p1:2}, p0 is equal, while p1 appears only
    // in m0 and p2 only in m, so both are marked changed. moved is set only when some place
    // changes for the first time.
    size_t i = 0, j = 0;
    while (i < m.size() || j < m0.size()) {
      int64_t p = 0;
      bool same = false;
      if (j == m0.size() || (i < m.size() && m[i].value < m0[j].value)) {
        p = m[i++].value;
      } else if (i == m.size() || m0[j].value < m[i].value) {
        p = m0[j++].value;
      } else {
        p = m[i].value;
        same = m[i++].mult == m0[j++].mult;
      }
      if (!same && changed_[static_cast<size_t>(p)] == 0) {
        changed_[static_cast<size_t>(p)] = 1;
        changedCount_++;
        moved = true;
      }
    }
  }
  for (size_t k = 0; k < ps_.size(); k++) {
    const property& p = ps_[k];
    answer& a = answers_[k];
    if (a.decided) continue;
    switch (p.k) {
      case kind::EF:
        if (p.f.holds(v)) decide(k, true, c);
        break;
      case kind::AG:
        if (!p.f.holds(v)) decide(k, false, c);
        break;
      case kind::BOUND: {
        wide sum = 0;
        for (int64_t q : p.places) sum += tokens_[static_cast<size_t>(q)];
        // Keeps the largest token sum over the listed places seen so far and the first class
        // reaching it; evidence below 0 means no class has been counted yet.
        if (a.evidence < 0 || sum > a.bound) {
          a.bound = sum;
          a.evidence = c;
        }
        break;
      }
      case kind::DEADLOCK:
        if (deadlock) decide(k, true, c);
        break;
      case kind::ONESAFE:
        for (const scg::atom& x : m) {
          if (x.mult >= 2) {
            decide(k, false, c);
            break;
          }
        }
        break;
      case kind::QUASILIVE:
        // QUASILIVE turns true as soon as every transition has fired from some class; deciding it
        // false needs the whole graph.
        if (everFiredCount_ == n.ntrans()) decide(k, true, -1);
        break;
      case kind::STABLE:
        // STABLE turns false once every place has differed from its initial count in some class.
        if (moved && changedCount_ == n.nplaces()) decide(k, false, -1);
        break;
      case kind::CTL:
        // Empty for a property not answered.
        for (size_t i = 0; i < atomClasses_[k].size(); i++) {
          if (p.t.atoms[i].holds(v)) atomClasses_[k][i].insert(c);
        }
        break;
      default:
        break;
    }
  }
  for (const scg::atom& x : m) tokens_[static_cast<size_t>(x.value)] = 0;
}

void checker::finish() {
  const scg::net& n = sys_.Net();
  // Runs only on a complete graph, where whatever no class witnessed or refuted is now settled. EF
  // with no witness is false, AG with no counter-example is true, and the largest sum seen is the
  // bound.
  for (size_t k = 0; k < ps_.size(); k++) {
    answer& a = answers_[k];
    if (a.decided || !answerable(ps_[k])) continue;
    switch (ps_[k].k) {
      case kind::EF:
      case kind::DEADLOCK:
        decide(k, false, -1);
        break;
      case kind::AG:
      case kind::ONESAFE:
        decide(k, true, -1);
        break;
      case kind::BOUND: {
        const int64_t at = a.evidence;
        decide(k, true, at);
        break;
      }
      case kind::QUASILIVE:
        decide(k, false, -1);
        for (int64_t t = 0; t < n.ntrans(); t++) {
          // Every transition that never fired is listed, each preceded by a space.
          if (everFired_[static_cast<size_t>(t)] == 0)
            a.why += " " + n.trans[static_cast<size_t>(t)];
        }
        break;
      case kind::STABLE: {
        decide(k, n.nplaces() > changedCount_, -1);
        for (int64_t p = 0; p < n.nplaces(); p++) {
          // STABLE holds when some place never changed, and the first such place is reported.
          if (changed_[static_cast<size_t>(p)] == 0) {
            a.why = " " + n.places[static_cast<size_t>(p)];
            break;
          }
        }
        break;
      }
      case kind::LIVE:
        // liveness marks the answer decided itself rather than through decide, so undecided_ is
        // counted down here.
        liveness(a);
        undecided_--;
        break;
      default:
        break;
    }
  }
  branching();
}

void checker::branching() {
  std::optional<flatGraph> g;
  for (size_t k = 0; k < ps_.size(); k++) {
    const property& p = ps_[k];
    if (p.k != kind::CTL || answers_[k].decided || !answerable(p)) continue;
    // The flat graph is built once, and only if some CTL property needs it.
    if (!g) g.emplace(tab_.graph, tab_.states.size());
    const std::vector<classSet> sat = satisfying(p.t, *g, atomClasses_[k]);
    // The last set belongs to the whole formula, which holds when that set contains the initial
    // class 0.
    decide(k, sat.back().has(0), -1);
    branchRuns_[k] = evidenceOf(p.t, *g, sat);
    atomClasses_[k].clear();
  }
}

// Sets fired_[t] to stamp for every transition fired by some successor item of class c. It
// rebuilds c into scratch_, so anything held there is overwritten.
void checker::stampFired(int64_t c, uint32_t stamp) {
  scg::rebuildClassInto(sys_, tab_, c, scratch_);
  sys_.RangeSwap(scratch_);
  for (; sys_.HasNext(); sys_.Next()) {
    for (int64_t t : sys_.Fired()) fired_[static_cast<size_t>(t)] = stamp;
  }
}

void checker::liveness(answer& a) {
  a.decided = true;
  const int64_t classes = tab_.states.size();
  const size_t size = static_cast<size_t>(classes);
  // Strongly connected components by Tarjan's algorithm, without recursion. Components are
  // numbered as they complete: every edge leaving one leads to a smaller number.
  std::vector<int64_t> comp(size, -1), index(size, -1), low(size, 0);
  std::vector<int64_t> open;  // the classes of components not yet complete
  struct frame {
    int64_t c;
    scg::successorIterator next, last;
  };
  std::vector<frame> calls;
  std::vector<char> terminal;
  int64_t counter = 0, comps = 0;
  for (int64_t root = 0; root < classes; root++) {
    if (index[static_cast<size_t>(root)] >= 0) continue;
    auto enter = [&](int64_t c) {
      index[static_cast<size_t>(c)] = low[static_cast<size_t>(c)] = counter++;
      open.push_back(c);
      auto [first, last] = tab_.graph[c];
      calls.push_back({c, first, last});
    };
    enter(root);
    while (!calls.empty()) {
      frame& f = calls.back();
      if (f.next != f.last) {
        const int64_t s = *f.next;
        ++f.next;
        const size_t su = static_cast<size_t>(s);
        // An unvisited successor is entered as a recursive call would be. A visited successor
        // whose component is still open lowers low to its index, and a successor in a completed
        // component is ignored.
        if (index[su] < 0) {
          enter(s);
        } else if (comp[su] < 0) {
          low[static_cast<size_t>(f.c)] = std::min(low[static_cast<size_t>(f.c)], index[su]);
        }
        continue;
      }
      const int64_t c = f.c;
      // Returning from c passes its low to the caller, as after a recursive call.
      calls.pop_back();
      if (!calls.empty()) {
        const size_t pc = static_cast<size_t>(calls.back().c);
        low[pc] = std::min(low[pc], low[static_cast<size_t>(c)]);
      }
      // c roots a component when nothing reached from it leads back above it; its members are c
      // and every class opened after it.
      if (low[static_cast<size_t>(c)] != index[static_cast<size_t>(c)]) continue;
      const size_t from = open.size();
      size_t at = open.size();
      do {
        at--;
      } while (open[at] != c);
      bool closed = true;
      for (size_t i = at; i < from; i++) comp[static_cast<size_t>(open[i])] = comps;
      // The component is terminal when no member has an edge leaving it. All members are numbered
      // first so that edges inside the component are recognised.
      for (size_t i = at; i < from && closed; i++) {
        auto [first, last] = tab_.graph[open[i]];
        for (auto it = first; it != last; ++it) {
          if (comp[static_cast<size_t>(*it)] != comps) {
            closed = false;
            break;
          }
        }
      }
      terminal.push_back(closed ? 1 : 0);
      open.resize(at);
      comps++;
    }
  }
  // A transition is live when every terminal component fires it: every class reaches one. The
  // first transition that some terminal component never fires is the one reported.
  const int64_t ntrans = sys_.Net().ntrans();
  std::vector<std::vector<int64_t>> members(static_cast<size_t>(comps));
  for (int64_t c = 0; c < classes; c++) {
    const int64_t k = comp[static_cast<size_t>(c)];
    if (terminal[static_cast<size_t>(k)] != 0) members[static_cast<size_t>(k)].push_back(c);
  }
  // dead becomes the smallest transition missed by some terminal component, so each component only
  // checks transitions below the current dead. With 5 transitions, a component missing 3 makes
  // dead 3; one missing 1 then makes it 1, and the loop ends once dead is 0.
  int64_t dead = ntrans;
  for (int64_t k = 0; k < comps && dead > 0; k++) {
    if (terminal[static_cast<size_t>(k)] == 0) continue;
    if (++stamp_ == 0) {
      std::fill(fired_.begin(), fired_.end(), 0);
      stamp_ = 1;
    }
    for (int64_t c : members[static_cast<size_t>(k)]) stampFired(c, stamp_);
    for (int64_t t = 0; t < dead; t++) {
      if (fired_[static_cast<size_t>(t)] != stamp_) {
        dead = t;
        break;
      }
    }
  }
  members.clear();
  if (dead == ntrans) {
    a.value = true;
    return;
  }
  // The classes that can still fire dead: those where it fires, and those before them; in
  // completion order, a component's successors are known before it.
  std::vector<char> can(static_cast<size_t>(comps), 0);
  std::vector<std::vector<int64_t>> byComp(static_cast<size_t>(comps));
  for (int64_t c = 0; c < classes; c++)
    byComp[static_cast<size_t>(comp[static_cast<size_t>(c)])].push_back(c);
  if (++stamp_ == 0) {
    std::fill(fired_.begin(), fired_.end(), 0);
    stamp_ = 1;
  }
  // Components are taken in increasing order, and every edge leaving component k leads to a
  // smaller one that is already settled. A component can fire dead when one of its classes fires
  // it, or has an edge into a component that can; one class settles the whole component.
  for (int64_t k = 0; k < comps; k++) {
    char& ck = can[static_cast<size_t>(k)];
    for (int64_t c : byComp[static_cast<size_t>(k)]) {
      if (ck != 0) break;
      stampFired(c, stamp_);
      if (fired_[static_cast<size_t>(dead)] == stamp_) ck = 1;
      auto [first, last] = tab_.graph[c];
      for (auto it = first; it != last && ck == 0; ++it) {
        if (can[static_cast<size_t>(comp[static_cast<size_t>(*it)])] != 0) ck = 1;
      }
      // Clearing this entry lets the next class be tested under the same stamp.
      fired_[static_cast<size_t>(dead)] = 0;
    }
  }
  a.value = false;
  a.why = " " + sys_.Net().trans[static_cast<size_t>(dead)];
  // Classes are numbered by distance: the first that cannot fire dead again is the nearest.
  for (int64_t c = 0; c < classes; c++) {
    if (can[static_cast<size_t>(comp[static_cast<size_t>(c)])] == 0) {
      a.evidence = c;
      break;
    }
  }
}

scg::Result<datedRun> checker::RunTo(int64_t target, bool uselt) {
  std::vector<int64_t> path;
  // Follows parent links from target back to class 0 and reverses them; target 0 gives the run
  // with no firing.
  for (int64_t c = target; c != 0;) {
    path.push_back(c);
    c = static_cast<int64_t>(scg::get40(parent_.data() + 5 * static_cast<size_t>(c)));
  }
  path.push_back(0);
  std::reverse(path.begin(), path.end());
  return RunAlong(path, uselt);
}

scg::Result<datedRun> checker::RunAlong(const std::vector<int64_t>& classes, bool uselt) {
  assert(!classes.empty() && classes[0] == 0);
  datedRun run;
  // Each step is found again among the items of the class before it, by the keys of its target.
  scg::classBatch batch;
  int64_t from = 0;
  for (size_t k = 1; k < classes.size(); k++) {
    const int64_t c = classes[k];
    const scg::state want = tab_.states.at(c);
    // The from class is moved into task, so that firing into scratch_ does not overwrite the class
    // being iterated.
    scg::rebuildClassInto(sys_, tab_, from, scratch_);
    scg::workTask task = std::move(scratch_);
    bool found = false;
    for (sys_.RangeSwap(task); sys_.HasNext() && !found; sys_.Next()) {
      if (!sys_.FireInto(scratch_)) continue;
      batch.clear();
      batch.add(scratch_);
      // A successor is the wanted step when both its marking key and its zone key equal the
      // target's, and the first match is taken.
      if (batch.markingKey(0) == tab_.markings.key(want.marking) &&
          batch.dbmKey(0) == tab_.dbms.key(want.dbm)) {
        run.names.push_back(sys_.Name(uselt));
        run.items.push_back(sys_.Fired());
        found = true;
      }
    }
    assert(found);
    from = c;
  }
  // Dates are computed once for the whole sequence of fired items, and the reached marking is that
  // of the last class.
  scg::Result<std::vector<scg::rational>> dates = scg::firingDates(sys_.Net(), run.items);
  if (!dates.ok()) return dates.error();
  run.dates = std::move(dates.value());
  scg::rebuildClassInto(sys_, tab_, classes.back(), scratch_);
  run.reached = scratch_.marking;
  return run;
}

scg::Result<std::string> checker::Report(bool uselt) {
  const scg::net& n = sys_.Net();
  std::string out;
  for (size_t k = 0; k < ps_.size(); k++) {
    const property& p = ps_[k];
    const answer& a = answers_[k];
    out += "FORMULA ";
    out += p.id;
    // Properties of kind CANNOT and properties never decided are printed as CANNOT_COMPUTE.
    if (p.k == kind::CANNOT || !a.decided) {
      out += " CANNOT_COMPUTE\n";
      continue;
    }
    out += ' ';
    // A bound property prints its number in place of TRUE or FALSE.
    if (p.k == kind::BOUND) {
      appendWide(out, a.bound);
    } else {
      out += a.value ? "TRUE" : "FALSE";
    }
    out += " TECHNIQUES EXPLICIT STATE_CLASSES\n";
    if (p.k == kind::QUASILIVE && !a.value) out += "# never fireable:" + a.why + "\n";
    if (p.k == kind::STABLE && a.value) out += "# stable place:" + a.why + "\n";
    if (p.k == kind::LTL) {
      // A linear-time property that holds has no lasso and so prints no run.
      if (!lassos_[k]) continue;
      scg::Result<std::string> text = counterExampleText(*graph_, *lassos_[k], p.id, uselt);
      if (!text.ok()) return scg::Error{"run of " + p.id + ": " + text.error().text};
      out += text.value();
      continue;
    }
    // A branching-time answer has its run through given classes, the others a shortest one.
    const branchRun* through = p.k == kind::CTL ? &branchRuns_[k] : nullptr;
    // No run is printed without evidence: an empty class list for CTL, or a negative evidence for
    // the other kinds.
    if (through != nullptr ? through->classes.empty() : a.evidence < 0) continue;
    const bool counter = through != nullptr
                             ? through->counter
                             : p.k == kind::AG || p.k == kind::ONESAFE || p.k == kind::LIVE;
    out += counter ? "# counter-example for " : "# witness for ";
    out += p.id;
    if (p.k == kind::LIVE) out += ":" + a.why + " can never fire again";
    out += '\n';
    scg::Result<datedRun> run =
        through != nullptr ? RunAlong(through->classes, uselt) : RunTo(a.evidence, uselt);
    if (!run.ok()) return scg::Error{"run of " + p.id + ": " + run.error().text};
    const datedRun& r = run.value();
    for (size_t i = 0; i < r.items.size(); i++) {
      out += r.dates[i].String();
      out += ' ';
      out += r.names[i];
      out += '\n';
    }
    // A run ending in a loop is printed as a lasso. Its loop span comes from the firing
    // constraints and the dates from loopFrom to the last step.
    if (through != nullptr && through->end == runEnd::loop) {
      scg::Result<std::vector<scg::dateConstraint>> cs = scg::firingConstraints(n, r.items);
      if (!cs.ok()) return scg::Error{"run of " + p.id + ": " + cs.error().text};
      scg::Result<scg::dateSpan> turn =
          scg::spanOf(cs.value(), r.dates, through->loopFrom, std::ssize(r.items));
      if (!turn.ok()) return scg::Error{"run of " + p.id + ": " + turn.error().text};
      scg::lasso l;
      l.loopFrom = through->loopFrom;
      for (size_t i = 0; i < r.items.size(); i++) {
        l.steps.push_back(scg::pathStep{through->classes[i], r.names[i], r.items[i]});
      }
      out += scg::loopText(n, l, r.dates, turn.value());
      continue;
    } else if (through != nullptr && through->end == runEnd::deadlock) {
      out += "# deadlock: the run stays in";
      if (r.reached.empty()) out += " the empty marking";
      appendMarking(out, n, r.reached);
      out += " forever";
    } else {
      // Other runs end with the date of their last firing, or 0 when there is none, followed by
      // the marking reached.
      out += "# reached at ";
      out += r.items.empty() ? std::string("0") : r.dates.back().String();
      out += ':';
      appendMarking(out, n, r.reached);
    }
    out += '\n';
  }
  return out;
}

}  // namespace props
