/*
 * Explores the successors of one state class at a time. RangeSwap takes a class by swapping it
 * into workTask_, puts its domain in the form the mode needs, and lists its firable transitions.
 * FireInto, Name and Props then act on firables_[pos_]. isstrong_ picks the strong or weak firing
 * functions, and dense_ picks full matrices or the sparse working form. On the sparse path
 * FireInto computes the marking and the enabled set itself, and falls back to fireDense when the
 * sparse update returns false.
 */
#include "scg/system.hpp"

#include <cassert>

#include "scg/sparse.hpp"
#include "scg/strong.hpp"
#include "scg/weak.hpp"

namespace scg {

// With uselt the label follows in quotes after a colon, and an empty label is written i. For
// example, transition t1 with label a gives t1:"a".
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

system::system(std::shared_ptr<const scg::net> n, bool isstrong, bool dense)
    : net_(std::move(n)), index_(*net_), isstrong_(isstrong), dense_(dense) {}

void system::RangeSwap(workTask& w) {
  // The swap hands the caller's task in and the previous task back out through w, without copying
  // either one.
  std::swap(workTask_, w);
  pos_ = 0;
  firables_.clear();
  if (dense_) {
    // The dense firability tests and firings read a full matrix, so a sparse domain is expanded
    // first.
    if (workTask_.dbm.sparse()) workTask_.dbm = densify(workTask_.dbm);
    for (int64_t t : workTask_.enabled) {
      bool firable = isstrong_ ? sfirable(workTask_, *net_, t) : wfirable(workTask_, t);
      if (firable) firables_.push_back(t);
    }
    return;
  }
  // The sparse firability scans expect the working form, which depends on the enabled list and the
  // timed transitions.
  toWorkingForm(workTask_.dbm, workTask_.enabled, index_.timed);
  if (isstrong_) {
    ssparseFirables(*net_, workTask_, firables_);
  } else {
    wsparseFirables(workTask_, firables_);
  }
}

workTask system::Fire() {
  workTask out;
  bool fits = FireInto(out);
  // The assert is active only in debug builds, and the cast keeps release builds free of an
  // unused-variable warning.
  assert(fits);
  (void)fits;
  return out;
}

bool system::FireInto(workTask& out) {
  // This needs a prior RangeSwap and a pos_ inside firables_.
  int64_t t = firables_[pos_];
  const set::Set& touched = index_.touchedBy(*net_, firedSet(&t, 1), touched_);
  if (dense_) {
    return isstrong_ ? sfire(*net_, workTask_, t, out, &touched)
                     : wfire(*net_, workTask_, t, out, &touched);
  }
  const workTask& w = workTask_;
  out.id = 0;
  // When fireMarking fails, the whole firing fails and out is left partly filled.
  if (!fireMarking(*net_, w.marking, firedSet(&t, 1), out.marking)) return false;
  net_->enabled(out.marking, w.enabled, touched, out.enabled);
  // Only the stored transitions need their persistence tested: a free one that persists stays
  // free, and one newly enabled with [0,w[ is free.
  kept_.clear();
  int64_t tRow = -1;
  if (w.dbm.size() > 0) {
    // mt_ is w.marking combined with t's input arcs. Every stored transition other than t is
    // tested for persistence against this intermediate marking.
    maddChecked(w.marking, net_->inpt[static_cast<size_t>(t)], mt_);
    for (size_t r = 0; r < w.dbm.rows.size(); r++) {
      int64_t u = w.enabled[static_cast<size_t>(w.dbm.rows[r])];
      // The fired transition is only located, never kept. tRow stays -1 when t has no stored row.
      if (u == t) {
        tRow = static_cast<int64_t>(r);
      } else if (net_->condition(mt_, u)) {
        kept_.push_back(u);
      }
    }
  }
  bool shaped = isstrong_
                    ? ssparseUpdate(*net_, w, t, tRow, out.enabled, kept_, index_.timed, out.dbm)
                    : wsparseUpdate(*net_, w, tRow, out.enabled, kept_, index_.timed, out.dbm);
  // When the sparse update cannot produce the result, the firing is redone on a dense copy.
  if (!shaped) return fireDense(t, touched, out);
  return true;
}

bool system::fireDense(int64_t t, const set::Set& touched, workTask& out) {
  // Working on the copy in denseTask_ leaves workTask_ sparse for later firings from the same
  // class.
  denseTask_.marking = workTask_.marking;
  denseTask_.enabled = workTask_.enabled;
  denseTask_.dbm = densify(workTask_.dbm);
  bool fits = isstrong_ ? sfire(*net_, denseTask_, t, out, &touched)
                        : wfire(*net_, denseTask_, t, out, &touched);
  // The result is converted back so that it matches the form of the sparse path's outputs.
  if (fits) toWorkingForm(out.dbm, out.enabled, index_.timed);
  return fits;
}

dbm system::InitDBM(const set::Set& enabled) const {
  if (dense_) return isstrong_ ? sinitDBM(*net_, enabled) : winitDBM(*net_, enabled);
  return isstrong_ ? ssparseInit(*net_, enabled, index_.timed)
                   : wsparseInit(*net_, enabled, index_.timed);
}

std::string system::Name(bool uselt) const { return transitionName(*net_, firables_[pos_], uselt); }

std::vector<kprop> system::Props(bool uselt) const {
  int64_t t = firables_[pos_];
  // Without labels the transition name is the proposition. With labels, an empty label gives no
  // proposition at all, unlike Name, which prints i.
  if (!uselt) return {kprop{net_->trans[static_cast<size_t>(t)], 1}};
  const std::string& l = net_->label[static_cast<size_t>(t)];
  if (l.empty()) return {};
  return {kprop{l, 1}};
}

}  // namespace scg
