#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "scg/errors.hpp"
#include "scg/system.hpp"
#include "scg/tables.hpp"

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
  /// domains in order of first appearance.
  void Generate();
  /// "N classe(s), N marking(s), N domain(s), N transition(s)".
  void FprintStatistics(std::ostream& w) const;
  /// The full listing: header, then every class with its successors.
  void FprintV(std::ostream& w, bool uselt) const;
  /// The net text form of the explored net.
  void FprintNet(std::ostream& w) const;
  /// The class numbered c, rebuilt from its keys.
  workTask rebuildClass(int64_t c) const;

 private:
  std::shared_ptr<scg::SYSTEM> system_;
  std::shared_ptr<scg::tables> tables_;
};

/// Parses r and returns the graph of the net in the linear or strong semantics. Ends the
/// process with "Error parsing file:..." when the net does not parse or its priorities are cyclic.
SCG NewSCG(std::istream& r, bool isstrong);

}  // namespace scg
