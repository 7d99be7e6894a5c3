#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classes/hugearray.hpp"
#include "classes/progress.hpp"
#include "classes/system.hpp"
#include "classes/tables.hpp"
#include "net/errors.hpp"
#include "props/ctl.hpp"
#include "props/formula.hpp"
#include "props/ltl.hpp"
#include "runs/dates.hpp"

namespace props {

/// The answer to one property once decided: its truth value or bound, the class its evidence
/// run leads to (-1 when none) and, for the global properties decided without a run, the names
/// that decide it.
struct answer {
  bool decided = false;
  bool value = false;
  wide bound = 0;
  int64_t evidence = -1;
  std::string why;  // never fireable transitions, a stable place, a transition no longer live
};

/// A run of the net to a class: each firing's name as -path prints it, the transitions it fires,
/// its date, and the marking reached.
struct datedRun {
  std::vector<std::string> names;
  std::vector<set::Set> items;
  std::vector<scg::rational> dates;
  scg::marking reached;
};

/// Checks properties over one exploration of the state class graph of sys, filed in tab (which
/// must be empty). Classes are explored breadth first, so that they are numbered by their
/// distance from the initial class, and each is checked when it is expanded: a property is
/// decided by the first class that decides it and the exploration stops once all are.
class checker {
 public:
  checker(scg::SYSTEM& sys, scg::tables& tab, std::vector<property> ps);

  /// Explores until every property is decided or the graph is whole. Fails when a token count
  /// would exceed 64 bits. A progress, when given, is told the sizes reached.
  [[nodiscard]] scg::Status Run(scg::Progress* progress = nullptr);
  /// Whether Run expanded every class of the graph.
  bool Complete() const { return complete_; }
  /// The sizes reached: classes, markings, domains and the edges computed.
  scg::ProgressCounts Counts() const;
  const std::vector<answer>& Answers() const { return answers_; }
  /// For each property in order, "FORMULA <id> <value> TECHNIQUES ..." and its evidence: a dated
  /// run in the form of -path (names with labels when uselt) or the one line that decides it.
  /// Fails when a run gets no dates.
  scg::Result<std::string> Report(bool uselt);

  /// A shortest run from the initial class to class c (names with labels when uselt), dated;
  /// fails when its firings get no dates.
  scg::Result<datedRun> RunTo(int64_t c, bool uselt);
  /// The run through classes (class 0 first, each a successor of the one before), dated; fails
  /// when its firings get no dates.
  scg::Result<datedRun> RunAlong(const std::vector<int64_t>& classes, bool uselt);

  /// Whether some branching-time property is left unanswered because the net is timed: its
  /// state class graph does not keep them (see keepsBranching).
  bool RefusesBranching() const { return refusesBranching_; }
  /// The run that shows the answer to branching-time property k, once decided.
  const branchRun& BranchRun(size_t k) const { return branchRuns_[k]; }

 private:
  void check(int64_t c, const scg::marking& m, bool deadlock);
  void decide(size_t k, bool value, int64_t evidence);
  void finish();
  // Decides the linear-time properties, each by a search of its own product with the graph.
  scg::Status linear(scg::progressTicker& ticker);
  void liveness(answer& a);
  void branching();
  // Whether p is answered: its kind is known, and a branching-time one is asked of a net
  // whose class graph keeps it.
  bool answerable(const property& p) const;
  // The transitions each item fires from class c into fired, with stamp; the class is rebuilt.
  void stampFired(int64_t c, uint32_t stamp);

  scg::SYSTEM& sys_;
  scg::tables& tab_;
  std::vector<property> ps_;
  std::vector<answer> answers_;
  int64_t undecided_ = 0;
  bool needFired_ = false, needGraph_ = false, needStable_ = false;
  bool complete_ = false;
  int64_t edges_ = 0;
  scg::hugeArray<unsigned char> parent_;  // per class, 5 bytes: the class it was found from
  std::vector<uint32_t> fired_;           // per transition: the last expansion that fired it
  uint32_t stamp_ = 0;
  std::vector<char> everFired_;
  int64_t everFiredCount_ = 0;
  std::vector<int64_t> tokens_;  // the counts of the class checked, by place; 0 between checks
  std::vector<char> changed_;    // per place: its count differed from the initial one
  int64_t changedCount_ = 0;
  scg::workTask scratch_;
  std::unique_ptr<classGraph> graph_;              // the graph the linear-time products read
  std::vector<std::optional<classLasso>> lassos_;  // per property: its counter-example, if any
  bool keepsBranching_ = false, refusesBranching_ = false;
  std::vector<std::vector<classSet>> atomClasses_;  // per CTL property and atom: where it holds
  std::vector<branchRun> branchRuns_;
};

}  // namespace props
