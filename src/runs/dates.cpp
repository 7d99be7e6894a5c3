#include "runs/dates.hpp"

#include <algorithm>
#include <cassert>
#include <limits>
#include <numeric>
#include <optional>
#include <queue>
#include <utility>

#include "classes/firing.hpp"
#include "net/text.hpp"
#include "runs/datebound.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

// Products of two 64-bit values, exact.
__extension__ typedef __int128 wide;
__extension__ typedef unsigned __int128 uwide;

const Error tooLarge{"dates exceed 64 bits"};
const Error infeasible{"infeasible: no dates let these firings happen in this order"};

using bound = dateBound;
constexpr bound unbounded = noBound;
constexpr bound zero = zeroBound;

// ---- exact fractions over 64 bits, every result checked ----

std::optional<rational> makeRational(wide num, wide den) {
  if (den < 0) {
    num = -num;
    den = -den;
  }
  wide a = num < 0 ? -num : num, b = den;
  while (b != 0) {
    wide r = a % b;
    a = b;
    b = r;
  }
  if (a > 1) {
    num /= a;
    den /= a;
  }
  constexpr wide lo = std::numeric_limits<int64_t>::min();
  constexpr wide hi = std::numeric_limits<int64_t>::max();
  if (num < lo || num > hi || den > hi) return std::nullopt;
  return rational{static_cast<int64_t>(num), static_cast<int64_t>(den)};
}

std::optional<rational> plus(rational x, rational y) {
  return makeRational(static_cast<wide>(x.num) * y.den + static_cast<wide>(y.num) * x.den,
                      static_cast<wide>(x.den) * y.den);
}

std::optional<rational> plusInt(rational x, int64_t v) {
  return makeRational(static_cast<wide>(x.num) + static_cast<wide>(v) * x.den, x.den);
}

std::optional<rational> minusInt(rational x, int64_t v) {
  return makeRational(static_cast<wide>(x.num) - static_cast<wide>(v) * x.den, x.den);
}

// -1, 0 or 1 as x is below, equal to or above y.
int compare(rational x, rational y) {
  wide l = static_cast<wide>(x.num) * y.den, r = static_cast<wide>(y.num) * x.den;
  return l < r ? -1 : l > r ? 1 : 0;
}

// The largest integer not above x.
int64_t floorOf(rational x) {
  int64_t q = x.num / x.den;
  return (x.num % x.den != 0 && x.num < 0) ? q - 1 : q;
}

// One end of the feasible range of a date: its value and whether the date may equal it.
struct end {
  rational value;
  bool strict = false;
  bool finite = false;
};

// Inside the range, with both ends.
bool inside(rational x, const end& lo, const end& hi) {
  int c = compare(x, lo.value);
  if (c < 0 || (c == 0 && lo.strict)) return false;
  if (!hi.finite) return true;
  c = compare(x, hi.value);
  return c < 0 || (c == 0 && !hi.strict);
}

// The date chosen in a non-empty range: its smallest integer, or else the decimal with the
// fewest digits nearest to its middle (the point itself for a range of one point).
std::optional<rational> choose(const end& lo, const end& hi) {
  int64_t c = floorOf(lo.value);
  if (rational{c, 1} == lo.value && !lo.strict) return lo.value;
  if (c == std::numeric_limits<int64_t>::max()) return std::nullopt;
  rational first{c + 1, 1};
  if (inside(first, lo, hi)) return first;
  if (compare(lo.value, hi.value) == 0) return lo.value;
  // A bounded range without an integer is shorter than 1: scaled by 10^p, its middle rounds to
  // a point inside as soon as the range holds one multiple of 10^-p.
  std::optional<rational> mid2 = plus(lo.value, hi.value);
  if (!mid2) return std::nullopt;
  wide scale = 1;
  for (int p = 1; p <= 18; p++) {
    scale *= 10;
    // round(mid * scale) = floor((2 * mid * scale + 1) / 2), mid * 2 = mid2.
    wide n = static_cast<wide>(mid2->num) * scale + mid2->den;
    wide d = static_cast<wide>(mid2->den) * 2;
    wide k = n / d - ((n % d != 0 && n < 0) ? 1 : 0);
    std::optional<rational> x = makeRational(k, scale);
    if (x && inside(*x, lo, hi)) return x;
  }
  std::optional<rational> mid =
      makeRational(static_cast<wide>(mid2->num), static_cast<wide>(mid2->den) * 2);
  if (mid && inside(*mid, lo, hi)) return mid;
  return std::nullopt;
}

// ---- the constraints of a run ----

// Builds the constraints firing by firing; start[t] is the firing that last newly enabled t,
// -1 when t is not enabled.
class constraintBuilder {
 public:
  explicit constraintBuilder(const net& n) : n_(n), index_(n), start_(at(n.ntrans()), -1) {}

  Result<std::vector<dateConstraint>> build(const std::vector<set::Set>& items) {
    marking m = n_.initialMarking;
    set::Set enabled, next;
    index_.enabled(n_, m, enabled);
    for (int64_t t : enabled) start_[at(t)] = 0;
    std::vector<char> member(at(n_.ntrans()), 0);
    marking rest, after, step;
    const int64_t last = std::ssize(items);
    for (int64_t k = 1; k <= last; k++) {
      const set::Set& item = items[at(k - 1)];
      out_.push_back({k, k - 1, 0, false});
      if (Status err = check(m, enabled, item, k)) return *err;
      rest = m;
      after = m;
      for (int64_t t : item) {
        if (!maddChecked(rest, n_.inpt[at(t)], step)) return tooLarge;
        std::swap(rest, step);
        if (!maddChecked(after, n_.delta[at(t)], step)) {
          return Error{"token count exceeds 64 bits at firing " + itoa(k)};
        }
        std::swap(after, step);
        member[at(t)] = 1;
      }
      index_.enabled(n_, after, next);
      for (int64_t u : enabled) {
        int64_t e = start_[at(u)];
        if (member[at(u)] != 0) {
          between(u, e, k, true);
        } else if (n_.condition(rest, u) && std::binary_search(next.begin(), next.end(), u)) {
          continue;
        } else {
          between(u, e, k, false);
        }
        start_[at(u)] = -1;
      }
      for (int64_t u : next) {
        if (start_[at(u)] < 0) start_[at(u)] = k;
      }
      for (int64_t t : item) member[at(t)] = 0;
      std::swap(m, after);
      std::swap(enabled, next);
    }
    // The last date must not pass the latest firing date of a transition still enabled.
    for (int64_t u : enabled) {
      if (start_[at(u)] < last) between(u, start_[at(u)], last, false);
    }
    return std::move(out_);
  }

 private:
  // Why the k-th item cannot fire in m, if it cannot.
  Status check(const marking& m, const set::Set& enabled, const set::Set& item, int64_t k) {
    std::string where = "firing " + itoa(k) + ": ";
    if (item.empty()) return Error{where + "nothing fires"};
    for (size_t i = 0; i < item.size(); i++) {
      int64_t t = item[i];
      if (t < 0 || t >= n_.ntrans() || (i > 0 && item[i - 1] >= t)) {
        return Error{where + "not a list of transitions in increasing order"};
      }
      if (!std::binary_search(enabled.begin(), enabled.end(), t)) {
        return Error{where + n_.trans[at(t)] + " is not enabled"};
      }
    }
    marking rest = m, step;
    for (int64_t t : item) {
      if (!maddChecked(rest, n_.inpt[at(t)], step)) return tooLarge;
      std::swap(rest, step);
    }
    for (const atom& a : rest) {
      if (a.mult < 0) return Error{where + "the transitions take more tokens than there are"};
    }
    return std::nullopt;
  }

  // The enabling of u from firing e ends at firing k: by firing u (its whole interval) or not.
  void between(int64_t u, int64_t e, int64_t k, bool fired) {
    const TimeInterval& iv = n_.staticInterval[at(u)];
    if (iv.right.kind != BINF) out_.push_back({e, k, iv.right.value, iv.right.kind == BOPEN});
    if (!fired) return;
    // A void interval never lets its transition fire.
    if (iv.left.kind == BINF) {
      out_.push_back({e, k, 0, true});
      return;
    }
    if (iv.left.value > 0 || iv.left.kind == BOPEN) {
      out_.push_back({k, e, negate(iv.left.value), iv.left.kind == BOPEN});
    }
  }

  const net& n_;
  netIndex index_;
  std::vector<int64_t> start_;
  std::vector<dateConstraint> out_;
};

// The closed constraints between the dates of a window of the run, dates entering and leaving
// it: cell (x, y) of two slots bounds d(y) − d(x).
class window {
 public:
  explicit window(int64_t dates) : slotOf_(at(dates), -1) {}

  int64_t slot(int64_t date) const { return slotOf_[at(date)]; }
  const std::vector<int64_t>& slots() const { return active_; }
  int64_t dateAt(int64_t s) const { return dateOf_[at(s)]; }
  bound cell(int64_t x, int64_t y) const { return m_[at(x * cap_ + y)]; }

  int64_t enter(int64_t date) {
    if (slotOf_[at(date)] >= 0) return slotOf_[at(date)];
    if (free_.empty()) grow();
    int64_t s = free_.back();
    free_.pop_back();
    slotOf_[at(date)] = s;
    dateOf_[at(s)] = date;
    active_.push_back(s);
    for (int64_t x = 0; x < cap_; x++) {
      m_[at(s * cap_ + x)] = unbounded;
      m_[at(x * cap_ + s)] = unbounded;
    }
    m_[at(s * cap_ + s)] = zero;
    return s;
  }

  // Closed, the window keeps the bounds through a date when the date leaves it.
  void leave(int64_t date) {
    int64_t s = slotOf_[at(date)];
    if (s < 0) return;
    slotOf_[at(date)] = -1;
    active_.erase(std::find(active_.begin(), active_.end(), s));
    free_.push_back(s);
  }

  // Adds the edges (each d(to) − d(from) ≤ w) that all touch slot k and closes again; false
  // when they close a cycle below zero. tooBig is set when a sum does not fit.
  bool addThrough(int64_t k, const std::vector<std::pair<int64_t, bound>>& in,
                  const std::vector<std::pair<int64_t, bound>>& out, bool& tooBig) {
    // to[x]: the best bound from x to k; from[y]: from k to y.
    to_.assign(at(cap_), unbounded);
    from_.assign(at(cap_), unbounded);
    bound sum;
    for (int64_t x : active_) {
      to_[at(x)] = cell(x, k);
      from_[at(x)] = cell(k, x);
    }
    for (auto [e, w] : in) {
      for (int64_t x : active_) {
        if (!addBounds(cell(x, e), w, sum)) tooBig = true;
        if (tighter(sum, to_[at(x)])) to_[at(x)] = sum;
      }
    }
    for (auto [e, w] : out) {
      for (int64_t y : active_) {
        if (!addBounds(w, cell(e, y), sum)) tooBig = true;
        if (tighter(sum, from_[at(y)])) from_[at(y)] = sum;
      }
    }
    if (tooBig) return true;
    if (negative(to_[at(k)]) || negative(from_[at(k)])) return false;
    for (auto [e, w] : out) {
      if (!addBounds(w, to_[at(e)], sum)) tooBig = true;
      if (negative(sum)) return false;
    }
    for (int64_t x : active_) {
      for (int64_t y : active_) {
        if (!addBounds(to_[at(x)], from_[at(y)], sum)) tooBig = true;
        bound& c = m_[at(x * cap_ + y)];
        if (tighter(sum, c)) c = sum;
      }
    }
    m_[at(k * cap_ + k)] = zero;
    return true;
  }

 private:
  void grow() {
    int64_t old = cap_;
    cap_ = std::max<int64_t>(8, cap_ * 2);
    std::vector<bound> m(at(cap_ * cap_), unbounded);
    for (int64_t x = 0; x < old; x++) {
      for (int64_t y = 0; y < old; y++) m[at(x * cap_ + y)] = m_[at(x * old + y)];
    }
    m_ = std::move(m);
    dateOf_.resize(at(cap_), -1);
    for (int64_t s = cap_ - 1; s >= old; s--) free_.push_back(s);
  }

  std::vector<int64_t> slotOf_;
  std::vector<int64_t> dateOf_;
  std::vector<int64_t> free_;
  std::vector<int64_t> active_;
  std::vector<bound> m_;
  int64_t cap_ = 0;
  std::vector<bound> to_, from_;
};

// What the constraints of firings k and later say of date k against an earlier date: d(k) −
// d(date) ≤ up and d(date) − d(k) ≤ down.
struct link {
  int64_t date;
  bound up;
  bound down;
};

bound boundOf(const dateConstraint& c) { return bound{c.bound, c.strict, true}; }

}  // namespace

std::string rational::String() const {
  std::string s;
  int64_t d = den;
  int twos = 0, fives = 0;
  while (d % 2 == 0) {
    d /= 2;
    twos++;
  }
  while (d % 5 == 0) {
    d /= 5;
    fives++;
  }
  if (d != 1) {
    appendInt(s, num);
    s += '/';
    appendInt(s, den);
    return s;
  }
  // num/den = num * 2^(p - twos) * 5^(p - fives) / 10^p.
  int p = std::max(twos, fives);
  wide scaled = num;
  for (int i = twos; i < p; i++) scaled *= 2;
  for (int i = fives; i < p; i++) scaled *= 5;
  bool minus = scaled < 0;
  uwide u = minus ? static_cast<uwide>(-scaled) : static_cast<uwide>(scaled);
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(u % 10));
    u /= 10;
  } while (u != 0);
  while (std::ssize(digits) <= p) digits += '0';
  std::reverse(digits.begin(), digits.end());
  if (minus) s += '-';
  s.append(digits, 0, digits.size() - at(p));
  if (p > 0) {
    s += '.';
    s.append(digits, digits.size() - at(p), std::string::npos);
  }
  return s;
}

Result<std::vector<dateConstraint>> firingConstraints(const net& n,
                                                      const std::vector<set::Set>& items) {
  return constraintBuilder(n).build(items);
}

Result<std::vector<rational>> firingDates(const net& n, const std::vector<set::Set>& items) {
  Result<std::vector<dateConstraint>> built = firingConstraints(n, items);
  if (!built.ok()) return built.error();
  const std::vector<dateConstraint>& cs = built.value();
  const int64_t last = std::ssize(items);
  // The constraints by their later date, each as its two edges on that date.
  std::vector<int64_t> first(at(last) + 2, 0);
  for (const dateConstraint& c : cs) first[at(std::max(c.from, c.to)) + 1]++;
  std::partial_sum(first.begin(), first.end(), first.begin());
  std::vector<dateConstraint> byLater(cs.size());
  {
    std::vector<int64_t> next(first.begin(), first.end() - 1);
    for (const dateConstraint& c : cs) byLater[at(next[at(std::max(c.from, c.to))]++)] = c;
  }

  // Backwards: the window holds the closed constraints of firings k and later between date k
  // and the earlier dates they name; the bounds on date k are kept for the forward pass.
  window win(last + 1);
  // The links of date k are links[linksOf[k].first .. linksOf[k].second].
  std::vector<std::pair<int64_t, int64_t>> linksOf(at(last) + 1);
  std::vector<link> links;
  std::vector<std::pair<int64_t, bound>> in, out;
  for (int64_t k = last; k >= 1; k--) {
    if (k < last) win.leave(k + 1);
    int64_t sk = win.enter(k);
    in.clear();
    out.clear();
    for (int64_t i = first[at(k)]; i < first[at(k) + 1]; i++) {
      const dateConstraint& c = byLater[at(i)];
      if (c.to == k) {
        in.push_back({win.enter(c.from), boundOf(c)});
      } else {
        out.push_back({win.enter(c.to), boundOf(c)});
      }
    }
    bool tooBig = false;
    bool feasible = win.addThrough(sk, in, out, tooBig);
    if (tooBig) return tooLarge;
    if (!feasible) return infeasible;
    linksOf[at(k)].first = std::ssize(links);
    for (int64_t x : win.slots()) {
      if (x == sk) continue;
      links.push_back({win.dateAt(x), win.cell(x, sk), win.cell(sk, x)});
    }
    linksOf[at(k)].second = std::ssize(links);
  }
  // Forwards, each date within what the dates before it and the firings after it allow.
  std::vector<rational> dates(at(last) + 1);
  for (int64_t k = 1; k <= last; k++) {
    end lo{rational{}, false, false}, hi;
    for (int64_t i = linksOf[at(k)].first; i < linksOf[at(k)].second; i++) {
      const link& l = links[at(i)];
      const rational& d = dates[at(l.date)];
      if (l.down.finite) {
        std::optional<rational> v = minusInt(d, l.down.value);
        if (!v) return tooLarge;
        int c = lo.finite ? compare(*v, lo.value) : 1;
        if (c > 0 || (c == 0 && l.down.strict)) lo = end{*v, l.down.strict, true};
      }
      if (l.up.finite) {
        std::optional<rational> v = plusInt(d, l.up.value);
        if (!v) return tooLarge;
        int c = hi.finite ? compare(*v, hi.value) : -1;
        if (c < 0 || (c == 0 && l.up.strict)) hi = end{*v, l.up.strict, true};
      }
    }
    // Time never goes back, so date k − 1 always bounds date k from below.
    assert(lo.finite);
    std::optional<rational> x = choose(lo, hi);
    if (!x) return tooLarge;
    dates[at(k)] = *x;
  }
  dates.erase(dates.begin());
  return dates;
}

Error exactHint(Error err, const net& n, bool exact) {
  if (exact || err.text != infeasible.text || !n.hasStrictEnds()) return err;
  err.text += "; with strict interval ends, -exact gives a graph whose paths all date";
  return err;
}

Result<dateSpan> spanOf(const std::vector<dateConstraint>& cs, const std::vector<rational>& dates,
                        int64_t from, int64_t to) {
  const int64_t size = std::ssize(dates) + 1;
  auto date = [&](int64_t k) { return k == 0 ? rational{} : dates[at(k - 1)]; };
  std::vector<std::vector<std::pair<int64_t, bound>>> edges(at(size));
  for (const dateConstraint& c : cs) edges[at(c.from)].push_back({c.to, boundOf(c)});
  // Shortest bounds from s with the dates as potentials: every edge then weighs at least 0, and
  // a strict one more than 0, so the search settles each date once.
  struct label {
    rational value;  // reduced: the bound + date(s) − date(v)
    bool strict = false;
    bool finite = false;
  };
  auto better = [](const label& a, const label& b) {
    if (!b.finite) return a.finite;
    if (!a.finite) return false;
    int c = compare(a.value, b.value);
    return c < 0 || (c == 0 && a.strict && !b.strict);
  };
  auto shortest = [&](int64_t s, int64_t t, bound& out) -> Status {
    std::vector<label> dist(at(size));
    std::vector<char> done(at(size), 0);
    auto worse = [&](int64_t a, int64_t b) { return better(dist[at(b)], dist[at(a)]); };
    std::priority_queue<int64_t, std::vector<int64_t>, decltype(worse)> queue(worse);
    dist[at(s)] = label{rational{}, false, true};
    queue.push(s);
    while (!queue.empty()) {
      int64_t v = queue.top();
      queue.pop();
      if (done[at(v)] != 0) continue;
      done[at(v)] = 1;
      if (v == t) break;
      for (auto [u, w] : edges[at(v)]) {
        std::optional<rational> r = plusInt(date(v), w.value);
        if (r) r = plus(*r, rational{-date(u).num, date(u).den});
        if (r) r = plus(dist[at(v)].value, *r);
        if (!r) return tooLarge;
        label cand{*r, dist[at(v)].strict || w.strict, true};
        if (better(cand, dist[at(u)])) {
          dist[at(u)] = cand;
          queue.push(u);
        }
      }
    }
    if (!dist[at(t)].finite) {
      out = unbounded;
      return std::nullopt;
    }
    // Back from reduced: bound = reduced − date(s) + date(t), an integer.
    std::optional<rational> b = plus(dist[at(t)].value, date(t));
    if (b) b = plus(*b, rational{-date(s).num, date(s).den});
    if (!b || b->den != 1) return tooLarge;
    out = bound{b->num, dist[at(t)].strict, true};
    return std::nullopt;
  };
  bound up, down;
  if (Status err = shortest(from, to, up)) return *err;
  if (Status err = shortest(to, from, down)) return *err;
  // Time never goes back, so from ≤ to bounds the difference below by 0 at least.
  dateSpan span{0, true, up.finite, up.value, !up.strict};
  if (down.finite) {
    span.low = negate(down.value);
    span.lowReached = !down.strict;
  }
  return span;
}

}  // namespace scg
