#include "classes/system.hpp"

#include <algorithm>
#include <cassert>

#include "classes/sparse.hpp"
#include "classes/strong.hpp"
#include "classes/weak.hpp"

namespace scg {

std::string transitionName(const net& n, int64_t t, bool uselt) {
  std::string s = n.trans[static_cast<size_t>(t)];
  if (uselt) {
    const std::string& l = n.label[static_cast<size_t>(t)];
    s += ":\"";
    s += l.empty() ? "i" : l;
    s += '"';
  }
  return s;
}

bool SYSTEM::FireFree(std::string& buf, size_t at, size_t& length, uint64_t& markingHash) {
  workTask w;
  if (!FireInto(w)) return false;
  std::string key;
  packMarkingKey(key, w.marking);
  if (buf.size() < at + key.size()) buf.resize(at + key.size());
  key.copy(buf.data() + at, key.size());
  length = key.size();
  markingHash = scg::markingHash(w.marking);
  return true;
}

int64_t SYSTEM::FreeWidth(size_t /*item*/) { return -1; }

void SYSTEM::RangeKey(std::string_view markingKey, workTask& w) {
  unpackMarkingKeyInto(markingKey, w.marking);
  RangeSwap(w);
}

system::system(std::shared_ptr<const scg::net> n, bool isstrong, bool dense, bool exact)
    : net_(std::move(n)),
      index_(*net_),
      anyTimed_(std::find(index_.timed.begin(), index_.timed.end(), 1) != index_.timed.end()),
      freeSteps_(!dense && !anyTimed_),
      isstrong_(isstrong),
      dense_(dense),
      exact_(exact) {
  if (!dense_) {
    tokens_.resize(net_->nplaces());
    isEnabled_.assign(net_->trans.size(), 0);
    seen_.assign(net_->trans.size(), 0);
  }
}

void system::RangeKey(std::string_view markingKey, workTask& w) {
  if (!freeSteps_) {
    SYSTEM::RangeKey(markingKey, w);
    return;
  }
  take(w, &markingKey);
}

void system::take(workTask& w, const std::string_view* markingKey) {
  if (!dense_) {
    tokens_.add(workTask_.marking, -1);
    for (int64_t t : workTask_.enabled) isEnabled_[static_cast<size_t>(t)] = 0;
  }
  swapTasks(workTask_, w);
  pos_ = 0;
  firables_.clear();
  if (dense_) {
    if (workTask_.dbm.sparse()) workTask_.dbm = densify(workTask_.dbm);
    for (int64_t t : workTask_.enabled) {
      bool firable = !isstrong_ ? wfirable(workTask_, t)
                     : exact_   ? sfirable<true>(workTask_, *net_, t)
                                : sfirable(workTask_, *net_, t);
      if (firable) firables_.push_back(t);
    }
    return;
  }
  if (markingKey != nullptr) {
    packed_.unpack(*markingKey, workTask_.marking);
  } else if (freeSteps_) {
    packed_.pack(workTask_.marking);
  }
  tokens_.add(workTask_.marking);
  // A successor comes without its enabled list, which only the class expanded needs.
  if (std::ssize(workTask_.enabled) != workTask_.dbm.enabledCount()) {
    index_.enabled(*net_, workTask_.marking, tokens_, workTask_.enabled);
  }
  for (int64_t t : workTask_.enabled) isEnabled_[static_cast<size_t>(t)] = 1;
  if (freeSteps_) {
    // No transition is timed: the domain stores no row, and every enabled transition is firable.
    firables_ = workTask_.enabled;
    return;
  }
  toWorkingForm(workTask_.dbm, workTask_.enabled, index_.timed);
  if (isstrong_) {
    if (exact_) {
      ssparseFirables<true>(*net_, workTask_, firables_, persistent_);
    } else {
      ssparseFirables(*net_, workTask_, firables_, persistent_);
    }
  } else {
    wsparseFirables(workTask_, firables_, persistent_);
  }
}

workTask system::Fire() {
  workTask out;
  bool fits = FireInto(out);
  assert(fits);
  (void)fits;
  if (!dense_) index_.enabled(*net_, out.marking, out.enabled);
  return out;
}

bool system::FireInto(workTask& out) {
  int64_t t = firables_[pos_];
  if (dense_) {
    const set::Set& touched = index_.touchedBy(*net_, firedSet(&t, 1), touched_);
    return fireWhole(workTask_, t, touched, out);
  }
  const workTask& w = workTask_;
  const net& n = *net_;
  out.id = 0;
  if (!fireMarking(n, w.marking, firedSet(&t, 1), out.marking)) return false;
  out.enabled.clear();
  const marking& inputs = n.inpt[static_cast<size_t>(t)];
  const marking& change = n.delta[static_cast<size_t>(t)];
  // The stored transitions that persist: enabled once the inputs of t have left, and still
  // enabled after. A free one that persists stays free, and one newly enabled with [0,w[ is
  // free: they need no test here.
  const dbm& d = w.dbm;
  int64_t tRow = -1;
  kept_.clear();
  if (d.size() > 0) {
    tokens_.add(inputs);
    const size_t nStored = d.rows.size();
    for (size_t r = 0; r < nStored; r++) {
      const int64_t u = w.enabled[static_cast<size_t>(d.rows[r])];
      if (u == t) {
        tRow = static_cast<int64_t>(r);
      } else if (tokens_.enables(n, u)) {
        kept_.push_back(static_cast<int64_t>(r));
      }
    }
    tokens_.add(inputs, -1);
  }
  tokens_.add(change);
  // The transitions whose enabling changes read a place that t changes.
  removed_.clear();
  added_.clear();
  if (++firing_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    firing_ = 1;
  }
  for (const atom& a : change) {
    for (int64_t u : index_.readers[static_cast<size_t>(a.value)]) {
      uint32_t& seen = seen_[static_cast<size_t>(u)];
      if (seen == firing_) continue;
      seen = firing_;
      const bool was = isEnabled_[static_cast<size_t>(u)] != 0;
      const bool now = tokens_.enables(n, u);
      if (was && !now) removed_.push_back(u);
      if (!was && now) added_.push_back(u);
    }
  }
  if (d.size() == 0 && !anyTimed_) {
    // Every transition is free before and after: the domain is the width alone.
    tokens_.add(change, -1);
    setFreeDomain(out.dbm, std::ssize(w.enabled) - std::ssize(removed_) + std::ssize(added_));
    return true;
  }
  // Each reader list is sorted: one changed place gives them in order.
  if (!std::is_sorted(removed_.begin(), removed_.end()))
    std::sort(removed_.begin(), removed_.end());
  if (!std::is_sorted(added_.begin(), added_.end())) std::sort(added_.begin(), added_.end());
  // The stored rows of the successor, in order of transition: the persistent stored ones, the
  // timed ones of w enabled again (t among them), and the timed ones newly enabled.
  rows_.clear();
  rows_.width = std::ssize(w.enabled) - std::ssize(removed_) + std::ssize(added_);
  // The lists are read through locals: rows_ grows meanwhile, and its stores would otherwise
  // have every size read again.
  const int64_t* const removed = removed_.data();
  const size_t nRemoved = removed_.size();
  const int64_t* const added = added_.data();
  const size_t nAdded = added_.size();
  const int64_t* const keptRows = kept_.data();
  const size_t nKept = kept_.size();
  const int64_t* const stored = d.rows.data();
  const size_t nStored = d.rows.size();
  const int64_t* const enabled = w.enabled.data();
  const char* const timed = index_.timed.data();
  size_t kp = 0, ad = 0, below = 0, removedBelow = 0;
  auto position = [&](int64_t u, int64_t inW) {
    // Its position in w's list, less the transitions removed before it, plus those added.
    while (removedBelow < nRemoved && removed[removedBelow] < u) removedBelow++;
    while (below < nAdded && added[below] < u) below++;
    return inW - static_cast<int64_t>(removedBelow) + static_cast<int64_t>(below);
  };
  auto addNew = [&](int64_t limit, int64_t lo, int64_t hi) {
    // The timed transitions added below limit; w's list holds none of them, and lists the
    // transitions below limit from position lo on, past hi the others.
    for (; ad < nAdded && added[ad] < limit; ad++) {
      const int64_t u = added[ad];
      if (!timed[u]) continue;
      lo = std::lower_bound(enabled + lo, enabled + hi, u) - enabled;
      rows_.add(position(u, lo), u, -1);
    }
  };
  int64_t next = 0;  // the position in w's list past the last stored row seen
  for (size_t r = 0; r < nStored; r++) {
    const int64_t u = enabled[stored[r]];
    // Most firings add nothing below a stored row: the call is spared then.
    if (ad < nAdded && added[ad] < u) addNew(u, next, stored[r]);
    next = stored[r] + 1;
    const bool persists = kp < nKept && keptRows[kp] == static_cast<int64_t>(r);
    if (persists) kp++;
    // Enabled in w, it is disabled after exactly when the firing removed it.
    while (removedBelow < nRemoved && removed[removedBelow] < u) removedBelow++;
    if (removedBelow < nRemoved && removed[removedBelow] == u) continue;
    if (persists) {
      rows_.add(position(u, stored[r]), u, static_cast<int64_t>(r));
    } else if (timed[u]) {
      rows_.add(position(u, stored[r]), u, -1);
    }
  }
  addNew(n.ntrans(), next, std::ssize(w.enabled));
  tokens_.add(change, -1);
  if (rows_.position.empty()) {
    // Every transition enabled after is free: the domain is its width alone.
    setFreeDomain(out.dbm, rows_.width);
    return true;
  }
  const std::vector<Coeff>& kept = persistent_;
  bool shaped = exact_ ? (isstrong_ ? ssparseUpdate<true>(n, w, t, tRow, rows_, kept, out.dbm)
                                    : wsparseUpdate<true>(n, w, tRow, rows_, kept, out.dbm))
                       : (isstrong_ ? ssparseUpdate(n, w, t, tRow, rows_, kept, out.dbm)
                                    : wsparseUpdate(n, w, tRow, rows_, kept, out.dbm));
  if (!shaped) {
    const set::Set& touched = index_.touchedBy(n, firedSet(&t, 1), touched_);
    return fireDense(t, touched, out);
  }
  return true;
}

bool system::FireFree(std::string& buf, size_t at, size_t& length, uint64_t& markingHash) {
  const int64_t t = firables_[pos_];
  const marking& change = net_->delta[static_cast<size_t>(t)];
  if (!packed_.successor(workTask_.marking, change, buf, at, length)) return false;
  markingHash = markingSumHash(packed_.sum + index_.changeSums[static_cast<size_t>(t)]);
  return true;
}

int64_t system::FreeWidth(size_t item) {
  const int64_t t = firables_[item];
  const marking& change = net_->delta[static_cast<size_t>(t)];
  tokens_.add(change);
  const int64_t width = std::ssize(workTask_.enabled) + enablingChange(t);
  tokens_.add(change, -1);
  return width;
}

int64_t system::enablingChange(int64_t t) {
  const net& n = *net_;
  int64_t change = 0;
  auto test = [&](int64_t u) {
    change += (tokens_.enables(n, u) ? 1 : 0) - isEnabled_[static_cast<size_t>(u)];
  };
  if (!index_.touched.empty()) {
    for (int64_t u : index_.touched[static_cast<size_t>(t)]) test(u);
    return change;
  }
  // Without the lists per transition, the readers of each changed place, each tested once.
  if (++firing_ == 0) {
    std::fill(seen_.begin(), seen_.end(), 0);
    firing_ = 1;
  }
  for (const atom& a : n.delta[static_cast<size_t>(t)]) {
    for (int64_t u : index_.readers[static_cast<size_t>(a.value)]) {
      uint32_t& seen = seen_[static_cast<size_t>(u)];
      if (seen == firing_) continue;
      seen = firing_;
      test(u);
    }
  }
  return change;
}

bool system::fireDense(int64_t t, const set::Set& touched, workTask& out) {
  denseTask_.marking = workTask_.marking;
  denseTask_.enabled = workTask_.enabled;
  denseTask_.dbm = densify(workTask_.dbm);
  bool fits = fireWhole(denseTask_, t, touched, out);
  if (fits) toWorkingForm(out.dbm, out.enabled, index_.timed);
  return fits;
}

bool system::fireWhole(const workTask& w, int64_t t, const set::Set& touched, workTask& out) {
  if (exact_) {
    return isstrong_ ? sfire<true>(*net_, w, t, out, &touched)
                     : wfire<true>(*net_, w, t, out, &touched);
  }
  return isstrong_ ? sfire(*net_, w, t, out, &touched) : wfire(*net_, w, t, out, &touched);
}

dbm system::InitDBM(const set::Set& enabled) const {
  if (!isstrong_)
    return dense_ ? winitDBM(*net_, enabled) : wsparseInit(*net_, enabled, index_.timed);
  if (exact_) {
    return dense_ ? sinitDBM<true>(*net_, enabled)
                  : ssparseInit<true>(*net_, enabled, index_.timed);
  }
  return dense_ ? sinitDBM(*net_, enabled) : ssparseInit(*net_, enabled, index_.timed);
}

std::string system::Name(bool uselt) const { return transitionName(*net_, firables_[pos_], uselt); }

std::vector<kprop> system::Props(bool uselt) const {
  int64_t t = firables_[pos_];
  if (!uselt) return {kprop{net_->trans[static_cast<size_t>(t)], 1}};
  const std::string& l = net_->label[static_cast<size_t>(t)];
  if (l.empty()) return {};
  return {kprop{l, 1}};
}

}  // namespace scg
