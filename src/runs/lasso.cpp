/*
 * Decides whether the loop of a dated lasso can let time pass, and writes the lines that close
 * such a lasso. zenoOf replays the run from the initial marking and records the date each
 * transition was last newly enabled before the loop. It keeps the transitions that are enabled at
 * loop entry and persistent across every loop firing, then takes the earliest finite deadline
 * among them. loopText prints the range of one turn from a dateSpan, adds that deadline and warns
 * when a turn takes no time.
 */
#include "runs/lasso.hpp"

#include <utility>

#include "classes/firing.hpp"
#include "net/text.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

__extension__ typedef __int128 wide;

// x < y; the cross products of two 64-bit fractions fit 128 bits.
bool earlier(const rational& x, const rational& y) {
  // Denominators are positive, so cross-multiplying keeps the order: 1/3 < 1/2 because 1·2 < 1·3.
  return static_cast<wide>(x.num) * y.den < static_cast<wide>(y.num) * x.den;
}

}  // namespace

zenoLoop zenoOf(const net& n, const lasso& run, const std::vector<rational>& dates,
                const dateSpan& turn) {
  zenoLoop z;
  // The date each enabled transition was last newly enabled at, replayed from the start; the
  // transitions persistent across every firing of the loop are kept apart.
  std::vector<rational> enabledAt(at(n.ntrans()));
  // Marks transitions enabled at loop entry and, inside the loop, persistent across each loop
  // firing so far; initially enabled ones keep the default enabling date 0.
  std::vector<char> heldAllAlong(at(n.ntrans()), 0);
  marking m = n.initialMarking, next;
  set::Set enabled = n.enabled(m), persistent, after;
  for (int64_t t : enabled) heldAllAlong[at(t)] = 1;
  for (size_t k = 0; k < run.steps.size(); k++) {
    const set::Set& fired = run.steps[k].fired;
    const bool inLoop = static_cast<int64_t>(k) >= run.loopFrom;
    persistentOf(n, m, enabled, fired, persistent);
    // A step that cannot fire ends the replay with kind none.
    if (!fireMarking(n, m, fired, next)) return z;
    n.enabled(next, after);
    if (inLoop) {
      std::vector<char> kept(at(n.ntrans()), 0);
      // Intersection: a transition stays held only if it was held and is persistent across this
      // firing.
      for (int64_t t : persistent) kept[at(t)] = heldAllAlong[at(t)];
      heldAllAlong = std::move(kept);
    } else {
      size_t i = 0;
      for (int64_t t : after) {
        while (i < persistent.size() && persistent[i] < t) i++;
        // Merge walk over two sorted sets: enabled after the step but not persistent across it
        // means newly enabled by this firing, at dates[k].
        if (i == persistent.size() || persistent[i] != t) enabledAt[at(t)] = dates[k];
      }
      // Reset at every step before the loop, so at loop entry it holds just the set enabled then.
      std::fill(heldAllAlong.begin(), heldAllAlong.end(), 0);
      for (int64_t t : after) heldAllAlong[at(t)] = 1;
    }
    std::swap(m, next);
    std::swap(enabled, after);
  }
  for (int64_t t = 0; t < n.ntrans(); t++) {
    const Bound& right = n.staticInterval[at(t)].right;
    if (heldAllAlong[at(t)] == 0 || right.kind == BINF) continue;
    const rational& from = enabledAt[at(t)];
    int64_t shift = 0, num = 0;
    // (num + v·den)/den stays in lowest terms because den is coprime to num. For example, enabled
    // at 5/2 with upper bound 3 gives (5+6)/2 = 11/2. An overflowing deadline is skipped.
    if (__builtin_mul_overflow(right.value, from.den, &shift) ||
        __builtin_add_overflow(from.num, shift, &num)) {
      continue;
    }
    const rational by{num, from.den};
    if (z.how != zenoLoop::deadline || earlier(by, z.by)) {
      z.how = zenoLoop::deadline;
      z.holder = t;
      z.by = by;
    }
  }
  // noTime is chosen only when no deadline was found and a turn takes at most 0.
  if (z.how == zenoLoop::none && turn.bounded && turn.high == 0) z.how = zenoLoop::noTime;
  return z;
}

std::string loopText(const net& n, const lasso& run, const std::vector<rational>& dates,
                     const dateSpan& turn) {
  std::string out = "# loop from firing ";
  // loopFrom counts from 0, so it is printed one higher.
  appendInt(out, run.loopFrom + 1);
  out += ": one turn takes from ";
  appendInt(out, turn.low);
  if (turn.bounded) {
    out += " to ";
    appendInt(out, turn.high);
  } else {
    out += " with no upper bound";
  }
  const zenoLoop z = zenoOf(n, run, dates, turn);
  if (z.how == zenoLoop::deadline) {
    out += ", but the run cannot let time pass beyond " + z.by.String() + ": " +
           n.trans[at(z.holder)] + " stays enabled all along the loop and must fire by then";
  }
  out += '\n';
  if (turn.bounded && turn.high == 0) {
    out +=
        "# warning: one turn of the loop takes no time at all: such a run never lets time pass "
        "and is not a real behaviour\n";
  }
  return out;
}

}  // namespace scg
