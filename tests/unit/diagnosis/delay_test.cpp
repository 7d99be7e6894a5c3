#include "diagnosis/delay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diagnosis/diagnoser.hpp"
#include "net/fixture.hpp"
#include "twin/twonet.hpp"

namespace scg {
namespace {

// A diagnoser of text for the fault f, explored.
std::unique_ptr<Diagnoser> explored(const std::string& text) {
  std::istringstream in(text);
  std::unique_ptr<Diagnoser> d = NewDiagnoser(in, "f");
  EXPECT_FALSE(d->Explore());
  return d;
}

std::string delayOf(const std::string& text) {
  std::unique_ptr<Diagnoser> d = explored(text);
  std::ostringstream out;
  EXPECT_FALSE(d->FprintDelay(out));
  return out.str();
}

// Hand-worked delays, one per kind of answer.
TEST(DetectionDelay, HandWorkedNets) {
  struct Case {
    std::string what, net, text;
  };
  const std::string loop =
      "# detection delay: unbounded (a loop after a fault: the fault is not "
      "diagnosable)\n";
  const std::string noFault = "# detection delay: no fault can occur\n";
  const std::vector<Case> cases = {
      // The sensor as shipped: fail fires at some date d in [0,1]; copy 1's early must then fire
      // by d + 2, and it has no partner in copy 2 (whose alarm, late, comes 5 to 6 units after
      // its run, itself by 1): at d + 2 the twin machine stops. Copy 2's run fires by 1 and late
      // is not due before 5, so nothing ends the run earlier: the fault stays hidden for 2 units
      // exactly, whatever d.
      {"the sensor as shipped",
       "pl ok (1)\ntr fail : f [0,1] ok -> broken\ntr run [0,1] ok -> fine\n"
       "tr early : alarm [1,2] broken -> done\ntr late : alarm [5,6] fine -> done\n"
       "tr tick : tick [1,1] done -> done\n",
       "# detection delay: at most 2\n"},
      // After the fault, u of copy 1 (observed, with no partner) must fire before 3 units: the
      // run stops short of 3 and gets as close to it as it likes.
      {"a strict deadline", "pl p0 (1)\ntr f : f [0,1] p0 -> p1\ntr u : a ]0,3[ p1 -> p2\n",
       "# detection delay: less than 3\n"},
      {"a closed deadline", "pl p0 (1)\ntr f : f [0,1] p0 -> p1\ntr u : a [1,3] p1 -> p2\n",
       "# detection delay: at most 3\n"},
      // Unobserved steps after the fault add up: 2 to 3, then 1 to 4 before the unmatched a.
      {"a deadline after hidden steps",
       "pl p0 (1)\ntr f : f [0,1] p0 -> p1\ntr h [2,3] p1 -> p2\ntr u : a [1,4] p2 -> p3\n",
       "# detection delay: at most 7\n"},
      // No run fires a fault: no label, a fault never enabled, one always disabled first.
      {"no fault transition", "pl p0 (1)\ntr u : a [1,3] p0 -> p1\n", noFault},
      {"a fault never enabled", "pl p0 (1)\ntr f : f [0,1] q -> p1\ntr u : a [1,3] p0 -> p1\n",
       noFault},
      {"a fault always disabled by a deadline",
       "pl p0 (1)\ntr f : f [2,3] p0 -> p1\ntr u [0,1] p0 -> p2\n", noFault},
      {"a loop after the fault", "pl p0 (1)\ntr f : f [0,1] p0 -> p1\ntr u [1,1] p1 -> p1\n", loop},
      {"a class with nothing to fire after the fault", "pl p0 (1)\ntr f : f [0,1] p0 -> p1\n",
       "# detection delay: unbounded (after a fault the twin machine reaches a class where it "
       "can wait forever without firing)\n# warning: the net is called diagnosable because "
       "every run after a fault stops, but both copies can stop and wait forever showing "
       "nothing, so no observer can ever tell them apart\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(delayOf(c.net), c.text);
  }
}

// A brute-force search over integer dates: every state of the twin machine with integer clocks
// (a clock past every constant of its transition kept at one more than them), time passing one
// unit at a time or a firing happening; the delay is the most time counted from the first fault
// in any state reached. With closed interval ends the supremum is reached at integer dates.
// Returns -1 when the count passes cap (the machine can wait too long to tell), -2 when no state
// after a fault is reached.
int64_t bruteDelay(const twonet& tn, int64_t cap) {
  const net& n = *tn.net;
  const size_t T = n.trans.size();
  struct st {
    std::vector<int64_t> tokens, clock;  // clock -1: not enabled
    int64_t since = -1;                  // time since the first fault, -1 before it
    bool operator<(const st& o) const {
      return std::tie(tokens, clock, since) < std::tie(o.tokens, o.clock, o.since);
    }
  };
  auto enabledIn = [&](const std::vector<int64_t>& tokens, size_t t) {
    for (const atom& a : n.cond[t]) {
      if (tokens[static_cast<size_t>(a.value)] < a.mult) return false;
    }
    for (const atom& a : n.inhibcond[t]) {
      if (tokens[static_cast<size_t>(a.value)] >= a.mult) return false;
    }
    return true;
  };
  auto lim = [&](size_t t) {
    const TimeInterval& iv = n.staticInterval[t];
    return std::max(iv.left.value, iv.right.value) + 1;
  };
  st s0;
  s0.tokens.assign(n.places.size(), 0);
  for (const atom& a : n.initialMarking) s0.tokens[static_cast<size_t>(a.value)] = a.mult;
  s0.clock.assign(T, -1);
  for (size_t t = 0; t < T; t++) {
    if (enabledIn(s0.tokens, t)) s0.clock[t] = 0;
  }
  std::set<st> seen{s0};
  std::vector<st> todo{s0};
  int64_t best = -2;
  while (!todo.empty()) {
    st s = todo.back();
    todo.pop_back();
    if (s.since >= 0) best = std::max(best, s.since);
    if (s.since > cap) return -1;
    std::vector<st> next;
    // One unit of time, unless a deadline forbids it.
    bool canWait = true;
    for (size_t t = 0; t < T; t++) {
      const Bound& r = n.staticInterval[t].right;
      if (s.clock[t] >= 0 && r.kind != BINF && s.clock[t] + 1 > r.value) canWait = false;
    }
    if (canWait) {
      st w = s;
      for (size_t t = 0; t < T; t++) {
        if (w.clock[t] >= 0) w.clock[t] = std::min(w.clock[t] + 1, lim(t));
      }
      if (w.since >= 0) w.since++;
      next.push_back(w);
    }
    // The firings of the twin machine.
    std::vector<std::vector<size_t>> items;
    for (size_t t = 0; t < T; t++) {
      if (s.clock[t] < 0) continue;
      if (tn.roles[t] == twonet::alone) items.push_back({t});
      if (tn.roles[t] == twonet::paired) {
        for (int64_t t2 : tn.partners(static_cast<int64_t>(t))) {
          if (s.clock[static_cast<size_t>(t2)] >= 0) items.push_back({t, static_cast<size_t>(t2)});
        }
      }
    }
    for (const std::vector<size_t>& item : items) {
      bool ok = true;
      for (size_t t : item) {
        const TimeInterval& iv = n.staticInterval[t];
        if (s.clock[t] < iv.left.value) ok = false;
        if (iv.right.kind != BINF && s.clock[t] > iv.right.value) ok = false;
      }
      if (!ok) continue;
      std::vector<int64_t> rest = s.tokens, after = s.tokens;
      bool fault = false;
      for (size_t t : item) {
        for (const atom& a : n.inpt[t]) rest[static_cast<size_t>(a.value)] += a.mult;
        for (const atom& a : n.delta[t]) after[static_cast<size_t>(a.value)] += a.mult;
        fault = fault || (static_cast<int64_t>(t) < tn.t1 && n.label[t] == tn.fault);
      }
      if (std::any_of(rest.begin(), rest.end(), [](int64_t k) { return k < 0; })) continue;
      st f = s;
      f.tokens = after;
      for (size_t u = 0; u < T; u++) {
        bool now = enabledIn(after, u);
        bool fired = std::find(item.begin(), item.end(), u) != item.end();
        bool kept = s.clock[u] >= 0 && !fired && enabledIn(rest, u) && now;
        f.clock[u] = !now ? -1 : kept ? s.clock[u] : 0;
      }
      if (fault && f.since < 0) f.since = 0;
      next.push_back(f);
    }
    for (st& x : next) {
      if (seen.insert(x).second) todo.push_back(std::move(x));
    }
  }
  return best;
}

// On random nets with closed intervals ([a,b] and [a,w[), the delay of every diagnosable fault
// is the brute force's, reached ("at most"); when the brute force finds no bound, the twin
// machine can wait forever after a fault, and when it reaches no fault, none can occur. Most
// random nets fire no fault: both kinds are counted apart, so that enough real delays are met.
TEST(DetectionDelay, AsABruteForceOverIntegerDates) {
  std::mt19937 gen{5};
  int compared = 0, noFault = 0;
  for (int iter = 0; iter < 2000; iter++) {
    std::string text = fixture::randomNet(gen, {"", "a", "f", "f"});
    for (size_t i = 0; i < text.size(); i++) {
      if (text[i] == ']' && i + 1 < text.size() && std::isdigit(text[i + 1]) != 0) text[i] = '[';
      if (text[i] == '[' && i > 0 && std::isdigit(text[i - 1]) != 0) text[i] = ']';
    }
    SCOPED_TRACE(text);
    std::unique_ptr<Diagnoser> made = explored(text);
    auto& d = dynamic_cast<diagnoser&>(*made);
    if (!d.isdiag) continue;
    Result<detectionDelay> delay = DetectionDelay(*d.twin());
    ASSERT_TRUE(delay.ok());
    int64_t brute = bruteDelay(*d.twin(), 60);
    if (brute == -2) {
      EXPECT_EQ(delay.value().how, detectionDelay::noFault);
      noFault++;
      continue;
    }
    if (brute < 0) {
      EXPECT_EQ(delay.value().how, detectionDelay::waitsForever);
      continue;
    }
    EXPECT_EQ(delay.value().how, detectionDelay::atMost);
    EXPECT_EQ(delay.value().value, brute);
    compared++;
  }
  EXPECT_GT(compared, 50);
  EXPECT_GT(noFault, 50);
}

// Every interval end of text multiplied by k.
std::string scaled(const std::string& text, int64_t k) {
  static const std::regex end("([\\[\\],])([0-9]+)");
  std::string out;
  auto from = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), end), last; it != last; ++it) {
    out.append(from, (*it)[0].first);
    out += (*it)[1].str() + std::to_string(std::stoll((*it)[2].str()) * k);
    from = (*it)[0].second;
  }
  out.append(from, text.cend());
  return out;
}

// Time has no unit: with every constant multiplied by k the delay is k times as long, of the
// same kind. With k = 2^58 the dates pass 2^60, where the search adds its bounds checked for
// overflow and files them in their long form; unscaled they are small. Nets whose scaled sums
// do not fit 64 bits are left out.
TEST(DetectionDelay, ScalesWithTheConstants) {
  std::mt19937 gen{7};
  const int64_t k = int64_t{1} << 58;
  int compared = 0, bounded = 0;
  for (int iter = 0; iter < 700; iter++) {
    const std::string text = iter % 2 == 0 ? fixture::randomNet(gen, {"", "a", "f", "f"})
                                           : fixture::strictNet(gen, {"", "a", "f", "f"});
    SCOPED_TRACE(text);
    std::unique_ptr<Diagnoser> made = explored(text);
    auto& d = dynamic_cast<diagnoser&>(*made);
    if (!d.isdiag) continue;
    Result<detectionDelay> small = DetectionDelay(*d.twin());
    ASSERT_TRUE(small.ok());
    std::unique_ptr<Diagnoser> madeLarge = explored(scaled(text, k));
    auto& large = dynamic_cast<diagnoser&>(*madeLarge);
    ASSERT_TRUE(large.isdiag);
    Result<detectionDelay> big = DetectionDelay(*large.twin());
    if (!big.ok()) {
      EXPECT_EQ(big.error().text, "detection delay: bounds exceed 64 bits");
      continue;
    }
    EXPECT_EQ(big.value().how, small.value().how);
    EXPECT_EQ(big.value().value, small.value().value * k);
    compared++;
    if (small.value().value > 0) bounded++;
  }
  EXPECT_GT(compared, 50);
  EXPECT_GT(bounded, 15);
}

}  // namespace
}  // namespace scg
