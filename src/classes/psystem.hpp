#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/firing.hpp"
#include "classes/pscg.hpp"
#include "classes/system.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// What the exploration of a net with firing sets needs from the net alone, computed once: the
/// index of the firing rules, and the sets of rel grouped by their first member.
struct pnetIndex {
  explicit pnetIndex(const net& n) : firing(n) {}
  netIndex firing;
  /// The indices of the non-empty sets of rel ordered by first member, then by position in rel;
  /// those starting with t at firstStart[t] .. firstStart[t + 1].
  std::vector<size_t> byFirst;
  std::vector<size_t> firstStart;
  bool sortedByFirst = true;  ///< rel lists its sets in increasing order of first member
  /// Per set of rel: two of its members take tokens from the same place.
  std::vector<bool> sharesInput;
};

/// The index of n; n's rel must be present.
pnetIndex makePNetIndex(const net& n);

/// The exploration of a net whose transitions fire by the sets of its rel: a set is firable when
/// all its members are enabled, each one is firable on its own and the marking holds the tokens
/// that they take together. A transition in no set never fires. With exact, the rules run in the
/// order of ugthan<true>.
class psystem final : public SYSTEM {
 public:
  /// n's rel must be present; index is computed from n when not given.
  psystem(std::shared_ptr<const scg::net> n, bool isstrong,
          std::shared_ptr<const pnetIndex> index = nullptr, bool exact = false);
  workTask Fire() override;
  bool FireInto(workTask& out) override;
  bool HasNext() const override { return pos_ != firables_.size(); }
  bool HasPriority() const override { return net_->HasPriority(); }
  bool Exact() const override { return exact_; }
  dbm InitDBM(const set::Set& enabled) const override;
  /// The names of the members of the set joined by "x"; with uselt, the label of its first
  /// member as for a single transition.
  std::string Name(bool uselt) const override;
  const scg::net& Net() const override { return *net_; }
  void Enabled(const marking& m, set::Set& out) const override {
    index_->firing.enabled(*net_, m, out);
  }
  void Next() override { pos_++; }
  /// One (name, 1) per member; with uselt, (label of the first member, 1), none when unlabelled.
  std::vector<kprop> Props(bool uselt) const override;
  set::Set Fired() const override { return Current(); }
  /// Lists the firable sets of w in the order of rel.
  void RangeSwap(workTask& w) override;
  /// The current set.
  const set::Set& Current() const { return (*net_->rel.sets)[firables_[pos_]]; }

 private:
  bool firable(int64_t t, size_t position);
  bool covered(const set::Set& sync);

  std::shared_ptr<const scg::net> net_;
  std::shared_ptr<const pnetIndex> index_;
  workTask workTask_;
  std::vector<size_t> firables_;   // indices into rel
  std::vector<int8_t> firableAt_;  // per enabled position: -1 unknown, else the test's result
  set::Set touched_;               // scratch of the index's touchedBy
  marking rest_, step_;            // the marking left by the inputs of a set, and scratch
  pfireScratch scratch_;
  size_t pos_ = 0;
  bool isstrong_;
  bool exact_;
};

}  // namespace scg
