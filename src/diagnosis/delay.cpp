#include "diagnosis/delay.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "classes/dbm.hpp"
#include "classes/firing.hpp"
#include "net/text.hpp"
#include "runs/datebound.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

const Error tooLarge{"detection delay: bounds exceed 64 bits"};

// A class of the twin machine with the date of the first fault: variable 0 is the date the class
// was entered, 1..n the firing dates of its enabled transitions, and once a fault has fired, n+1
// its date. Cell (i, j) of the closed domain bounds x_i − x_j.
struct zone {
  marking m;
  set::Set enabled;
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

// Sets the bounds of the newly enabled transitions at the positions marked -1 in from.
void startNew(const net& n, zone& z, const std::vector<int64_t>& from) {
  for (int64_t k = 1; k <= std::ssize(z.enabled); k++) {
    if (from[at(k)] >= 0) continue;
    int64_t t = z.enabled[at(k - 1)];
    z.cell(k, 0) = upperOf(n, t);
    z.cell(0, k) = lowerOf(n, t);
  }
}

std::string keyOf(const zone& z) {
  std::string key = getMarkingKey(z.m);
  key += z.faulted ? "|f" : "|";
  for (const dateBound& b : z.d) {
    if (!b.finite) {
      key += " w";
      continue;
    }
    key += b.strict ? " <" : " =";
    appendInt(key, b.value);
  }
  return key;
}

class search {
 public:
  explicit search(const twonet& tn) : tn_(tn), n_(*tn.net) {}

  Result<detectionDelay> run() {
    zone z0;
    z0.m = n_.initialMarking;
    tn_.index->enabled(n_, z0.m, z0.enabled);
    z0.dim = std::ssize(z0.enabled) + 1;
    z0.d.assign(at(z0.dim * z0.dim), noBound);
    for (int64_t k = 0; k < z0.dim; k++) z0.cell(k, k) = zeroBound;
    startNew(n_, z0, std::vector<int64_t>(at(z0.dim), -1));
    bool tooBig = false;
    if (!close(z0, tooBig) && !tooBig) return detectionDelay{};
    if (tooBig) return tooLarge;
    seen_.insert(keyOf(z0));
    std::vector<zone> stack{std::move(z0)};
    while (!stack.empty()) {
      zone z = std::move(stack.back());
      stack.pop_back();
      if (z.faulted && stay(z)) return detectionDelay{detectionDelay::waitsForever, 0};
      for (const set::Set& item : items(z)) {
        zone next;
        Status err = fire(z, item, next, tooBig);
        if (err) return *err;
        if (tooBig) return tooLarge;
        if (next.dim == 0) continue;
        if (seen_.insert(keyOf(next)).second) stack.push_back(std::move(next));
      }
    }
    if (!any_) return detectionDelay{};
    return detectionDelay{best_.strict ? detectionDelay::lessThan : detectionDelay::atMost,
                          best_.value};
  }

 private:
  // The firings of the twin machine from z: faults and unlabelled transitions alone, labelled
  // copy 1 transitions with each enabled copy 2 partner.
  std::vector<set::Set> items(const zone& z) const {
    std::vector<set::Set> out;
    for (int64_t t : z.enabled) {
      if (n_.staticInterval[at(t)].left.kind == BINF) continue;
      switch (tn_.roles[at(t)]) {
        case twonet::alone:
          out.push_back({t});
          break;
        case twonet::paired:
          for (int64_t t2 : tn_.partners(t)) {
            if (std::binary_search(z.enabled.begin(), z.enabled.end(), t2) &&
                n_.staticInterval[at(t2)].left.kind != BINF) {
              out.push_back({t, t2});
            }
          }
          break;
        case twonet::partnerOnly:
          break;
      }
    }
    return out;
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

  // The class after item fires first from z into next (dim 0 when it cannot).
  Status fire(const zone& z, const set::Set& item, zone& next, bool& tooBig) {
    zone w = z;
    std::vector<int64_t> pos;
    for (int64_t t : item) {
      auto it = std::lower_bound(w.enabled.begin(), w.enabled.end(), t);
      pos.push_back(it - w.enabled.begin() + 1);
    }
    // The members fire first: each x_p - x_i <= 0 added, closed again through p alone.
    std::vector<dateBound> row(at(w.dim));
    dateBound sum;
    for (int64_t p : pos) {
      for (int64_t y = 0; y < w.dim; y++) {
        row[at(y)] = w.cell(p, y);
        for (int64_t i = 1; i <= std::ssize(w.enabled); i++) {
          if (tighter(w.cell(i, y), row[at(y)])) row[at(y)] = w.cell(i, y);
        }
      }
      if (negative(row[at(p)])) {
        next.dim = 0;
        return std::nullopt;
      }
      for (int64_t x = 0; x < w.dim; x++) {
        for (int64_t y = 0; y < w.dim; y++) {
          if (!addBounds(x == p ? zeroBound : w.cell(x, p), row[at(y)], sum)) tooBig = true;
          if (tighter(sum, w.cell(x, y))) w.cell(x, y) = sum;
        }
      }
      for (int64_t x = 0; x < w.dim; x++) {
        if (negative(w.cell(x, x))) {
          next.dim = 0;
          return std::nullopt;
        }
      }
    }
    marking rest = z.m, after = z.m, step;
    bool fault = false;
    for (int64_t t : item) {
      if (!maddChecked(rest, n_.inpt[at(t)], step)) return tooLarge;
      std::swap(rest, step);
      if (!maddChecked(after, n_.delta[at(t)], step)) return tooLarge;
      std::swap(after, step);
      fault = fault || (t < tn_.t1 && n_.label[at(t)] == tn_.fault);
    }
    for (const atom& a : rest) {
      if (a.mult < 0) {
        next.dim = 0;
        return std::nullopt;
      }
    }
    next.m = std::move(after);
    tn_.index->enabled(n_, next.m, next.enabled);
    next.faulted = z.faulted || fault;
    next.dim = std::ssize(next.enabled) + 1 + (next.faulted ? 1 : 0);
    // Where each variable of next comes from in w: the date of the firing is the new entry date,
    // and the date of a fault firing now.
    std::vector<int64_t> from(at(next.dim), -1);
    from[0] = pos[0];
    for (int64_t k = 1; k <= std::ssize(next.enabled); k++) {
      int64_t u = next.enabled[at(k - 1)];
      auto it = std::lower_bound(z.enabled.begin(), z.enabled.end(), u);
      bool was = it != z.enabled.end() && *it == u;
      bool kept =
          was && std::find(item.begin(), item.end(), u) == item.end() && n_.condition(rest, u);
      if (kept) from[at(k)] = it - z.enabled.begin() + 1;
    }
    if (next.faulted) from[at(next.dim - 1)] = z.faulted ? z.dim - 1 : pos[0];
    next.d.assign(at(next.dim * next.dim), noBound);
    for (int64_t i = 0; i < next.dim; i++) {
      for (int64_t j = 0; j < next.dim; j++) {
        if (i == j) {
          next.cell(i, j) = zeroBound;
        } else if (from[at(i)] >= 0 && from[at(j)] >= 0) {
          next.cell(i, j) = w.cell(from[at(i)], from[at(j)]);
        }
      }
    }
    startNew(n_, next, from);
    // A newly enabled transition is bound to the entry date alone: its bounds to the others
    // go through it, and the domain stays closed.
    for (int64_t k = 1; k < next.dim; k++) {
      if (from[at(k)] >= 0) continue;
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

  const twonet& tn_;
  const net& n_;
  std::unordered_set<std::string> seen_;
  bool any_ = false;
  dateBound best_;
};

}  // namespace

Result<detectionDelay> DetectionDelay(const twonet& tn) { return search(tn).run(); }

std::string delayText(const detectionDelay& d, bool diagnosable) {
  std::string out = "# detection delay: ";
  if (!diagnosable) return out + "unbounded (a loop after a fault: the fault is not diagnosable)\n";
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
