#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/dbm.hpp"
#include "classes/firing.hpp"
#include "classes/sparse.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// A property (Name, Value): a marked place of a class, or a transition of an edge.
struct kprop {
  std::string Name;
  int64_t Value;
  bool operator==(const kprop&) const = default;
};

/// The exploration interface: for a class given to Range, iterates over the items that can
/// fire first and yields the successor of each. A system produces the items of a class in the
/// same order every time it is given that class.
class SYSTEM {
 public:
  virtual ~SYSTEM() = default;
  /// The successor class (id 0) of the current class by the current item.
  virtual workTask Fire() = 0;
  /// Fire into out, reusing its storage (the exploration loop's form); false, with out
  /// unspecified, when a token count would exceed 64 bits.
  [[nodiscard]] virtual bool FireInto(workTask& out) = 0;
  virtual bool HasNext() const = 0;
  virtual bool HasPriority() const = 0;
  /// Whether the classes are exact (-exact): computed in the order of ugthan<true>.
  virtual bool Exact() const = 0;
  /// The domain of the initial class, whose enabled transitions are enabled.
  virtual dbm InitDBM(const set::Set& enabled) const = 0;
  /// The transitions of Net() enabled in m into out, in increasing order, at the cost of what m
  /// can enable rather than of the whole net.
  virtual void Enabled(const marking& m, set::Set& out) const = 0;
  /// The text of the current item as an edge label, with its label when uselt.
  virtual std::string Name(bool uselt) const = 0;
  virtual const net& Net() const = 0;
  virtual void Next() = 0;
  /// The properties of the current item.
  virtual std::vector<kprop> Props(bool uselt) const = 0;
  /// The transitions of the current item, fired together, in increasing order.
  virtual set::Set Fired() const = 0;
  /// Whether every class of this system has a domain of free transitions only, whose width
  /// its marking determines: FireFree and FreeWidth then give each successor, and RangeSwap
  /// takes a class without its enabled list.
  virtual bool FiresFree() const { return false; }
  /// When FiresFree(): the marking of the successor by the current item as its packed key,
  /// written into buf from at on (buf grown as needed, never shrunk; its bytes before at kept),
  /// its length in length, with its markingKeyHash; false, with them unspecified, when a token
  /// count would exceed 64 bits. This one fires into a class of its own and packs it.
  [[nodiscard]] virtual bool FireFree(std::string& buf, size_t at, size_t& length,
                                      uint64_t& markingHash);
  /// When FiresFree(): the number of transitions enabled after the item numbered item (from 0,
  /// in the order of the iteration) of the current class. Only a system whose FiresFree()
  /// holds is asked; this one says −1.
  virtual int64_t FreeWidth(size_t item);
  /// Makes w the current class and starts the iteration over its firable items.
  void Range(workTask w) { RangeSwap(w); }
  /// RangeSwap of the class w whose marking is packed in markingKey, w.marking being
  /// unspecified: the marking is unpacked into w.marking first. A system that fires free
  /// classes by their keys takes the key as it is.
  virtual void RangeKey(std::string_view markingKey, workTask& w);
  /// The same, leaving in w the storage of the class before: a loop that fires into w next
  /// reuses it instead of allocating.
  virtual void RangeSwap(workTask& w) = 0;
};

/// The exploration of one net without firing groups, in the linear or the strong semantics.
/// Its classes keep sparse domains: the transitions with the static interval [0,w[ that are
/// free are not stored. With dense, every domain is computed whole, as the reference that the
/// tests compare the sparse computation with. With exact, the rules run in the order of
/// ugthan<true>: a class has firing times, and so has every successor it yields.
class system final : public SYSTEM {
 public:
  system(std::shared_ptr<const scg::net> n, bool isstrong, bool dense = false, bool exact = false);
  workTask Fire() override;
  bool FireInto(workTask& out) override;
  bool HasNext() const override { return pos_ != firables_.size(); }
  bool HasPriority() const override { return net_->HasPriority(); }
  bool Exact() const override { return exact_; }
  dbm InitDBM(const set::Set& enabled) const override;
  void Enabled(const marking& m, set::Set& out) const override { index_.enabled(*net_, m, out); }
  std::string Name(bool uselt) const override;
  const scg::net& Net() const override { return *net_; }
  void Next() override { pos_++; }
  std::vector<kprop> Props(bool uselt) const override;
  set::Set Fired() const override { return {firables_[pos_]}; }
  void RangeSwap(workTask& w) override { take(w, nullptr); }
  void RangeKey(std::string_view markingKey, workTask& w) override;
  bool FiresFree() const override { return freeSteps_; }
  bool FireFree(std::string& buf, size_t at, size_t& length, uint64_t& markingHash) override;
  int64_t FreeWidth(size_t item) override;

 private:
  std::shared_ptr<const scg::net> net_;
  netIndex index_;
  bool anyTimed_;     // whether some transition of the net is timed
  bool freeSteps_;    // whether every class has a domain of free transitions only
  set::Set touched_;  // scratch of index_.touchedBy
  // The number of transitions that the firing of t enables less those it disables, with
  // tokens_ holding the marking after it.
  int64_t enablingChange(int64_t t);
  // RangeSwap of w, whose marking is unpacked from *markingKey first when given.
  void take(workTask& w, const std::string_view* markingKey);
  // The successor by t computed on the dense domain of the current class, in sparse form.
  [[nodiscard]] bool fireDense(int64_t t, const set::Set& touched, workTask& out);
  // The successor of the dense w by t, by the rule of the semantics and order chosen.
  [[nodiscard]] bool fireWhole(const workTask& w, int64_t t, const set::Set& touched,
                               workTask& out);

  workTask workTask_;
  set::Set firables_;
  size_t pos_ = 0;
  bool isstrong_;
  bool dense_;
  bool exact_;
  // The current class's marking as counts and its enabled transitions as flags, kept so that a
  // firing tests only the transitions that read the places it changes.
  denseMarking tokens_;
  std::vector<char> isEnabled_;
  std::vector<uint32_t> seen_;  // per transition: the firing that last tested it
  uint32_t firing_ = 0;
  set::Set kept_;             // scratch: the stored rows that persist
  set::Set removed_, added_;  // scratch: transitions disabled and enabled by a firing
  sparseRows rows_;           // scratch: the stored rows of a successor
  // Per stored row of the current class: the bound it keeps when it persists, whichever
  // transition fires (wsparseLowers, ssparseUppers).
  std::vector<Coeff> persistent_;
  packedMarking packed_;  // the current class's marking, when freeSteps_
  workTask denseTask_;
};

/// "name" or, with uselt, name:"label" (name:"i" for an unlabelled transition).
std::string transitionName(const net& n, int64_t t, bool uselt);

}  // namespace scg
