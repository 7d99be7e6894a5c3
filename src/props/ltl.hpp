#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "classes/progress.hpp"
#include "classes/system.hpp"
#include "classes/tables.hpp"
#include "net/errors.hpp"
#include "props/buchi.hpp"
#include "props/formula.hpp"

namespace props {

/// The state class graph of sys, filed in tab, as the products of linear-time properties read
/// it: a class is expanded when first asked, keeping its successors and which atoms it
/// satisfies. A deadlock class is its own successor: a run that ends there stays there.
class classGraph {
 public:
  /// atoms: the state formulas the products read, numbered in that order.
  classGraph(scg::SYSTEM& sys, scg::tables& tab, std::vector<const formula*> atoms);

  /// Expands class c, when not yet done; fails when a token count would exceed 64 bits.
  [[nodiscard]] scg::Status Expand(int64_t c) { return Expanded(c) ? scg::Status{} : expand(c); }
  bool Expanded(int64_t c) const {
    return c < std::ssize(info_) && info_[static_cast<size_t>(c)].first >= 0;
  }
  /// The successors of c, which is expanded, each once, in increasing order.
  std::span<const int64_t> Successors(int64_t c) const {
    const info& i = info_[static_cast<size_t>(c)];
    return {succ_.data() + i.first, i.count};
  }
  bool Holds(int64_t c, int64_t atom) const {
    const uint64_t word = atom < 64 ? info_[static_cast<size_t>(c)].atoms
                                    : more_[static_cast<size_t>(c * (words_ - 1) + atom / 64 - 1)];
    return ((word >> (atom % 64)) & 1U) != 0;
  }
  bool Deadlock(int64_t c) const { return info_[static_cast<size_t>(c)].deadlock != 0; }
  /// The sizes reached: classes, markings, domains and the edges computed.
  scg::ProgressCounts Counts() const;
  scg::SYSTEM& System() const { return sys_; }
  scg::tables& Tables() const { return tab_; }

 private:
  scg::SYSTEM& sys_;
  scg::tables& tab_;
  std::vector<const formula*> atoms_;
  int64_t words_;
  // What the products read of a class, together: one cache line holds it.
  struct info {
    int64_t first = -1;  // where its successors start in succ_, -1 until expanded
    uint64_t atoms = 0;  // one bit for each of the first 64 atoms
    uint32_t count = 0;  // how many successors
    uint32_t deadlock = 0;
  };
  [[nodiscard]] scg::Status expand(int64_t c);

  std::vector<info> info_;       // per class
  std::vector<int64_t> succ_;    // the successors of the expanded classes
  std::vector<uint64_t> more_;   // per class, words_ - 1 words: the atoms past the first 64
  std::vector<uint32_t> fired_;  // per transition: the last expansion that fired it
  uint32_t stamp_ = 0;
  std::vector<int64_t> tokens_, ids_;
  scg::workTask cur_, scratch_;
  scg::classBatch batch_;
};

/// A run of the graph: classes[0] is the initial class, each class is a successor of the one
/// before, and the last one is followed by classes[loopFrom] again. When the loop is a deadlock
/// class repeated, it is the last class and the only one of the loop.
struct classLasso {
  std::vector<int64_t> classes;
  int64_t loopFrom = 0;
};

/// A run of g accepted by a, whose atom k is atom first + k of g, if one exists: the product of
/// g and a is searched depth first from the initial class, without recursion, and the search
/// stops at the first accepting cycle (a nested search from each accepting state, in the order
/// the outer search leaves them). Fails when a token count would exceed 64 bits. A ticker, when
/// given, is told the sizes reached.
scg::Result<std::optional<classLasso>> acceptedRun(classGraph& g, const buchi& a, int64_t first,
                                                   scg::progressTicker* ticker);

/// "# counter-example for ID", a "DATE NAME" line per firing of the prefix and one turn of the
/// loop of run, then the loop line of -diag -scenario with its warning, or "# deadlock: the run
/// stays in MARKING forever". When no dates allow the firings, the first line ends with ": " and
/// why, and nothing follows. Fails when a token count would exceed 64 bits.
scg::Result<std::string> counterExampleText(const classGraph& g, const classLasso& run,
                                            const std::string& id, bool uselt);

}  // namespace props
