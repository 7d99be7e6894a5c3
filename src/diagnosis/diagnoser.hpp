#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "classes/progress.hpp"
#include "classes/tables.hpp"
#include "net/errors.hpp"
#include "twin/twonet.hpp"

namespace scg {

/// Decides whether a fault is diagnosable: searches the linear state class graph of the twin
/// machine depth first for a fault firing followed by a reachable cycle.
class Diagnoser {
 public:
  virtual ~Diagnoser() = default;
  /// Runs the search; stops at the first counter-example. Fails when a token count would
  /// exceed 64 bits and when more than maxClasses classes are filed (0: no bound). A progress,
  /// when given, is told the sizes reached every so many steps.
  virtual Status Explore(Progress* progress = nullptr, int64_t maxClasses = 0) = 0;
  /// The text of the twin net.
  virtual void FprintNet(std::ostream& w) const = 0;
  /// The twin net.
  virtual const net& Net() const = 0;
  /// The verdict and the sizes of the tables.
  virtual void FprintStatistics(std::ostream& w) const = 0;
  /// The verdict and, for a net that is not diagnosable, the counter-example path.
  virtual void FprintV(std::ostream& w, bool uselt) const = 0;
  /// The classes, markings and domains filed so far.
  virtual const scg::reachables& Tables() const = 0;
  /// For a fault that is not diagnosable, the counter-example as a dated run of the twin machine
  /// that loops forever, then told as the runs of the two copies and what they show; nothing for
  /// a diagnosable fault. Fails when a token count would exceed 64 bits on the way.
  virtual Status FprintScenario(std::ostream& w, bool uselt) const = 0;
  /// For a fault that is not diagnosable, a warning line when the loop of the counter-example
  /// cannot let time pass without bound; nothing otherwise. Fails when a token count would
  /// exceed 64 bits on the way.
  virtual Status FprintLoopWarning(std::ostream& w) const = 0;
  /// "# detection delay: ..." for the fault: how long after it the twin machine can still run.
  /// Fails when a bound or a token count exceeds 64 bits.
  virtual Status FprintDelay(std::ostream& w) const = 0;
};

/// The depth-first diagnoser over the twin net. Each entry of the search path is a class number
/// and the position of its current firing; a class is rebuilt from its keys when the search
/// comes back to it, so the path costs two numbers per class.
class diagnoser final : public Diagnoser {
 public:
  /// original is the net whose twin tn is: it names the transitions of the scenario. With
  /// exact, the twin machine's classes are exact (twosystem).
  diagnoser(std::shared_ptr<const scg::twonet> tn, std::shared_ptr<const net> original,
            bool exact = false);
  Status Explore(Progress* progress = nullptr, int64_t maxClasses = 0) override;
  void FprintNet(std::ostream& w) const override;
  const net& Net() const override { return *twonet_->net; }
  void FprintStatistics(std::ostream& w) const override;
  void FprintV(std::ostream& w, bool uselt) const override;
  const scg::reachables& Tables() const override { return reachables_; }
  Status FprintScenario(std::ostream& w, bool uselt) const override;
  Status FprintLoopWarning(std::ostream& w) const override;
  Status FprintDelay(std::ostream& w) const override;

  bool isdiag = true;
  int64_t loop = 0;  ///< the class at which the counter-example closes

  struct entry {
    int64_t id;
    size_t pos;
  };
  const std::vector<entry>& stack() const { return stack_; }
  const scg::reachables& reachables() const { return reachables_; }
  const std::shared_ptr<const scg::twonet>& twin() const { return twonet_; }
  const net& original() const { return *original_; }
  bool exact() const { return sys_.Exact(); }

 private:
  void pushState(workTask& task);
  void popState(bool incycle);
  bool checkStack(int64_t id);
  /// Makes sys_ iterate over the class of e, positioned at e's current firing.
  void resume(const entry& e) const;

  std::shared_ptr<const scg::twonet> twonet_;
  std::shared_ptr<const net> original_;
  scg::reachables reachables_;
  int64_t faulted_ = 0;
  std::vector<bool> leadstocycle_;
  std::vector<bool> islive_;
  std::vector<entry> stack_;
  mutable twosystem sys_;
};

/// The statistics block of a diagnosis: the verdict (with the counter-example's length when
/// not diagnosable) and the classes, markings and domains of c.
std::string diagnosisStatistics(bool diagnosable, int64_t length, const ProgressCounts& c);
/// One step of a counter-example's listing: the firing named name as an arrow.
void appendFiringArrow(std::string& out, const std::string& name);

/// Parses r and returns the diagnoser of its twin net for the fault label. Ends the process on a
/// parse error, on priorities and on a net with a partition, in that order.
std::unique_ptr<Diagnoser> NewDiagnoser(std::istream& r, const std::string& fault,
                                        const inputFormat& format = {}, bool exact = false);

}  // namespace scg
