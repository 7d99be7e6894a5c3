#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <vector>

#include "classes/progress.hpp"
#include "classes/pump.hpp"
#include "classes/system.hpp"
#include "classes/tables.hpp"
#include "lang/parser.hpp"
#include "net/errors.hpp"

namespace scg {

/// A state class graph: an exploration system paired with the tables it fills. Copies share
/// the system and the tables.
class SCG {
 public:
  SCG(std::shared_ptr<scg::SYSTEM> sys, std::shared_ptr<scg::tables> t);

  scg::SYSTEM& SYSTEM() const { return *system_; }
  scg::tables& tables() const { return *tables_; }
  bool HasPriority() const { return system_->HasPriority(); }
  const net& Net() const { return system_->Net(); }

  /// Explores the graph depth first from the initial class, numbering classes, markings and
  /// domains in order of first appearance. Fails when a token count would exceed 64 bits, when
  /// more than maxClasses classes are filed (0: no bound), and when a class on the search path
  /// is found to pump tokens forever: Unbounded() then holds the run that shows it.
  /// A progress, when given, is told the sizes reached every so many classes. Without
  /// successors, the successor lists are counted and not stored (when only the statistics are
  /// read): walkClass, the printers of edges and paths then find none. The lists of a net whose
  /// search path is watched for pumping loops are stored all the same.
  Status Generate(Progress* progress = nullptr, int64_t maxClasses = 0, bool successors = true);
  /// The run that proved the net unbounded, when Generate stopped on one.
  const std::optional<pumpingRun>& Unbounded() const { return unbounded_; }
  /// Walks a path of the generated graph given by its classes: for each class but the last,
  /// onStep(system) at the first item whose stored successor is the next class.
  template <class OnStep>
  void walkPath(const std::vector<int64_t>& classes, OnStep onStep) const {
    for (size_t k = 0; k + 1 < classes.size(); k++) {
      bool found = false;
      walkClass(
          classes[k], [](const workTask&) {},
          [&](const scg::SYSTEM& sys, int64_t target) {
            if (!found && target == classes[k + 1]) {
              onStep(sys);
              found = true;
            }
          });
    }
  }
  /// The transitions fired by each step of walkPath(classes).
  std::vector<set::Set> firedAlong(const std::vector<int64_t>& classes) const;
  /// "N classe(s), N marking(s), N domain(s), N transition(s)".
  void FprintStatistics(std::ostream& w) const;
  /// The full listing: header, then every class with its successors.
  void FprintV(std::ostream& w, bool uselt) const;
  /// The net text form of the explored net.
  void FprintNet(std::ostream& w) const;
  /// The IPTPN text of the explored net (getIPTPN), in one write.
  void FprintIPTPN(std::ostream& w) const;
  /// The class numbered c, rebuilt from its keys.
  workTask rebuildClass(int64_t c) const;
  /// Walks class c of a generated graph: onClass(the class rebuilt from its keys), then, for
  /// each item the system yields for it, onItem(system, target) with the successor stored for
  /// that item. The system must yield the items of a class in the same order every time.
  template <class OnClass, class OnItem>
  void walkClass(int64_t c, OnClass onClass, OnItem onItem) const {
    workTask task = rebuildClass(c);
    onClass(static_cast<const workTask&>(task));
    auto [first, last] = tables_->graph[c];
    for (system_->Range(std::move(task)); system_->HasNext() && first != last;
         system_->Next(), ++first) {
      onItem(static_cast<const scg::SYSTEM&>(*system_), *first);
    }
  }

 private:
  std::shared_ptr<scg::SYSTEM> system_;
  std::shared_ptr<scg::tables> tables_;
  std::optional<pumpingRun> unbounded_;
};

/// The class numbered c in r, rebuilt from its keys: the transitions of sys's net enabled in its
/// marking index the domain.
workTask rebuildClass(const scg::SYSTEM& sys, const reachables& r, int64_t c);
/// The same into w, reusing its storage; without enabled, w's enabled list is left empty (for
/// SYSTEM::RangeSwap, which finds it again).
void rebuildClassInto(const scg::SYSTEM& sys, const reachables& r, int64_t c, workTask& w,
                      bool enabled = true);
/// The text of the error that stops an exploration at the current item of sys.
Error tokenOverflow(const scg::SYSTEM& sys);

/// Parses r and returns the graph of the net in the linear or strong semantics. Ends the
/// process with "Error parsing file:..." when the net does not parse or its priorities are cyclic.
/// With exact, the classes are computed in the order of ugthan<true> (-exact).
SCG NewSCG(std::istream& r, bool isstrong, const inputFormat& format = {}, bool exact = false);

/// How many classes of r have a domain that no firing times meet (emptyDomain): classes that
/// the order of the default rules keeps and exact classes do not.
int64_t emptyDomainClasses(const reachables& r);

}  // namespace scg
