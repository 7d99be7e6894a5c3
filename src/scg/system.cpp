#include "scg/system.hpp"

#include "scg/strong.hpp"
#include "scg/weak.hpp"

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

system::system(std::shared_ptr<const scg::net> n, bool isstrong)
    : net_(std::move(n)), index_(*net_), isstrong_(isstrong) {}

void system::RangeSwap(workTask& w) {
  std::swap(workTask_, w);
  pos_ = 0;
  firables_.clear();
  for (int64_t t : workTask_.enabled) {
    bool firable = isstrong_ ? sfirable(workTask_, *net_, t) : wfirable(workTask_, t);
    if (firable) firables_.push_back(t);
  }
}

workTask system::Fire() {
  int64_t t = firables_[pos_];
  return isstrong_ ? sfire(*net_, workTask_, t) : wfire(*net_, workTask_, t);
}

bool system::FireInto(workTask& out) {
  int64_t t = firables_[pos_];
  const set::Set& touched = index_.touchedBy(*net_, firedSet(&t, 1), touched_);
  return isstrong_ ? sfire(*net_, workTask_, t, out, &touched)
                   : wfire(*net_, workTask_, t, out, &touched);
}

dbm system::InitDBM(const set::Set& enabled) const {
  return isstrong_ ? sinitDBM(*net_, enabled) : winitDBM(*net_, enabled);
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
