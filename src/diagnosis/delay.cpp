#include "diagnosis/delay.hpp"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

#include "classes/dbm.hpp"
#include "classes/firing.hpp"
#include "classes/tables.hpp"
#include "net/text.hpp"
#include "runs/datebound.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

const Error tooLarge{"detection delay: bounds exceed 64 bits"};

// A class of the twin machine with the date of the first fault: variable 0 is the date the class
// was entered, 1..n the firing dates of the enabled transitions of its marking, and once a fault
// has fired, n+1 its date. Cell (i, j) of the closed domain bounds x_i − x_j. The marking is
// given by its number in the search's table of markings.
struct zone {
  int64_t m = 0;
  bool faulted = false;
  int64_t dim = 1;
  std::vector<dateBound> d;
  dateBound& cell(int64_t i, int64_t j) { return d[at(i * dim + j)]; }
  dateBound cell(int64_t i, int64_t j) const { return d[at(i * dim + j)]; }
};

// Floyd–Warshall; false when the domain is empty, with tooBig set when a sum does not fit.
bool close(zone& z, bool& tooBig) {
  dateBound sum;
  for (int64_t k = 0; k < z.dim; k++) {
    for (int64_t i = 0; i < z.dim; i++) {
      if (!z.cell(i, k).finite) continue;
      for (int64_t j = 0; j < z.dim; j++) {
        if (!addBounds(z.cell(i, k), z.cell(k, j), sum)) tooBig = true;
        if (tighter(sum, z.cell(i, j))) z.cell(i, j) = sum;
      }
    }
  }
  for (int64_t i = 0; i < z.dim; i++) {
    if (negative(z.cell(i, i))) return false;
  }
  return true;
}

// The bound x_i - x_j <= (x_i - x_via) + (x_via - x_j).
dateBound cellSum(const zone& z, int64_t i, int64_t via, int64_t j, bool& tooBig) {
  dateBound sum;
  if (!addBounds(z.cell(i, via), z.cell(via, j), sum)) tooBig = true;
  return sum;
}

dateBound upperOf(const net& n, int64_t t) {
  const Bound& r = n.staticInterval[at(t)].right;
  if (r.kind == BINF) return noBound;
  return {r.value, r.kind == BOPEN, true};
}

// The bound on 0 − x: minus the left end, strict when open; none for a void interval.
dateBound lowerOf(const net& n, int64_t t) {
  const Bound& l = n.staticInterval[at(t)].left;
  if (l.kind == BINF) return noBound;
  return {negate(l.value), l.kind == BOPEN, true};
}

// Sets the bounds of the newly enabled transitions (enabled, in order) at the positions marked
// -1 in from.
void startNew(const net& n, const set::Set& enabled, zone& z, const std::vector<int64_t>& from) {
  for (int64_t k = 1; k <= std::ssize(enabled); k++) {
    if (from[at(k)] >= 0) continue;
    int64_t t = enabled[at(k - 1)];
    z.cell(k, 0) = upperOf(n, t);
    z.cell(0, k) = lowerOf(n, t);
  }
}

// The most bytes a bound packs into.
constexpr size_t maxPackedBound = 9;

// One byte per bound when its value is small: 0 for none, else 1 + (zigzag(value) << 1 |
// strict) up to 252; a larger value follows 0xFE (strict) or 0xFF in 8 bytes, low byte first.
char* packBound(char* p, dateBound b) {
  if (!b.finite) {
    *p++ = 0;
    return p;
  }
  const uint64_t u = (static_cast<uint64_t>(b.value) << 1) ^ static_cast<uint64_t>(b.value >> 63);
  if (u < 126) {
    *p++ = static_cast<char>(1 + (u << 1 | (b.strict ? 1 : 0)));
    return p;
  }
  *p++ = static_cast<char>(b.strict ? 0xFE : 0xFF);
  for (int k = 0; k < 8; k++) *p++ = static_cast<char>(static_cast<uint64_t>(b.value) >> (8 * k));
  return p;
}

// Values below this bound in magnitude add up without overflow however a firing combines them.
constexpr int64_t smallValue = int64_t{1} << 60;

class search {
 public:
  explicit search(const twonet& tn) : tn_(tn), n_(*tn.net) {}

  Result<detectionDelay> run() {
    zone z0;
    z0.m = markingNumber(n_.initialMarking);
    z0.dim = std::ssize(enabled_[at(z0.m)]) + 1;
    z0.d.assign(at(z0.dim * z0.dim), noBound);
    for (int64_t k = 0; k < z0.dim; k++) z0.cell(k, k) = zeroBound;
    startNew(n_, enabled_[at(z0.m)], z0, std::vector<int64_t>(at(z0.dim), -1));
    bool tooBig = false;
    if (!close(z0, tooBig) && !tooBig) return detectionDelay{detectionDelay::noFault, 0};
    if (tooBig) return tooLarge;
    batch_.clear();
    addToBatch(z0);
    seen_.addStates(batch_);
    std::vector<zone> stack;  // stack[0, top) waits; the zones above keep their storage
    size_t top = 0;
    auto push = [&](zone& z) {
      if (top == stack.size()) stack.emplace_back();
      std::swap(stack[top++], z);
    };
    push(z0);
    zone z;
    std::vector<zone> next;
    while (top > 0) {
      std::swap(z, stack[--top]);
      if (z.faulted && stay(z)) return detectionDelay{detectionDelay::waitsForever, 0};
      prepare(z);
      // The successors are filed together, in the order of their firings.
      size_t count = 0;
      batch_.clear();
      Status err = forItems(z, [&](int64_t t, int64_t t2) -> Status {
        if (count == next.size()) next.emplace_back();
        zone& s = next[count];
        if (Status e = fire(z, t, t2, s, tooBig)) return e;
        if (tooBig) return tooLarge;
        if (s.dim == 0) return std::nullopt;
        addToBatch(s);
        count++;
        return std::nullopt;
      });
      if (err) return *err;
      seen_.addStates(batch_);
      for (size_t k = 0; k < count; k++) {
        if (!batch_.known(k)) push(next[k]);
      }
    }
    if (!any_) return detectionDelay{detectionDelay::noFault, 0};
    return detectionDelay{best_.strict ? detectionDelay::lessThan : detectionDelay::atMost,
                          best_.value};
  }

 private:
  // The number of marking m, its enabled transitions computed when it is new.
  int64_t markingNumber(const marking& m) {
    key_.clear();
    packMarkingKey(key_, m);
    auto [id, fresh] = markings_.intern(key_);
    if (fresh) {
      marks_.push_back(m);
      enabled_.emplace_back();
      tn_.index->enabled(n_, m, enabled_.back());
    }
    return id;
  }

  // Files z under two keys: its domain over the entry date and the enabled transitions, shared
  // by the classes of every fault date; and its marking with the bounds of the fault's date.
  void addToBatch(const zone& z) {
    const int64_t n = std::ssize(enabled_[at(z.m)]) + 1;
    key_.resize(at(n * n) * maxPackedBound);
    char* p = key_.data();
    for (int64_t i = 0; i < n; i++) {
      for (int64_t j = 0; j < n; j++) {
        if (i != j) p = packBound(p, z.cell(i, j));
      }
    }
    key_.resize(static_cast<size_t>(p - key_.data()));
    fkey_.clear();
    appendInt(fkey_, z.m);
    fkey_ += z.faulted ? 'f' : '|';
    if (z.faulted) {
      const size_t start = fkey_.size();
      fkey_.resize(start + 2 * at(n) * maxPackedBound);
      p = fkey_.data() + start;
      for (int64_t i = 0; i < n; i++) {
        p = packBound(p, z.cell(i, n));
        p = packBound(p, z.cell(n, i));
      }
      fkey_.resize(static_cast<size_t>(p - fkey_.data()));
    }
    seen_.addKeysToBatch(batch_, fkey_, key_);
  }

  // Calls f(t, t2) for each firing of the twin machine from z, in order: faults and unlabelled
  // transitions alone (t2 = -1), labelled copy 1 transitions with each enabled copy 2 partner.
  // Stops at the first error f returns.
  template <class F>
  Status forItems(const zone& z, F f) const {
    const set::Set& enabled = enabled_[at(z.m)];
    for (int64_t t : enabled) {
      if (n_.staticInterval[at(t)].left.kind == BINF) continue;
      switch (tn_.roles[at(t)]) {
        case twonet::alone:
          if (Status err = f(t, -1)) return err;
          break;
        case twonet::paired:
          for (int64_t t2 : tn_.partners(t)) {
            if (std::binary_search(enabled.begin(), enabled.end(), t2) &&
                n_.staticInterval[at(t2)].left.kind != BINF) {
              if (Status err = f(t, t2)) return err;
            }
          }
          break;
        case twonet::partnerOnly:
          break;
      }
    }
    return std::nullopt;
  }

  // Records how long after the first fault z can still be waited in; true when forever.
  bool stay(const zone& z) {
    const int64_t f = z.dim - 1;
    dateBound least = noBound;
    for (int64_t k = 1; k < f; k++) {
      if (tighter(z.cell(k, f), least)) least = z.cell(k, f);
    }
    if (!least.finite) return true;
    if (!any_ || least.value > best_.value || (least.value == best_.value && best_.strict)) {
      best_ = least;
    }
    any_ = true;
    return false;
  }

  // Readies the firings from z: the tightest bound on x_i − x_y over the enabled i, for each y,
  // and whether every bound of z is small.
  void prepare(const zone& z) {
    const int64_t n = std::ssize(enabled_[at(z.m)]);
    least_.assign(at(z.dim), noBound);
    for (int64_t i = 1; i <= n; i++) {
      for (int64_t y = 0; y < z.dim; y++) {
        if (tighter(z.cell(i, y), least_[at(y)])) least_[at(y)] = z.cell(i, y);
      }
    }
    small_ = std::all_of(z.d.begin(), z.d.end(), [](dateBound b) {
      return !b.finite || (b.value > -smallValue && b.value < smallValue);
    });
  }

  // The domain of z once the enabled transitions at positions pos_ fire first: each x_p − x_i
  // <= 0 added, in turn, and closed again through p. Its bound on x_x − x_y is min(z(x, y),
  // via_[x] + least_[y]): through p a path reaches the least bound of any enabled transition,
  // and adding the second member changes neither least_ nor more than the column via_. False
  // when the domain is empty.
  bool fireFirst(const zone& z) {
    via_.resize(at(z.dim));
    for (size_t k = 0; k < pos_.size(); k++) {
      const int64_t p = pos_[k];
      if (negative(least_[at(p)])) return false;
      for (int64_t x = 0; x < z.dim; x++) {
        if (x == p) {
          via_[at(x)] = zeroBound;
        } else if (k == 0 || tighter(z.cell(x, p), via_[at(x)])) {
          via_[at(x)] = z.cell(x, p);
        }
      }
      dateBound sum;
      for (int64_t x = 0; x < z.dim; x++) {
        addBounds(via_[at(x)], least_[at(x)], sum);
        if (negative(sum)) return false;
      }
    }
    return true;
  }

  // The same as fireFirst, step by step over a copy of z into w_, with every sum checked for
  // overflow (tooBig set when one does not fit).
  bool fireFirstChecked(const zone& z, bool& tooBig) {
    const int64_t n = std::ssize(enabled_[at(z.m)]);
    w_.dim = z.dim;
    w_.d = z.d;
    row_.resize(at(w_.dim));
    dateBound sum;
    for (int64_t p : pos_) {
      for (int64_t y = 0; y < w_.dim; y++) {
        row_[at(y)] = w_.cell(p, y);
        for (int64_t i = 1; i <= n; i++) {
          if (tighter(w_.cell(i, y), row_[at(y)])) row_[at(y)] = w_.cell(i, y);
        }
      }
      if (negative(row_[at(p)])) return false;
      for (int64_t x = 0; x < w_.dim; x++) {
        for (int64_t y = 0; y < w_.dim; y++) {
          if (!addBounds(x == p ? zeroBound : w_.cell(x, p), row_[at(y)], sum)) tooBig = true;
          if (tighter(sum, w_.cell(x, y))) w_.cell(x, y) = sum;
        }
      }
      for (int64_t x = 0; x < w_.dim; x++) {
        if (negative(w_.cell(x, x))) return false;
      }
    }
    return true;
  }

  // The class after t, with t2 when t2 >= 0, fires first from z into next (dim 0 when it
  // cannot).
  Status fire(const zone& z, int64_t t, int64_t t2, zone& next, bool& tooBig) {
    const set::Set& enabled = enabled_[at(z.m)];
    item_.assign(1, t);
    if (t2 >= 0) item_.push_back(t2);
    pos_.clear();
    for (int64_t u : item_) {
      auto it = std::lower_bound(enabled.begin(), enabled.end(), u);
      pos_.push_back(it - enabled.begin() + 1);
    }
    // Small bounds cannot overflow: the domain is then read off z without a copy.
    if (!(small_ ? fireFirst(z) : fireFirstChecked(z, tooBig))) {
      next.dim = 0;
      return std::nullopt;
    }
    rest_ = marks_[at(z.m)];
    after_ = rest_;
    bool fault = false;
    for (int64_t u : item_) {
      if (!maddChecked(rest_, n_.inpt[at(u)], step_)) return tooLarge;
      std::swap(rest_, step_);
      if (!maddChecked(after_, n_.delta[at(u)], step_)) return tooLarge;
      std::swap(after_, step_);
      fault = fault || (u < tn_.t1 && n_.label[at(u)] == tn_.fault);
    }
    for (const atom& a : rest_) {
      if (a.mult < 0) {
        next.dim = 0;
        return std::nullopt;
      }
    }
    next.m = markingNumber(after_);
    const set::Set& nextEnabled = enabled_[at(next.m)];
    next.faulted = z.faulted || fault;
    next.dim = std::ssize(nextEnabled) + 1 + (next.faulted ? 1 : 0);
    // Where each variable of next comes from in w: the date of the firing is the new entry date,
    // and the date of a fault firing now.
    from_.assign(at(next.dim), -1);
    from_[0] = pos_[0];
    for (int64_t k = 1; k <= std::ssize(nextEnabled); k++) {
      int64_t u = nextEnabled[at(k - 1)];
      auto it = std::lower_bound(enabled.begin(), enabled.end(), u);
      bool kept = it != enabled.end() && *it == u && u != t && u != t2 && n_.condition(rest_, u);
      if (kept) from_[at(k)] = it - enabled.begin() + 1;
    }
    if (next.faulted) from_[at(next.dim - 1)] = z.faulted ? z.dim - 1 : pos_[0];
    next.d.assign(at(next.dim * next.dim), noBound);
    for (int64_t i = 0; i < next.dim; i++) {
      for (int64_t j = 0; j < next.dim; j++) {
        if (i == j) {
          next.cell(i, j) = zeroBound;
        } else if (from_[at(i)] >= 0 && from_[at(j)] >= 0) {
          next.cell(i, j) = after(z, from_[at(i)], from_[at(j)]);
        }
      }
    }
    startNew(n_, nextEnabled, next, from_);
    // A newly enabled transition is bound to the entry date alone: its bounds to the others
    // go through it, and the domain stays closed.
    for (int64_t k = 1; k < next.dim; k++) {
      if (from_[at(k)] >= 0) continue;
      if (negative(cellSum(next, 0, k, 0, tooBig))) {
        next.dim = 0;
        return std::nullopt;
      }
      for (int64_t x = 0; x < next.dim; x++) {
        if (x == k || x == 0) continue;
        next.cell(x, k) = cellSum(next, x, 0, k, tooBig);
        next.cell(k, x) = cellSum(next, k, 0, x, tooBig);
      }
    }
    return std::nullopt;
  }

  // The bound on x_x − x_y once the firing's members fire first.
  dateBound after(const zone& z, int64_t x, int64_t y) const {
    if (!small_) return w_.cell(x, y);
    dateBound sum;
    addBounds(via_[at(x)], least_[at(y)], sum);
    return tighter(sum, z.cell(x, y)) ? sum : z.cell(x, y);
  }

  const twonet& tn_;
  const net& n_;
  // The zones met: each under its marking, fault flag and fault bounds, and its other bounds.
  reachables seen_;
  classBatch batch_;
  keyTable markings_;
  // Per marking number; a deque, so that filing a marking moves none of those in use.
  std::deque<marking> marks_;
  std::deque<set::Set> enabled_;
  // Scratch of fire and of the keys, kept between calls for their storage.
  zone w_;
  set::Set item_;
  std::vector<int64_t> pos_, from_;
  std::vector<dateBound> row_, least_, via_;
  bool small_ = true;
  marking rest_, after_, step_;
  std::string key_, fkey_;
  bool any_ = false;
  dateBound best_;
};

}  // namespace

Result<detectionDelay> DetectionDelay(const twonet& tn) { return search(tn).run(); }

std::string delayText(const detectionDelay& d, bool diagnosable, const std::string& zeno) {
  std::string out = "# detection delay: ";
  if (!diagnosable) {
    out += "unbounded (a loop after a fault: the fault is not diagnosable";
    if (!zeno.empty()) out += "; " + zeno;
    return out + ")\n";
  }
  if (d.how == detectionDelay::noFault) return out + "no fault can occur\n";
  if (d.how == detectionDelay::waitsForever) {
    return out +
           "unbounded (after a fault the twin machine reaches a class where it can wait forever "
           "without firing)\n"
           "# warning: the net is called diagnosable because every run after a fault stops, but "
           "both copies can stop and wait forever showing nothing, so no observer can ever tell "
           "them apart\n";
  }
  out += d.how == detectionDelay::atMost ? "at most " : "less than ";
  appendInt(out, d.value);
  out += '\n';
  return out;
}

}  // namespace scg
