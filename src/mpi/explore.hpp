#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classes/progress.hpp"
#include "classes/system.hpp"
#include "classes/tables.hpp"
#include "main/progress.hpp"
#include "mpi/comm.hpp"

namespace dist {

/// Why a distributed exploration stopped short, the same on every rank.
struct failure {
  bool outOfMemory = false;
  std::string text;  // the message of another failure, from the lowest failing rank
};

/// The sizes the last exploration of this run reached, for a rank that runs out of memory
/// after it.
extern scg::ProgressCounts reached;

class partition;

/// Explores part, with the progress line when the run's standard error is a terminal, and
/// leaves the sizes reached in counts (and in reached). A failed exploration writes its message
/// on rank 0 (out of memory with the sizes reached) and gives the exit status, 1. Collective.
std::optional<int> exploreShown(partition& part, scg::ProgressCounts& counts);

/// The classes one rank owns and, when asked, their successors. A class belongs to the rank
/// ownerOf(stateHash(marking key hash, domain key hash)); markings and domains are counted
/// distinct over the whole graph by the rank that owns their own key. A class numbered l on
/// rank r has the global number l * size + r.
class partition {
 public:
  /// keepGraph: the successors of every class are kept, in the order of its items;
  /// keepFaults: so is whether each item is a fault firing (sys must then be a twosystem).
  partition(comm& c, scg::SYSTEM& sys, bool keepGraph, bool keepFaults);

  /// Explores from the initial class until no rank has a class left to expand. Collective.
  /// progress, on rank 0, sees the sizes summed over the ranks.
  std::optional<failure> explore(scg::Progress* progress);
  /// Classes, markings, domains and edges summed over the ranks. Collective.
  scg::ProgressCounts totals();

  int64_t globalId(int64_t local) const { return local * comm_.size() + comm_.rank(); }
  int ownerOfId(int64_t global) const { return static_cast<int>(global % comm_.size()); }
  int64_t localId(int64_t global) const { return global / comm_.size(); }
  /// The global number of the initial class.
  int64_t initial() const { return initial_; }

  int64_t classes() const { return local_.states.size(); }
  const scg::reachables& tables() const { return local_; }
  scg::SYSTEM& SYSTEM() const { return sys_; }
  /// The global numbers of the successors of local class l, in the order of its items.
  const int64_t* successorsBegin(int64_t l) const { return succ_.data() + succStart_[l]; }
  const int64_t* successorsEnd(int64_t l) const { return succ_.data() + succStart_[l + 1]; }
  /// Whether item k of local class l fires a fault (keepFaults).
  bool faulted(int64_t l, int64_t k) const { return faults_[succStart_[l] + k] != 0; }
  comm& Comm() const { return comm_; }

 private:
  // Files the class of the two keys on this rank, with the others of its batch: its number
  // then fills the successor slot `where` (>= 0), or goes back to rank -1 - where.
  void file(std::string_view markingKey, std::string_view dbmKey, int64_t where);
  // Files the classes of the batch in order, the lookups fetched ahead.
  void fileBatch();
  // Counts a marking or domain new to this rank on the rank that owns its key.
  void count(char kind, std::string_view key, uint64_t h);
  void countHere(char kind, std::string_view key, uint64_t h);
  // One round: expand some classes, send their successors, file what arrives.
  void expandSome();
  // Reads what every rank sent this one in a round.
  void fileArrivals(const std::string& in, const std::vector<size_t>& from);
  void fail(bool outOfMemory, std::string text);
  // Runs work unless this rank has failed; running out of memory in it is a failure.
  template <class Work>
  void guarded(Work work);
  // The exchange of the round; a rank without memory for it makes every rank fail.
  void exchange(const std::vector<std::string>& out, std::string& in, std::vector<size_t>& from);
  std::optional<failure> agreeOnFailure();

  comm& comm_;
  scg::SYSTEM& sys_;
  bool keepGraph_, keepFaults_;
  scg::reachables local_;
  scg::keyTable markingsOwned_, dbmsOwned_;
  int64_t edges_ = 0;
  int64_t next_ = 0;  // the next local class to expand
  int64_t initial_ = 0;
  std::vector<int64_t> succ_;
  std::vector<uint64_t> succStart_{0};
  std::vector<char> faults_;

  // Per rank: the successors, the numbers of its successors filed here and the counted keys
  // bound for it, and the message of the round made of them; for each successor sent to it,
  // the slot of succ_ that its number fills when it replies, a round later, in order.
  std::vector<std::string> out_, countOut_, replies_, message_;
  std::vector<std::vector<uint64_t>> pending_;
  std::vector<size_t> pendingHead_;
  std::string markingKey_, dbmKey_;
  scg::classBatch batch_;
  std::vector<int64_t> batchWhere_;
  scg::workTask fired_, current_;
  bool failed_ = false, outOfMemory_ = false;
  std::string failureText_;
  std::unique_ptr<char[]> reserve_;
};

}  // namespace dist
