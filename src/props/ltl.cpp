/*
 * Builds the state class graph lazily for linear-time checks, searches its product with a Büchi
 * automaton for an accepting lasso, and prints that lasso as a dated counter-example.
 * classGraph::Expand fills each class's sorted successor list and atom bits once. acceptedRun runs
 * a nested depth-first search over product states c * q + s, expanding classes as it reaches them,
 * then rebuilds a shortest lasso breadth first and shortens its class sequence. counterExampleText
 * replays the lasso: stepBetween refires each class to find the firing that reaches the next one,
 * and the firings get dates from their constraints.
 */
#include "props/ltl.hpp"

#include <algorithm>
#include <cassert>
#include <unordered_map>
#include <utility>

#include "classes/scg.hpp"
#include "net/text.hpp"
#include "runs/dates.hpp"
#include "runs/lasso.hpp"
#include "runs/paths.hpp"

namespace props {

namespace {

// Turns a non-negative int64_t index or size into a size_t for the standard containers.
size_t at(int64_t i) { return static_cast<size_t>(i); }

}  // namespace

// words_ is the count of 64-bit atom words per class, rounded up: 65 atoms give (65 + 63) / 64 =
// 2, one word in info and one in more_.
classGraph::classGraph(scg::SYSTEM& sys, scg::tables& tab, std::vector<const formula*> atoms)
    : sys_(sys), tab_(tab), atoms_(std::move(atoms)), words_((std::ssize(atoms_) + 63) / 64) {
  // fired_ holds an expansion stamp per transition and tokens_ a token count per place; both start
  // at zero, and tokens_ returns to all zeros after each expansion.
  fired_.assign(at(sys_.Net().ntrans()), 0);
  tokens_.assign(at(sys_.Net().nplaces()), 0);
}

scg::ProgressCounts classGraph::Counts() const {
  return {tab_.states.size(), tab_.markings.size(), tab_.dbms.size(), std::ssize(succ_)};
}

scg::Status classGraph::expand(int64_t c) {
  scg::rebuildClassInto(sys_, tab_, c, cur_);
  // The marking and the deadlock test are read from cur_ before RangeSwap passes it to sys_ for
  // the firings.
  const scg::marking m(cur_.marking.begin(), cur_.marking.end());
  const bool deadlock = cur_.enabled.empty();
  sys_.RangeSwap(cur_);
  // A new stamp marks the transitions fired in this expansion; when the counter wraps to 0, fired_
  // is cleared so that no old entry can equal the restarted stamp.
  if (++stamp_ == 0) {
    std::fill(fired_.begin(), fired_.end(), 0);
    stamp_ = 1;
  }
  batch_.clear();
  for (; sys_.HasNext(); sys_.Next()) {
    for (int64_t t : sys_.Fired()) fired_[at(t)] = stamp_;
    // A firing whose token count would not fit ends the expansion with an error before info is
    // written, so c stays unexpanded.
    if (!sys_.FireInto(scratch_)) return scg::tokenOverflow(sys_);
    tab_.addToBatch(batch_, scratch_);
  }
  // addStates gives each class of the batch its id, new or existing; ids_ then becomes the
  // successor list, sorted with each id once, and c is added to it for a deadlock.
  tab_.addStates(batch_);
  ids_.clear();
  for (size_t i = 0; i < batch_.size(); i++) ids_.push_back(batch_.id(i));
  if (deadlock) ids_.push_back(c);
  std::sort(ids_.begin(), ids_.end());
  ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
  // New classes get zeroed info and more_ entries before c's entry is taken by reference, so the
  // resize cannot leave i dangling.
  const size_t classes = at(tab_.states.size());
  if (info_.size() < classes) {
    info_.resize(classes);
    if (words_ > 1) more_.resize(classes * at(words_ - 1), 0);
  }
  info& i = info_[at(c)];
  i.first = std::ssize(succ_);
  i.count = static_cast<uint32_t>(ids_.size());
  i.deadlock = deadlock ? 1 : 0;
  // Appending may reallocate succ_, which moves every span that Successors returned earlier.
  succ_.insert(succ_.end(), ids_.begin(), ids_.end());
  const scg::net& n = sys_.Net();
  // tokens_ gives the view each place's count by index; places not in m stay at 0.
  for (const scg::atom& x : m) tokens_[at(x.value)] = x.mult;
  const classView v{n, m, tokens_, deadlock, fired_, stamp_};
  for (size_t k = 0; k < atoms_.size(); k++) {
    if (!atoms_[k]->holds(v)) continue;
    // Atom k past 63 goes to word k / 64 - 1 of c's words_ - 1 words in more_: with words_ = 3, c
    // = 2 and k = 70, that is more_[2 * 2 + 0], bit 6.
    uint64_t& word = k < 64 ? i.atoms : more_[at(c * (words_ - 1)) + k / 64 - 1];
    word |= uint64_t{1} << (k % 64);
  }
  // Only the places of m were set, so clearing them restores all zeros for the next expansion.
  for (const scg::atom& x : m) tokens_[at(x.value)] = 0;
  return {};
}

scg::Result<std::optional<classLasso>> acceptedRun(classGraph& g, const buchi& a, int64_t first,
                                                   scg::progressTicker* ticker) {
  // A product state is c * q + s for class c and state s of the automaton of q states; its
  // flags, in one byte per product state, grow with the classes.
  enum : uint8_t { BLUE = 1, CYAN = 2, RED = 4 };
  const int64_t q = a.states();
  std::vector<uint8_t> flags;
  auto flag = [&](int64_t x) -> uint8_t& {
    // Whenever x lies beyond the flags, they grow to cover every product state of the classes
    // filed so far, and each new byte is zero.
    if (at(x) >= flags.size()) flags.resize(at(g.Tables().states.size() * q), 0);
    return flags[at(x)];
  };
  auto label = [&](int64_t c, int64_t s) {
    // A product state (c, s) exists only when class c satisfies every literal labelling automaton
    // state s; literal atom l.atom is read as atom first + l.atom of g.
    for (const buchi::literal& l : a.labels[at(s)]) {
      if (g.Holds(c, first + l.atom) != l.positive) return false;
    }
    return true;
  };
  // Acceptance belongs to the automaton state, x % q.
  auto accepting = [&](int64_t x) { return a.accepting[at(x % q)] != 0; };
  // The successors of each state on a stack lie in succ from its frame's begin to its end.
  struct frame {
    int64_t x;
    size_t begin, end, next;
  };
  // Appends the successors of x to out, expanding the classes they need.
  auto successors = [&](int64_t x, std::vector<int64_t>& out) -> scg::Status {
    const int64_t c = x / q, s = x % q;
    if (scg::Status st = g.Expand(c); st) return st;
    // Expanding a successor may move the successor lists: all are expanded first.
    for (size_t i = 0; i < g.Successors(c).size(); i++) {
      const int64_t d = g.Successors(c)[i];
      if (g.Expanded(d)) continue;
      if (scg::Status st = g.Expand(d); st) return st;
    }
    for (int64_t d : g.Successors(c)) {
      for (int32_t t : a.next[at(s)]) {
        if (label(d, t)) out.push_back(d * q + t);
      }
    }
    return {};
  };
  // succ is one stack of successor lists shared by both searches: a frame owns succ[begin, end),
  // next is its first unvisited successor, and popping a frame truncates succ to its begin, which
  // works because frames leave in the reverse order they came.
  std::vector<int64_t> succ;
  auto push = [&](std::vector<frame>& stack, int64_t x) -> scg::Status {
    const size_t begin = succ.size();
    if (scg::Status st = successors(x, succ); st) return st;
    stack.push_back({x, begin, succ.size(), begin});
    if (ticker != nullptr && ticker->due()) ticker->report(g.Counts());
    return {};
  };
  std::vector<frame> blue, red;
  int64_t seed = -1;  // an accepting state on a cycle, once found
  // Class 0 is the initial class, so product state s0 is (0, s0).
  if (scg::Status st = g.Expand(0); st) return *st;
  for (int32_t s0 : a.initial) {
    if (!label(0, s0) || (flag(s0) & BLUE) != 0) continue;
    flag(s0) |= BLUE | CYAN;
    if (scg::Status st = push(blue, s0); st) return *st;
    while (!blue.empty() && seed < 0) {
      // f may dangle once a push grows blue, so each branch that pushes goes straight to continue.
      frame& f = blue.back();
      if (f.next < f.end) {
        const int64_t y = succ[f.next++];
        const int64_t x = f.x;
        uint8_t& fy = flag(y);
        if ((fy & CYAN) != 0 && (accepting(x) || accepting(y))) {
          // The edge closes a cycle of the stack through an accepting state.
          seed = accepting(x) ? x : y;
        } else if ((fy & BLUE) == 0) {
          // BLUE marks a state the outer search has visited and stays set; CYAN marks a state on
          // the outer stack and is cleared when its frame leaves.
          fy |= BLUE | CYAN;
          if (scg::Status st = push(blue, y); st) return *st;
        }
        continue;
      }
      const int64_t x = f.x;
      // An accepting state starts its inner search only as it leaves the outer stack, after every
      // state pushed above it has finished.
      if (accepting(x)) {
        // The inner search: a cycle back to a state of the outer stack.
        if (scg::Status st = push(red, x); st) return *st;
        while (!red.empty() && seed < 0) {
          frame& r = red.back();
          if (r.next == r.end) {
            succ.resize(r.begin);
            red.pop_back();
            continue;
          }
          const int64_t y = succ[r.next++];
          uint8_t& fy = flag(y);
          if ((fy & CYAN) != 0) {
            seed = x;
          } else if ((fy & RED) == 0) {
            // RED flags persist across inner searches, so a later inner search does not re-enter
            // states an earlier one explored.
            fy |= RED;
            if (scg::Status st = push(red, y); st) return *st;
          }
        }
        red.clear();
        if (seed >= 0) break;
      }
      // x leaves the outer stack: it stops being CYAN and its successor list is dropped from succ.
      flag(x) &= static_cast<uint8_t>(~CYAN);
      succ.resize(blue.back().begin);
      blue.pop_back();
    }
    if (seed >= 0) break;
  }
  // Without an accepting cycle the result is an empty optional, not an error.
  if (seed < 0) return std::optional<classLasso>{};
  blue.clear();
  succ.clear();
  flags.clear();
  // The run shown is a shortest one through seed: a shortest cycle from seed back to it, then
  // a shortest path from the initial states to a state of that cycle, both breadth first.
  std::unordered_map<int64_t, int64_t> parent;
  // Breadth first from the from states: parent maps each reached state to its predecessor, -1 for
  // a start. Key -2, which is never a product state, holds the predecessor of the goal, so a goal
  // that is also a start, as seed is, is found only after at least one step.
  auto search = [&](const std::vector<int64_t>& from, auto goal) -> scg::Result<int64_t> {
    parent.clear();
    std::vector<int64_t> queue;
    for (int64_t x : from) {
      if (parent.try_emplace(x, -1).second) queue.push_back(x);
    }
    for (size_t head = 0; head < queue.size(); head++) {
      succ.clear();
      if (scg::Status st = successors(queue[head], succ); st) return *st;
      for (int64_t y : succ) {
        if (goal(y)) {
          parent[-2] = queue[head];  // the last step, to y
          return y;
        }
        if (parent.try_emplace(y, queue[head]).second) queue.push_back(y);
      }
    }
    assert(false && "the state sought is reachable");
    return int64_t{-1};
  };
  auto pathTo = [&](int64_t y) {
    std::vector<int64_t> path{y};
    // Walks parents from the goal's predecessor back to a start, then reverses the result into
    // start ... y.
    for (int64_t x = parent[-2]; x >= 0; x = parent[x]) path.push_back(x);
    std::reverse(path.begin(), path.end());
    return path;
  };
  scg::Result<int64_t> back = search({seed}, [&](int64_t y) { return y == seed; });
  if (!back.ok()) return back.error();
  std::vector<int64_t> cycle = pathTo(seed);  // seed ... seed
  // The final seed repeats the first, so it is dropped: cycle[0] is seed, and no state closes the
  // list twice.
  cycle.pop_back();
  std::unordered_map<int64_t, size_t> onCycle;
  for (size_t i = 0; i < cycle.size(); i++) onCycle.try_emplace(cycle[i], i);
  std::vector<int64_t> starts;
  for (int32_t s0 : a.initial) {
    if (label(0, s0)) starts.push_back(s0);
  }
  std::vector<int64_t> prefix;
  int64_t entry = -1;
  // A start already on the cycle needs no prefix; entry is the first such start in a.initial
  // order.
  for (int64_t x : starts) {
    if (onCycle.contains(x)) entry = x;
    if (entry >= 0) break;
  }
  // Otherwise a shortest path leads from any start to any cycle state; entry is where it meets the
  // cycle and is left out of prefix, since the loop begins with it.
  if (entry < 0) {
    scg::Result<int64_t> reached = search(starts, [&](int64_t y) { return onCycle.contains(y); });
    if (!reached.ok()) return reached.error();
    entry = reached.value();
    prefix = pathTo(entry);
    prefix.pop_back();
  }
  classLasso run;
  for (int64_t x : prefix) run.classes.push_back(x / q);
  run.loopFrom = std::ssize(prefix);
  // The loop is the cycle rotated to begin at entry: a cycle a, b, c entered at b gives b, c, a.
  const size_t from = onCycle[entry];
  for (size_t i = 0; i < cycle.size(); i++) {
    run.classes.push_back(cycle[(from + i) % cycle.size()] / q);
  }
  // A run that reaches a deadlock stays there: the loop is that class alone.
  for (size_t i = 0; i < run.classes.size(); i++) {
    if (g.Deadlock(run.classes[i])) {
      run.classes.resize(i + 1);
      run.loopFrom = static_cast<int64_t>(i);
      break;
    }
  }
  // The same sequence of classes, shorter: a loop that repeats a shorter one is that one, and a
  // prefix that ends with the loop's last class takes the loop one class earlier.
  std::vector<int64_t>& cs = run.classes;
  // turn is the loop's length; candidate periods must divide it and are tried smallest first: the
  // loop 5, 7, 5, 7 repeats with period 2 and becomes 5, 7.
  const size_t turn = cs.size() - at(run.loopFrom);
  for (size_t period = 1; period < turn; period++) {
    if (turn % period != 0) continue;
    bool repeats = true;
    for (size_t i = at(run.loopFrom) + period; i < cs.size() && repeats; i++) {
      repeats = cs[i] == cs[i - period];
    }
    if (repeats) {
      cs.resize(at(run.loopFrom) + period);
      break;
    }
  }
  // Example: classes 1, 3, 4, 3 with loopFrom 2 end in the class just before the loop, so they
  // become 1, 3, 4 with loopFrom 1, the loop 3, 4, which is the same infinite sequence.
  while (run.loopFrom > 0 && cs[at(run.loopFrom - 1)] == cs.back()) {
    cs.pop_back();
    run.loopFrom--;
  }
  return std::optional<classLasso>{std::move(run)};
}

namespace {

// The firing of sys from class from of tab into class to: the first item that reaches it.
scg::pathStep stepBetween(scg::SYSTEM& sys, scg::tables& tab, int64_t from, int64_t to,
                          bool uselt) {
  // The target is matched by its marking and domain keys; each firing is keyed through a one-item
  // batch, cleared every time so that the firing is always entry 0.
  const scg::state want = tab.states.at(to);
  scg::workTask task, next;
  scg::rebuildClassInto(sys, tab, from, task);
  scg::classBatch batch;
  for (sys.RangeSwap(task); sys.HasNext(); sys.Next()) {
    if (!sys.FireInto(next)) continue;
    batch.clear();
    batch.add(next);
    if (batch.markingKey(0) == tab.markings.key(want.marking) &&
        batch.dbmKey(0) == tab.dbms.key(want.dbm)) {
      // The first firing whose keys match is taken, even when other firings reach the same class.
      return {from, sys.Name(uselt), sys.Fired()};
    }
  }
  assert(false && "no firing between successive classes");
  return {from, "", {}};
}

}  // namespace

scg::Result<std::string> counterExampleText(const classGraph& g, const classLasso& run,
                                            const std::string& id, bool uselt) {
  scg::SYSTEM& sys = g.System();
  scg::tables& tab = g.Tables();
  const scg::net& n = sys.Net();
  const int64_t last = std::ssize(run.classes) - 1;
  const bool deadlock = g.Deadlock(run.classes[at(last)]);
  scg::lasso l;
  l.loopFrom = run.loopFrom;
  // One step for each pair of consecutive classes.
  for (int64_t i = 0; i < last; i++) {
    l.steps.push_back(stepBetween(sys, tab, run.classes[at(i)], run.classes[at(i + 1)], uselt));
  }
  // A run that does not end in deadlock gets one more step, from its last class back to
  // classes[loopFrom]; a deadlock class's successor entry for itself comes from no firing, so it
  // gets no step.
  if (!deadlock) {
    l.steps.push_back(
        stepBetween(sys, tab, run.classes[at(last)], run.classes[at(run.loopFrom)], uselt));
  }
  const std::vector<set::Set> items = scg::itemsOf(l.steps);
  std::string out = "# counter-example for " + id;
  // When no dates satisfy the constraints of the firings in order, the reason ends the first line
  // and nothing else is written.
  scg::Result<std::vector<scg::dateConstraint>> cs = scg::firingConstraints(n, items);
  if (!cs.ok()) return out + ": " + cs.error().text + "\n";
  scg::Result<std::vector<scg::rational>> dates = scg::firingDates(n, items);
  if (!dates.ok()) return out + ": " + scg::exactHint(dates.error(), n, sys.Exact()).text + "\n";
  out += '\n';
  // Dates and steps share the index k, giving one line per firing with the date first.
  for (size_t k = 0; k < items.size(); k++) {
    out += dates.value()[k].String() + ' ' + l.steps[k].name + '\n';
  }
  if (deadlock) {
    scg::workTask w;
    scg::rebuildClassInto(sys, tab, run.classes[at(last)], w);
    // The deadlock class is rebuilt only to read its marking, printed as place names, with *count
    // added when a count is not 1.
    out += "# deadlock: the run stays in";
    if (w.marking.empty()) out += " the empty marking";
    for (const scg::atom& x : w.marking) {
      out += ' ';
      out += n.places[at(x.value)];
      if (x.mult != 1) {
        out += '*';
        scg::appendInt(out, x.mult);
      }
    }
    return out + " forever\n";
  }
  // spanOf takes the firings from loopFrom to the last as one turn of the loop and yields the span
  // that loopText prints.
  scg::Result<scg::dateSpan> turn =
      scg::spanOf(cs.value(), dates.value(), l.loopFrom, std::ssize(items));
  if (!turn.ok()) return out + "# loop from firing: " + turn.error().text + "\n";
  return out + scg::loopText(n, l, dates.value(), turn.value());
}

}  // namespace props
