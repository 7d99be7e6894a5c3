#include "mpi/explore.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <iostream>
#include <new>

#include "classes/dbm.hpp"
#include "classes/scg.hpp"
#include "net/errors.hpp"
#include "net/text.hpp"
#include "twin/twonet.hpp"

namespace dist {
namespace {

// A round ends when a rank has this many bytes of successors to send, or has expanded this
// many classes: rounds long enough to hide the exchange, short enough to keep the buffers in
// the cache (measured: at 10 million classes, rounds of 4 096 classes beat rounds of 32 768 by
// 5 to 15 %, and a run in one round is slower still).
constexpr size_t roundBytes = size_t{1} << 20;
constexpr int64_t roundClasses = 1 << 12;
// When fewer classes than this are left to expand over all ranks after a round, a rank whose
// classes run out expands the classes it sends to others, as their guest, and goes on with
// theirs from round to round while rounds stay this thin: on a deep and narrow graph the
// exchange costs more than a round's work. On a wide one, guests are mostly classes their
// owners reach on their own.
constexpr int64_t thinRound = 256;
// The fewest guests a rank may expand in a round, however few of the last ones were adopted,
// and the most.
constexpr int64_t minGuests = 64;
constexpr int64_t maxGuests = 1 << 16;
// Classes are filed in batches of this many, the lookups of a batch fetched ahead together.
constexpr size_t batchClasses = 1024;
// The successor slot of a class filed for nothing but itself, and of one filed from a guest
// record.
constexpr int64_t noSlot = INT64_MIN;
constexpr int64_t guestSlot = INT64_MIN + 1;

void appendKey(std::string& out, std::string_view key) {
  appendVarint(out, key.size());
  out.append(key);
}

std::string_view readKey(std::string_view in, size_t& pos) {
  const auto size = static_cast<size_t>(readVarint(in, pos));
  std::string_view key = in.substr(pos, size);
  pos += size;
  return key;
}

}  // namespace

scg::ProgressCounts reached;

namespace {

// The memory in use summed over the ranks, as of the last round.
int64_t memoryInUse = -1;

// Rank 0 under mpirun writes to a pipe that mpirun copies to its own standard error. The
// terminal, when there is one, is mpirun's: the standard error of the parent process, when
// rank 0 runs on mpirun's machine. Its descriptor, or -1.
int launcherTerminal() {
  if (::isatty(STDERR_FILENO) != 0) return STDERR_FILENO;
  const std::string parent = "/proc/" + std::to_string(::getppid()) + "/fd/2";
  const int fd = ::open(parent.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::isatty(fd) != 0) return fd;
  ::close(fd);
  return -1;
}

// The progress line of rank 0 when the standard error of the run is a terminal (its own, or
// that of mpirun on the same machine), with the memory in use summed over the ranks; none
// elsewhere.
std::unique_ptr<progress::statusLine> terminalProgress(const comm& c) {
  if (!c.root()) return nullptr;
  const int terminal = launcherTerminal();
  if (terminal < 0) return nullptr;
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  // The descriptor stays open for the columns of the terminal until the process ends.
  return std::make_unique<progress::statusLine>(
      std::cerr, now, [] { return memoryInUse; },
      [terminal] { return progress::terminalColumns(terminal); });
}

}  // namespace

std::optional<int> exploreShown(partition& part, scg::ProgressCounts& counts) {
  const comm& c = part.Comm();
  std::unique_ptr<progress::statusLine> line = terminalProgress(c);
  std::optional<failure> f = part.explore(line.get());
  if (line) line->Erase();
  counts = part.totals();
  reached = counts;
  if (!f) return std::nullopt;
  if (!c.root()) return 1;
  std::cerr << scg::logTimestamp() + " " +
                   (f->outOfMemory ? scg::outOfMemoryText(counts) : f->text) + "\n";
  std::cerr.flush();
  return 1;
}

partition::partition(comm& c, scg::SYSTEM& sys, bool keepGraph, bool keepFaults)
    : comm_(c), sys_(sys), keepGraph_(keepGraph || keepFaults), keepFaults_(keepFaults) {
  const auto n = static_cast<size_t>(c.size());
  out_.resize(n);
  countOut_.resize(n);
  replies_.resize(n);
  pending_.resize(n);
  pendingHead_.resize(n);
  guestOut_.resize(n);
  seeded_.resize(n);
  walkOn_.resize(n);
}

void partition::file(std::string_view markingKey, std::string_view dbmKey, int64_t where) {
  if (holding_) batchHold_.push_back(batch_.size());
  local_.addKeysToBatch(batch_, markingKey, dbmKey);
  batchWhere_.push_back(where);
  if (batch_.size() >= batchClasses) fileBatch();
}

void partition::fileBatch() {
  const int64_t markings = local_.markings.size(), dbms = local_.dbms.size(), before = classes();
  local_.addStates(batch_);
  const auto n = static_cast<size_t>(classes());
  expanded_.resize(n);
  // A class new here that a guest record names as a successor waits a round for its own
  // record: the rank that walks its parent is likely to walk it next.
  for (const size_t i : batchHold_) {
    const int64_t c = batch_.id(i);
    if (c < before || expanded_[static_cast<size_t>(c)] != 0) continue;
    expanded_[static_cast<size_t>(c)] = 2;
    heldNew_.push_back(c);
    held_++;
    heldAhead_++;
  }
  batchHold_.clear();
  if (keepGraph_) {
    succBegin_.resize(n);
    succCount_.resize(n);
  }
  size_t guest = 0;
  for (size_t i = 0; i < batch_.size(); i++) {
    const int64_t where = batchWhere_[i], id = globalId(batch_.id(i));
    if (where >= 0) {
      succ_[static_cast<size_t>(where)] = id;
    } else if (where == guestSlot) {
      adopt_.emplace_back(batch_.id(i), batchGuests_[guest++]);
    } else if (where != noSlot) {
      appendVarint(replies_[static_cast<size_t>(-1 - where)], static_cast<uint64_t>(id));
    }
  }
  batch_.clear();
  batchWhere_.clear();
  batchGuests_.clear();
  // The markings and domains new to this rank are counted where their keys belong.
  for (int64_t m = markings; m < local_.markings.size(); m++) {
    count('m', local_.markings.key(m), local_.markings.hashOf(m));
  }
  for (int64_t d = dbms; d < local_.dbms.size(); d++) {
    count('d', local_.dbms.key(d), local_.dbms.hashOf(d));
  }
}

void partition::count(char kind, std::string_view key, uint64_t h) {
  const int owner = ownerOf(h, comm_.size());
  if (owner == comm_.rank()) {
    countHere(kind, key, h);
    return;
  }
  std::string& out = countOut_[static_cast<size_t>(owner)];
  out += kind;
  appendKey(out, key);
}

void partition::countHere(char kind, std::string_view key, uint64_t h) {
  (kind == 'm' ? markingsOwned_ : dbmsOwned_).intern(key, h);
}

void partition::expandSome(bool overlapping) {
  const auto* twin = keepFaults_ ? dynamic_cast<const scg::twosystem*>(&sys_) : nullptr;
  size_t bytes = 0;
  lastFired_ = false;
  // The successors of classes adopted since the last round are not guests: their owners, or
  // the rank that expanded them as guests, have them already.
  for (size_t d = 0; d < out_.size(); d++) seeded_[d] = out_[d].size();
  // A walk of guests goes on from round to round while rounds are thin.
  if (!thin_) endWalk();
  bool walking = thin_;
  for (int64_t expanded = 0; expanded < roundClasses && bytes < roundBytes;) {
    if (overlapping && comm_.exchangeDone()) break;
    // The successors filed here join the classes to expand at once: a rank runs ahead
    // through its own classes without waiting for the end of the round.
    if (next_ == classes() && batch_.size() > 0) fileBatch();
    if (!released_.empty() || next_ < classes()) {
      int64_t c = 0;
      if (!released_.empty()) {
        c = released_.back();
        released_.pop_back();
        if (expanded_[static_cast<size_t>(c)] != 0) continue;
      } else {
        c = next_++;
        if (expanded_[static_cast<size_t>(c)] != 0) {
          (expanded_[static_cast<size_t>(c)] == 1 ? aheadExpanded_ : heldAhead_)--;
          continue;
        }
      }
      expanded_[static_cast<size_t>(c)] = 1;
      const scg::state st = local_.states.at(c);
      if (lastFired_ && local_.markings.key(st.marking) == markingKey_ &&
          local_.dbms.key(st.dbm) == dbmKey_) {
        std::swap(current_, fired_);
        current_.id = c;
      } else {
        scg::rebuildClassInto(sys_, local_, c, current_);
      }
      if (!expandOwned(c, twin, bytes)) return;
    } else {
      // Nothing of its own left in a thin round: rather than wait for the exchange, the rank
      // expands the classes it sends, and theirs, depth first, for their owners.
      if (!thin_) break;
      if (guestsRun_ >= guestBudget_) {
        endWalk();
        walking = false;
        break;
      }
      seedSent();
      if (guests_.empty()) break;
      const auto [g, owner] = guests_.back();
      guests_.pop_back();
      guestClass_.assign(guestSeen_->key(g));
      size_t pos = 0;
      const std::string_view markingKey = readKey(guestClass_, pos);
      const std::string_view dbmKey = std::string_view(guestClass_).substr(pos);
      if (lastFired_ && markingKey == markingKey_ && dbmKey == dbmKey_) {
        std::swap(current_, fired_);
      } else {
        scg::unpackMarkingKeyInto(markingKey, current_.marking);
        sys_.Enabled(current_.marking, current_.enabled);
        scg::unpackSparseDBMKeyInto(dbmKey, current_.dbm);
      }
      current_.id = -1;
      if (!expandGuest(owner, twin, bytes)) return;
      guestsRun_++;
    }
    expanded++;
  }
  fileBatch();
  // The walk goes on from the successors sent in this part of the round.
  if (walking) seedSent();
}

void partition::endWalk() {
  guests_.clear();
  guestSeen_.reset();
}

void partition::releaseHeld() {
  for (const int64_t c : heldOld_) {
    if (expanded_[static_cast<size_t>(c)] != 2) continue;
    expanded_[static_cast<size_t>(c)] = 0;
    held_--;
    if (c < next_) {
      released_.push_back(c);
    } else {
      heldAhead_--;
    }
  }
  heldOld_.swap(heldNew_);
  heldNew_.clear();
}

bool partition::expandOwned(int64_t c, const scg::twosystem* twin, size_t& bytes) {
  lastFired_ = false;
  sys_.RangeSwap(current_);
  const size_t begin = succ_.size();
  for (; sys_.HasNext(); sys_.Next()) {
    if (!sys_.FireInto(fired_)) {
      fail(false, scg::tokenOverflow(sys_).text);
      return false;
    }
    edges_++;
    if (twin != nullptr) faults_.push_back(twin->IsFaulted() ? 1 : 0);
    markingKey_.clear();
    scg::packMarkingKey(markingKey_, fired_.marking);
    dbmKey_.clear();
    scg::packDBMKey(dbmKey_, fired_.dbm);
    bytes += successor(markingKey_, scg::markingHash(fired_.marking), dbmKey_,
                       scg::keyTable::hash(dbmKey_));
    lastFired_ = true;
  }
  if (keepGraph_) {
    succBegin_[static_cast<size_t>(c)] = begin;
    succCount_[static_cast<size_t>(c)] = static_cast<uint32_t>(succ_.size() - begin);
  }
  return true;
}

size_t partition::successor(std::string_view markingKey, uint64_t mh, std::string_view dbmKey,
                            uint64_t dh) {
  const int owner = ownerOf(scg::reachables::stateHash(mh, dh), comm_.size());
  if (owner == comm_.rank()) {
    int64_t where = noSlot;
    if (keepGraph_) {
      where = static_cast<int64_t>(succ_.size());
      succ_.push_back(-1);
    }
    if (holding_) batchHold_.push_back(batch_.size());
    local_.addKeysToBatch(batch_, markingKey, mh, dbmKey, dh);
    batchWhere_.push_back(where);
    if (batch_.size() >= batchClasses) fileBatch();
    return 0;
  }
  std::string& out = out_[static_cast<size_t>(owner)];
  const size_t before = out.size();
  appendKey(out, markingKey);
  appendKey(out, dbmKey);
  if (keepGraph_) {
    pending_[static_cast<size_t>(owner)].push_back(succ_.size());
    succ_.push_back(-1);
  }
  return out.size() - before;
}

bool partition::expandGuest(int guestOf, const scg::twosystem* twin, size_t& bytes) {
  // A guest record: the keys of the class, the number of its items, then per item whether it
  // fires a fault (keepFaults) and the keys of its successor. The owner that has not expanded
  // the class yet takes its items from the record; a successor of this rank is filed here,
  // those of others become guests in turn.
  std::string& out = guestOut_[static_cast<size_t>(guestOf)];
  const size_t before = out.size();
  size_t pos = 0;
  const std::string_view markingKey = readKey(guestClass_, pos);
  appendKey(out, markingKey);
  appendKey(out, std::string_view(guestClass_).substr(pos));
  guestItems_.clear();
  uint64_t items = 0;
  lastFired_ = false;
  sys_.RangeSwap(current_);
  for (; sys_.HasNext(); sys_.Next()) {
    if (!sys_.FireInto(fired_)) {
      fail(false, scg::tokenOverflow(sys_).text);
      return false;
    }
    items++;
    if (keepFaults_) guestItems_ += (twin != nullptr && twin->IsFaulted()) ? '1' : '0';
    markingKey_.clear();
    scg::packMarkingKey(markingKey_, fired_.marking);
    dbmKey_.clear();
    scg::packDBMKey(dbmKey_, fired_.dbm);
    appendKey(guestItems_, markingKey_);
    appendKey(guestItems_, dbmKey_);
    const uint64_t mh = scg::markingHash(fired_.marking), dh = scg::keyTable::hash(dbmKey_);
    const int owner = ownerOf(scg::reachables::stateHash(mh, dh), comm_.size());
    if (owner == comm_.rank()) {
      local_.addKeysToBatch(batch_, markingKey_, mh, dbmKey_, dh);
      batchWhere_.push_back(noSlot);
      if (batch_.size() >= batchClasses) fileBatch();
    } else {
      seedGuest(markingKey_, dbmKey_, owner);
    }
    lastFired_ = true;
  }
  appendVarint(out, items);
  out += guestItems_;
  bytes += out.size() - before;
  return true;
}

void partition::seedGuest(std::string_view markingKey, std::string_view dbmKey, int owner) {
  if (!guestSeen_) guestSeen_.emplace();
  guestKey_.clear();
  appendKey(guestKey_, markingKey);
  guestKey_ += dbmKey;
  const auto [g, added] = guestSeen_->intern(guestKey_);
  if (added) guests_.emplace_back(g, owner);
}

void partition::seedSent() {
  for (size_t d = 0; d < out_.size(); d++) {
    const std::string_view sent(out_[d]);
    for (size_t& pos = seeded_[d]; pos < sent.size();) {
      const std::string_view markingKey = readKey(sent, pos);
      const std::string_view dbmKey = readKey(sent, pos);
      seedGuest(markingKey, dbmKey, static_cast<int>(d));
    }
  }
}

void partition::fileArrivals(const std::string& in, const std::vector<size_t>& from) {
  const std::string_view all(in);
  for (size_t source = 0; source + 1 < from.size(); source++) {
    size_t pos = from[source];
    // A rank that has failed sends nothing; the run stops after this round.
    if (pos == from[source + 1]) continue;
    // Whether the source walks guests from round to round; the successors this rank owns,
    // which it files (those new from a walk are held)...
    walkOn_[source] = all[pos++] == '1' ? 1 : 0;
    const size_t successorsEnd = static_cast<size_t>(readVarint(all, pos)) + pos;
    holding_ = walkOn_[source] != 0;
    while (pos < successorsEnd) {
      const std::string_view markingKey = readKey(all, pos);
      const std::string_view dbmKey = readKey(all, pos);
      file(markingKey, dbmKey, keepGraph_ ? -1 - static_cast<int64_t>(source) : noSlot);
    }
    holding_ = false;
    // ...the numbers of the successors it sent the round before, in the order it sent them...
    const size_t repliesEnd = static_cast<size_t>(readVarint(all, pos)) + pos;
    std::vector<uint64_t>& slots = pending_[source];
    size_t& head = pendingHead_[source];
    while (pos < repliesEnd) succ_[slots[head++]] = static_cast<int64_t>(readVarint(all, pos));
    if (head == slots.size()) {
      slots.clear();
      head = 0;
    }
    // ...the classes it expanded for this rank as a guest...
    const size_t guestsEnd = static_cast<size_t>(readVarint(all, pos)) + pos;
    while (pos < guestsEnd) {
      const std::string_view markingKey = readKey(all, pos);
      const std::string_view dbmKey = readKey(all, pos);
      batchGuests_.push_back(pos);
      const auto items = readVarint(all, pos);
      for (uint64_t k = 0; k < items; k++) {
        if (keepFaults_) pos++;
        readKey(all, pos);
        readKey(all, pos);
      }
      file(markingKey, dbmKey, guestSlot);
    }
    // ...and the markings and domains it counts.
    while (pos < from[source + 1]) {
      const char kind = all[pos++];
      const std::string_view key = readKey(all, pos);
      countHere(kind, key, kind == 'm' ? scg::markingKeyHash(key) : scg::keyTable::hash(key));
    }
  }
  fileBatch();
  adoptGuests(in, from);
  releaseHeld();
}

void partition::adoptGuests(const std::string& in, const std::vector<size_t>& from) {
  const std::string_view all(in);
  std::vector<std::pair<int64_t, size_t>> adopt;
  adopt.swap(adopt_);
  for (const auto& [c, at] : adopt) {
    char& state = expanded_[static_cast<size_t>(c)];
    if (state == 1) continue;
    adopted_++;
    // A class past next_ is skipped when next_ reaches it; a held one before next_ is in no
    // queue.
    if (c >= next_) aheadExpanded_++;
    if (state == 2) {
      held_--;
      if (c >= next_) heldAhead_--;
    }
    state = 1;
    size_t pos = at;
    const auto source =
        static_cast<size_t>(std::upper_bound(from.begin(), from.end(), at) - from.begin()) - 1;
    holding_ = walkOn_[source] != 0;
    // The rank that expanded the guest has filed the successors it owns: without the graph to
    // keep, they need not go back to it.
    const int guestOf = keepGraph_ ? -1 : static_cast<int>(source);
    const size_t begin = succ_.size();
    const auto items = readVarint(all, pos);
    for (uint64_t k = 0; k < items; k++) {
      edges_++;
      if (keepFaults_) faults_.push_back(all[pos++] == '1' ? 1 : 0);
      const std::string_view markingKey = readKey(all, pos);
      const std::string_view dbmKey = readKey(all, pos);
      const uint64_t mh = scg::markingKeyHash(markingKey), dh = scg::keyTable::hash(dbmKey);
      if (guestOf >= 0 && ownerOf(scg::reachables::stateHash(mh, dh), comm_.size()) == guestOf) {
        continue;
      }
      successor(markingKey, mh, dbmKey, dh);
    }
    holding_ = false;
    if (keepGraph_) {
      succBegin_[static_cast<size_t>(c)] = begin;
      succCount_[static_cast<size_t>(c)] = static_cast<uint32_t>(succ_.size() - begin);
    }
  }
  fileBatch();
}

void partition::fail(bool outOfMemory, std::string text) {
  if (outOfMemory) reserve_.reset();
  if (failed_ && outOfMemory_) return;
  failed_ = true;
  outOfMemory_ = outOfMemory;
  failureText_ = std::move(text);
}

std::optional<failure> partition::agreeOnFailure() {
  std::string mine = !failed_ ? "" : outOfMemory_ ? "M" : "E" + failureText_;
  std::vector<std::string> all = comm_.gather(mine);
  std::string verdict;
  for (const std::string& t : all) {
    if (t == "M") {
      verdict = t;
      break;
    }
    if (verdict.empty()) verdict = t;
  }
  comm_.broadcast(verdict);
  if (verdict == "M") return failure{true, ""};
  return failure{false, verdict.substr(1)};
}

template <class Work>
void partition::guarded(Work work) {
  if (failed_) return;
  try {
    work();
  } catch (const std::bad_alloc&) {
    fail(true, "");
  }
}

std::optional<failure> partition::explore(scg::Progress* progress) {
  reserve_.reset(new char[1 << 20]);
  const size_t n = out_.size();
  std::string in;
  std::vector<size_t> from;
  try {
    scg::workTask w;
    w.marking = sys_.Net().initialMarking;
    sys_.Enabled(w.marking, w.enabled);
    w.dbm = sys_.InitDBM(w.enabled);
    scg::packMarkingKey(markingKey_, w.marking);
    scg::packDBMKey(dbmKey_, w.dbm);
    const int owner = ownerOf(
        scg::reachables::stateHash(scg::markingHash(w.marking), scg::keyTable::hash(dbmKey_)),
        comm_.size());
    // The first class its owner files: local number 0.
    initial_ = owner;
    if (owner == comm_.rank()) {
      file(markingKey_, dbmKey_, noSlot);
      fileBatch();
    }
  } catch (const std::bad_alloc&) {
    fail(true, "");
  }
  std::string send;
  std::vector<size_t> sendFrom(n + 1);
  std::vector<int64_t> sums;
  int64_t lastGuests = 0;
  for (;;) {
    guarded([&] { expandSome(false); });
    // One message to each rank per round: whether this rank's walk of guests goes on, the
    // successors it owns, the numbers of those it sent the round before, the classes expanded
    // for it as a guest, the markings and domains it counts. A rank that has failed sends
    // nothing.
    int64_t waiting = 0;
    guarded([&] {
      for (size_t d = 0; d < n; d++) {
        sendFrom[d] = send.size();
        send += guests_.empty() ? '0' : '1';
        for (std::string* part : {&out_[d], &replies_[d], &guestOut_[d]}) {
          appendVarint(send, part->size());
          send += *part;
        }
        send += countOut_[d];
        waiting += static_cast<int64_t>(out_[d].size() + replies_[d].size() + guestOut_[d].size() +
                                        countOut_[d].size());
        out_[d].clear();
        replies_[d].clear();
        guestOut_[d].clear();
        countOut_[d].clear();
      }
    });
    if (failed_) {
      send.clear();
      sendFrom.assign(n + 1, 0);
    } else {
      sendFrom[n] = send.size();
    }
    comm_.startExchange(
        send, sendFrom,
        {classes() - next_ + waiting + static_cast<int64_t>(released_.size()) + held_, classes(),
         markingsOwned_.size(), dbmsOwned_.size(), edges_, failed_ ? 1 : 0,
         progress::residentBytes(),
         classes() - next_ - aheadExpanded_ - heldAhead_ + static_cast<int64_t>(released_.size()),
         guestsRun_, adopted_});
    guestsRun_ = 0;
    adopted_ = 0;
    // While the messages travel, the rank goes on with its own classes.
    guarded([&] { expandSome(true); });
    const bool exchanged = comm_.finishExchange(in, from, sums);
    memoryInUse = sums[6];
    thin_ = sums[7] < thinRound;
    // Guests that their owners had already expanded are wasted: the next rounds take a few
    // times as many as were adopted. Adoptions are counted a round after the guests were
    // expanded: the budget follows the guests of the round before.
    if (lastGuests > 0) guestBudget_ = std::clamp<int64_t>(8 * sums[9], minGuests, maxGuests);
    lastGuests = sums[8];
    if (progress != nullptr) progress->Report({sums[1], sums[2], sums[3], sums[4]});
    // Every rank knows whether the exchange failed, and whether some rank had failed before.
    if (!exchanged) fail(true, "");
    if (!exchanged || sums[5] > 0) return agreeOnFailure();
    if (sums[0] == 0) return std::nullopt;
    guarded([&] { fileArrivals(in, from); });
  }
}

scg::ProgressCounts partition::totals() {
  const std::vector<int64_t> sums =
      comm_.sum({classes(), markingsOwned_.size(), dbmsOwned_.size(), edges_});
  return {sums[0], sums[1], sums[2], sums[3]};
}

}  // namespace dist
