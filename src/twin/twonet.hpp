#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classes/firing.hpp"
#include "classes/scg.hpp"
#include "classes/system.hpp"
#include "lang/parser.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// A firing of a two-copy net: t alone when t2 is 0, else t (copy 1) and t2 (copy 2) together.
struct twoset {
  int64_t t = 0;
  int64_t t2 = 0;
  bool operator==(const twoset&) const = default;
};

/// For every label (the empty one included), the transitions carrying it, in increasing order;
/// and the labels carried both below t1 (copy 1) and at or above it (copy 2).
struct labelSets {
  std::map<std::string, set::Set> lset;
  std::map<std::string, bool> shl;
};

/// The labels of the transitions of n, split between copy 1 (indices below t1) and copy 2.
labelSets sharedlabels(const net& n, int64_t t1);

/// A net made of two copies, with what the joint firing rule needs.
struct twonet {
  std::shared_ptr<scg::net> net;  ///< the combined net
  std::string fault = "_";        ///< transitions with this label always fire alone
  int64_t p1 = 0;                 ///< places from p1 on belong to copy 2
  int64_t t1 = 0;                 ///< transitions from t1 on belong to copy 2
  std::map<std::string, set::Set> lset;
  std::map<std::string, bool> shl;

  /// How a transition takes part in the firings of the twin machine.
  enum role : uint8_t { alone, paired, partnerOnly };
  /// Derived once per net, after fault is set: the role of every transition, the copy 2
  /// partners of every paired copy 1 transition (one set per label, partnersOf[t] its number)
  /// and the index of the firing rules.
  std::vector<role> roles;
  std::vector<set::Set> partnerSets;
  std::vector<int64_t> partnersOf;
  std::shared_ptr<const netIndex> index;
  void prepare();
  /// The copy 2 partners of the paired copy 1 transition t.
  const set::Set& partners(int64_t t) const {
    return partnerSets[static_cast<size_t>(partnersOf[static_cast<size_t>(t)])];
  }
};

/// The combined net of n1 (copy 1, names suffixed ".1") and n2 (copy 2, ".2", places shifted
/// by the places of n1), with fault "_" and the transitions of each shared non-empty label
/// paired across the copies in rel.
std::shared_ptr<twonet> makeTwoNet(const net& n1, const net& n2);
/// The twin net of n for the fault label (read as faultLabel does): n beside a copy of itself
/// without its fault transitions.
std::shared_ptr<twonet> twin(const net& n, const std::string& fault);
/// The second copy of a twin net: n without the transitions labelled fault, named fault.
net withoutLabel(const net& n, const std::string& fault);
/// The label of n that a fault label given on the command line stands for: fault when some
/// transition carries it, else its braced form ({f} for f), or its form without braces (f for
/// {f}), when some transition carries that; fault itself when none does.
std::string faultLabel(const net& n, const std::string& fault);
/// The warning line for a fault label (read as faultLabel does) that no transition of n
/// carries, naming the first few labels n has; nothing when some transition carries it.
std::optional<std::string> faultWarning(const net& n, const std::string& fault);

/// The exploration of a two-copy net: copy 1 and copy 2 transitions with the same shared
/// label fire together; the others alone. With exact, the rules run in the order of
/// ugthan<true>.
class twosystem final : public SYSTEM {
 public:
  twosystem(std::shared_ptr<const scg::twonet> tn, bool isstrong, bool exact = false);
  workTask Fire() override;
  bool FireInto(workTask& out) override;
  bool HasNext() const override { return pos_ != firables_.size(); }
  bool HasPriority() const override { return tn_->net->HasPriority(); }
  bool Exact() const override { return exact_; }
  dbm InitDBM(const set::Set& enabled) const override;
  void Enabled(const marking& m, set::Set& out) const override {
    tn_->index->enabled(*tn_->net, m, out);
  }
  std::string Name(bool uselt) const override;
  const scg::net& Net() const override { return *tn_->net; }
  void Next() override { pos_++; }
  std::vector<kprop> Props(bool uselt) const override;
  set::Set Fired() const override {
    const twoset& s = firables_[pos_];
    return s.t2 == 0 ? set::Set{s.t} : set::Set{s.t, s.t2};
  }
  void RangeSwap(workTask& w) override;

  /// The current firing is by a transition carrying the fault label.
  bool IsFaulted() const;
  /// No transition enabled after the current firing keeps a clock from before it.
  bool IsRegenerative() const;
  /// The current item, and a cursor moved to position pos of the iteration.
  const twoset& Current() const { return firables_[pos_]; }
  void Seek(size_t pos) { pos_ = pos; }
  size_t Pos() const { return pos_; }
  const workTask& CurrentClass() const { return workTask_; }
  const scg::twonet& twonet() const { return *tn_; }

 private:
  bool firable(int64_t t, size_t position);
  template <bool Exact>
  bool fireInto(workTask& out);
  template <bool Exact>
  workTask fire() const;

  std::shared_ptr<const scg::twonet> tn_;
  workTask workTask_;
  std::vector<twoset> firables_;
  std::vector<int8_t> firableAt_;  // per enabled position: -1 unknown, else the test's result
  set::Set touched_;               // scratch of the index's touchedBy
  size_t pos_ = 0;
  bool isstrong_;
  bool exact_;
};

/// The twin machine of the net read from r for the fault label, ready for Generate; exact as
/// for twosystem.
SCG NewTwinSCG(std::istream& r, const std::string& fault, bool isstrong,
               const inputFormat& format = {}, bool exact = false);
/// The intersection of the nets read from r1 and r2, ready for Generate.
SCG NewTwoSCG(std::istream& r1, std::istream& r2, bool isstrong, const inputFormat& format1 = {},
              const inputFormat& format2 = {}, bool exact = false);

/// Whether firing t from w leaves no persistent transition enabled.
bool regenerative1(const net& n, const workTask& w, int64_t t);
/// Whether the joint firing of t1 and t2 from w leaves no persistent transition enabled.
bool regenerative2(const net& n, const workTask& w, int64_t t1, int64_t t2);

}  // namespace scg
