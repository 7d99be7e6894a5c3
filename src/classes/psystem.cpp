/*
 * Explores a net whose transitions fire in the sets of its rel. makePNetIndex runs once per net:
 * it groups the sets by first member and records which sets have two members drawing on one place.
 * RangeSwap takes in a class and lists its firable sets, and HasNext, Current and Next walk that
 * list. Fire and FireInto build the successor of the current set with the strong or linear
 * synchronised rule, exact or not. The firability of each enabled transition is cached per class,
 * so a transition shared by several sets is tested once.
 */
#include "classes/psystem.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "classes/sparse.hpp"
#include "classes/strong.hpp"
#include "classes/weak.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

}  // namespace

pnetIndex makePNetIndex(const net& n) {
  assert(n.rel.present());
  pnetIndex ix(n);
  const std::vector<set::Set>& sets = *n.rel.sets;
  // A counting sort by first member. Counts go to firstStart[front + 1], and prefix sums turn them
  // into starts. For fronts [2,0,2] with three transitions the counts [0,1,0,2] become [0,1,1,3],
  // and byFirst becomes [1,0,2].
  ix.firstStart.assign(at(n.ntrans()) + 1, 0);
  int64_t previous = -1;
  for (const set::Set& s : sets) {
    if (s.empty()) continue;
    assert(s.front() >= 0 && s.front() < n.ntrans());
    ix.firstStart[at(s.front()) + 1]++;
    if (s.front() < previous) ix.sortedByFirst = false;
    previous = s.front();
  }
  for (size_t t = 1; t < ix.firstStart.size(); t++) ix.firstStart[t] += ix.firstStart[t - 1];
  ix.byFirst.resize(ix.firstStart.back());
  // next holds each group's fill point. Sets are placed in rel order, so each group keeps rel's
  // order.
  std::vector<size_t> next(ix.firstStart.begin(), ix.firstStart.end() - 1);
  for (size_t k = 0; k < sets.size(); k++) {
    if (!sets[k].empty()) ix.byFirst[next[at(sets[k].front())]++] = k;
  }
  ix.sharesInput.assign(sets.size(), false);
  // takenBy records, per place, the first member of set k that takes from it. A different member
  // taking from the same place marks the set. Only the places written are reset afterwards, so
  // each set costs its members' inputs.
  std::vector<int64_t> takenBy(at(n.nplaces()), -1);
  for (size_t k = 0; k < sets.size(); k++) {
    for (int64_t t : sets[k]) {
      for (const atom& a : n.inpt[at(t)]) {
        int64_t& first = takenBy[at(a.value)];
        if (first >= 0 && first != t) ix.sharesInput[k] = true;
        if (first < 0) first = t;
      }
    }
    for (int64_t t : sets[k]) {
      for (const atom& a : n.inpt[at(t)]) takenBy[at(a.value)] = -1;
    }
  }
  return ix;
}

psystem::psystem(std::shared_ptr<const scg::net> n, bool isstrong,
                 std::shared_ptr<const pnetIndex> index, bool exact)
    : net_(std::move(n)), index_(std::move(index)), isstrong_(isstrong), exact_(exact) {
  if (!index_) index_ = std::make_shared<const pnetIndex>(makePNetIndex(*net_));
}

bool psystem::firable(int64_t t, size_t position) {
  // firableAt_ caches the result per enabled position (-1 unknown), so a transition in several
  // sets is tested once per class.
  int8_t& known = firableAt_[position];
  if (known < 0) {
    known = !isstrong_ ? wfirable(workTask_, t)
            : exact_   ? sfirable<true>(workTask_, *net_, t)
                       : sfirable(workTask_, *net_, t);
  }
  return known != 0;
}

bool psystem::covered(const set::Set& sync) {
  // Applies each member's inputs in turn, alternating between rest_ and step_ so the buffers are
  // reused. The set is covered when no place ends negative.
  rest_ = workTask_.marking;
  for (int64_t t : sync) {
    // Inputs adding up past 64 bits exceed any marking.
    if (!maddChecked(rest_, net_->inpt[at(t)], step_)) return false;
    std::swap(rest_, step_);
  }
  return std::none_of(rest_.begin(), rest_.end(), [](const atom& a) { return a.mult < 0; });
}

void psystem::RangeSwap(workTask& w) {
  std::swap(workTask_, w);
  // Classes rebuilt from their keys come sparse; this system fires from dense domains.
  if (workTask_.dbm.sparse()) workTask_.dbm = densify(workTask_.dbm);
  pos_ = 0;
  firables_.clear();
  const set::Set& enabled = workTask_.enabled;
  const std::vector<set::Set>& sets = *net_->rel.sets;
  firableAt_.assign(enabled.size(), -1);
  // A set is included in the enabled list only if its first member is enabled, so the sets
  // are found through the enabled transitions.
  for (size_t x = 0; x < enabled.size(); x++) {
    size_t t = at(enabled[x]);
    // byFirst[firstStart[t] .. firstStart[t+1]) are exactly the sets whose first member is t.
    for (size_t i = index_->firstStart[t]; i < index_->firstStart[t + 1]; i++) {
      size_t k = index_->byFirst[i];
      const set::Set& s = sets[k];
      bool ok = firable(s[0], x);
      // The search starts just past the first member and each lower_bound starts from the previous
      // match. So the later members must be increasing, and each member's position feeds the
      // firable cache.
      auto from = enabled.begin() + static_cast<std::ptrdiff_t>(x) + 1;
      for (size_t j = 1; ok && j < s.size(); j++) {
        from = std::lower_bound(from, enabled.end(), s[j]);
        ok = from != enabled.end() && *from == s[j] &&
             firable(s[j], static_cast<size_t>(from - enabled.begin()));
      }
      // Members taking from one place together must not take more than it holds.
      if (ok && index_->sharesInput[k]) ok = covered(s);
      if (ok) firables_.push_back(k);
    }
  }
  // Sets come out grouped by first member in enabled order, which matches rel order only when rel
  // is sorted by first member. Otherwise the indices are sorted; with rel fronts [2,0], firables_
  // [1,0] becomes [0,1].
  if (!index_->sortedByFirst) std::sort(firables_.begin(), firables_.end());
}

bool psystem::FireInto(workTask& out) {
  const set::Set& sync = Current();
  // Only the places that a member changes can change the enabling of a transition.
  const set::Set& touched = index_->firing.touchedBy(*net_, sync, touched_);
  if (exact_) {
    return isstrong_ ? spfire<true>(*net_, workTask_, sync, out, &touched, scratch_)
                     : wpfire<true>(*net_, workTask_, sync, out, &touched, scratch_);
  }
  return isstrong_ ? spfire(*net_, workTask_, sync, out, &touched, scratch_)
                   : wpfire(*net_, workTask_, sync, out, &touched, scratch_);
}

// Fire and FireInto share the current set, but this one allocates its own scratch and asserts that
// the token counts fit.
workTask psystem::Fire() {
  const set::Set& sync = Current();
  if (exact_) {
    return isstrong_ ? spfire<true>(*net_, workTask_, sync) : wpfire<true>(*net_, workTask_, sync);
  }
  return isstrong_ ? spfire(*net_, workTask_, sync) : wpfire(*net_, workTask_, sync);
}

dbm psystem::InitDBM(const set::Set& enabled) const {
  // The linear rule has a single initial domain, whatever exact says.
  if (!isstrong_) return winitDBM(*net_, enabled);
  return exact_ ? sinitDBM<true>(*net_, enabled) : sinitDBM(*net_, enabled);
}

// For members named a and b with an empty first label, uselt gives axb:"i".
std::string psystem::Name(bool uselt) const {
  const set::Set& s = Current();
  std::string r;
  for (size_t k = 0; k < s.size(); k++) {
    if (k > 0) r += 'x';
    r += net_->trans[at(s[k])];
  }
  if (uselt) {
    const std::string& l = net_->label[at(s[0])];
    r += ":\"";
    r += l.empty() ? "i" : l;
    r += '"';
  }
  return r;
}

std::vector<kprop> psystem::Props(bool uselt) const {
  const set::Set& s = Current();
  std::vector<kprop> props;
  if (uselt) {
    const std::string& l = net_->label[at(s[0])];
    if (!l.empty()) props.push_back(kprop{l, 1});
    return props;
  }
  for (int64_t t : s) props.push_back(kprop{net_->trans[at(t)], 1});
  return props;
}

}  // namespace scg
