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

namespace scg {
class twosystem;
}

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
  const int64_t* successorsBegin(int64_t l) const {
    return succ_.data() + succBegin_[static_cast<size_t>(l)];
  }
  const int64_t* successorsEnd(int64_t l) const {
    return successorsBegin(l) + succCount_[static_cast<size_t>(l)];
  }
  /// Whether item k of local class l fires a fault (keepFaults).
  bool faulted(int64_t l, int64_t k) const {
    return faults_[succBegin_[static_cast<size_t>(l)] + static_cast<size_t>(k)] != 0;
  }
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
  // Expands classes for the next message: a round's worth, or, overlapping, until the exchange
  // under way is done.
  void expandSome(bool overlapping);
  // Fires the items of current_, a class this rank owns (local number c) or the class of a
  // guest record bound for rank guestOf. False when a firing fails.
  bool expandOwned(int64_t c, const scg::twosystem* twin, size_t& bytes);
  bool expandGuest(int guestOf, const scg::twosystem* twin, size_t& bytes);
  // The successor of these keys (of hashes mh and dh) of the class being expanded here as its
  // owner: filed into the next slot of succ_ when owned, else sent to its owner. The bytes sent.
  size_t successor(std::string_view markingKey, uint64_t mh, std::string_view dbmKey, uint64_t dh);
  // A class of another rank to expand as a guest when this rank has nothing of its own left in
  // the round, unless it was already one in the round.
  void seedGuest(std::string_view markingKey, std::string_view dbmKey, int owner);
  // Takes the successors sent to other ranks in the round, not yet seeded, as guests.
  void seedSent();
  // Drops the guests left to expand.
  void endWalk();
  // Gives back to the classes to expand those held a round ago that no guest record came for.
  void releaseHeld();
  // Expands, as their owner, the classes of guest records filed here that were not expanded yet.
  void adoptGuests(const std::string& in, const std::vector<size_t>& from);
  // Reads what every rank sent this one in a round.
  void fileArrivals(const std::string& in, const std::vector<size_t>& from);
  void fail(bool outOfMemory, std::string text);
  // Runs work unless this rank has failed; running out of memory in it is a failure.
  template <class Work>
  void guarded(Work work);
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
  // Per local class: whether it was expanded (here, or as a guest by another rank: 1), or is
  // held (2) while its own guest record may come; and where its successors start in succ_ and
  // how many there are.
  std::vector<char> expanded_;
  std::vector<uint64_t> succBegin_;
  std::vector<uint32_t> succCount_;
  std::vector<char> faults_;

  // Per rank: the successors, the numbers of its successors filed here and the counted keys
  // bound for it; for each successor sent to it,
  // the slot of succ_ that its number fills when it replies, a round later, in order.
  std::vector<std::string> out_, countOut_, replies_;
  // Per rank: the guest records bound for it, and how much of out_ was seeded as guests.
  std::vector<std::string> guestOut_;
  std::vector<size_t> seeded_;
  // Whether the last round left few classes to expand over all ranks.
  bool thin_ = true;
  // Whether fired_ holds the successor of the keys markingKey_ and dbmKey_, the last one
  // fired: expanded next, it needs no rebuilding.
  bool lastFired_ = false;
  // Classes held in the last round and in this one; those given back behind next_; how many
  // are held, and how many of them past next_; per rank, whether the guest records it sent last
  // come from a walk that goes on; whether the successors filed now are held.
  std::vector<int64_t> heldOld_, heldNew_, released_;
  int64_t held_ = 0, heldAhead_ = 0;
  std::vector<char> walkOn_;
  bool holding_ = false;
  // Classes past next_ already expanded (adopted); guests expanded and guest records adopted by
  // this rank in the round; how many guests a rank may expand in a round.
  int64_t aheadExpanded_ = 0, guestsRun_ = 0, adopted_ = 0, guestBudget_ = 4096;
  // The guests of the round, filed by their two keys end to end, and those left to expand
  // (number in guestSeen_, owner), the last one first.
  std::optional<scg::keyTable> guestSeen_;
  std::vector<std::pair<int64_t, int>> guests_;
  // Scratch: a guest's key, the keys of the class being expanded as a guest, its items.
  std::string guestKey_, guestClass_, guestItems_;
  // The guest records filed by the batch, with where their items start in the arrivals, and
  // those of the round to adopt: (local class, position).
  std::vector<size_t> batchGuests_;
  // The positions in the batch of successors to hold.
  std::vector<size_t> batchHold_;
  std::vector<std::pair<int64_t, size_t>> adopt_;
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
