#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes/dbm.hpp"
#include "classes/hugearray.hpp"
#include "classes/progress.hpp"

namespace scg {

/// Numbers in the tables take 40 bits: room for a million million classes, far past what
/// memory holds. Filing one more throws std::bad_alloc, as memory running out would.
constexpr int64_t tableLimit = (int64_t{1} << 40) - 1;

/// Throws std::bad_alloc unless id can be filed: a new number must fit in 40 bits, and so must
/// the number + 1 that an index slot holds.
inline void checkRoom(int64_t id) {
  if (id >= tableLimit) throw std::bad_alloc();
}

/// An index slot word: the top 24 bits of a hash above a number + 1 (0 when free).
constexpr uint64_t idMask = (uint64_t{1} << 40) - 1;
constexpr uint64_t tagMask = ~idMask;

/// Numbers of 40 bits stored in 5 bytes, low byte first.
inline void put40(unsigned char* p, uint64_t v) {
  for (int k = 0; k < 5; k++) p[k] = static_cast<unsigned char>(v >> (8 * k));
}
inline uint64_t get40(const unsigned char* p) {
  uint64_t v = 0;
  for (int k = 0; k < 5; k++) v |= static_cast<uint64_t>(p[k]) << (8 * k);
  return v;
}

/// Fetches the cache line at p ahead of its use; a hint only.
inline void prefetch(const void* p) { __builtin_prefetch(p); }

/// Interns byte strings: every distinct key gets the next number from 0, in order of first
/// appearance. Keys are stored end to end, so the key of a number is read back directly. An
/// index slot holds a short key itself, and where a longer one is stored, beside the number: a
/// lookup reads the slot, and the bytes of a longer key straight from there.
class keyTable {
 public:
  /// A table whose index slots take slotWords words (2 or 4): keys of up to 8 × slotWords − 9
  /// bytes are held in their slots. Wider slots spare a table of many mid-sized keys a second
  /// read per lookup, at the price of their room.
  explicit keyTable(size_t slotWords = 2);
  static uint64_t hash(std::string_view key);
  /// The number of key and whether it was filed by this call.
  std::pair<int64_t, bool> intern(std::string_view key) { return intern(key, hash(key)); }
  /// The same, for the hash h of key.
  std::pair<int64_t, bool> intern(std::string_view key, uint64_t h);
  int64_t size() const { return static_cast<int64_t>(ends_.size()); }
  std::string_view key(int64_t id) const;
  /// The hash of the key of id.
  uint64_t hashOf(int64_t id) const { return hashes_[static_cast<size_t>(id)]; }

  /// Lookups by hash h fetched ahead in two steps, the second a step later: the slot, then
  /// the bytes of the likely key when they are not in it.
  void prefetchSlot(uint64_t h) const { prefetch(slotAt(h & mask_)); }
  void prefetchKey(uint64_t h) const;
  /// Reading the key of id back, fetched ahead in two steps, the second a step later: where
  /// it ends, then its bytes.
  void prefetchEnd(int64_t id) const { prefetch(&ends_[static_cast<size_t>(id)]); }
  void prefetchBytes(int64_t id) const {
    const std::string_view k = key(id);
    prefetch(k.data());
    if (k.size() > 1) prefetch(k.data() + k.size() - 1);
  }

 private:
  // A slot is slotWords_ words. Its first: the top 24 bits of the hash above the number + 1 (0
  // when free). The others: a key of at most 8 × slotWords_ − 9 bytes in its inline form, compared
  // without reading bytes_; for a longer one, where it starts in bytes_ (39 bits) below its length
  // (24 bits, all ones for a longer key: then its length is read from ends_), then zeros.
  static constexpr size_t maxWords = 4;
  static constexpr uint64_t longKey = (uint64_t{1} << 24) - 1;
  static constexpr uint64_t inlineFlag = uint64_t{1} << 63;
  const uint64_t* slotAt(size_t i) const { return slots_.data() + i * slotWords_; }
  // Writes the slot of key id, of hash h, at i, in slots of W words.
  template <size_t W>
  void fill(size_t i, uint64_t h, int64_t id);
  // The lookup of key k, of hash h, in slots of W words.
  template <size_t W>
  std::pair<int64_t, bool> internIn(std::string_view k, uint64_t h);
  // Whether slot, whose tag matches, holds k, a key too long to be held in a slot.
  template <size_t W>
  bool holdsLong(const uint64_t* slot, std::string_view k) const;
  template <size_t W>
  void grow();

  size_t slotWords_;
  size_t mask_;  // the number of slots − 1
  hugeArray<char> bytes_;
  hugeArray<uint64_t> ends_;    // ends_[i]: end of key i in bytes_
  hugeArray<uint64_t> hashes_;  // hashes_[i]: hash of key i, to refile without reading keys
  hugeArray<uint64_t> slots_;
};

/// A class: the numbers of its marking and of its domain.
struct state {
  int64_t marking;
  int64_t dbm;
  bool operator==(const state&) const = default;
};

/// Numbers the distinct states in order of first appearance. An index slot holds the whole
/// state beside its number: a lookup reads one slot and nothing else. A table is filed under
/// one hash function throughout: hash below, or the one a caller passes.
class stateTable {
 public:
  stateTable();
  /// A hash of s by its two numbers.
  static uint64_t hash(state s);
  std::pair<int64_t, bool> intern(state s) {
    return intern(s, hash(s), [](state t) { return hash(t); });
  }
  /// The same, for the hash h of s; hashOf(t) gives the hash of any state t filed, to refile
  /// them as the index grows.
  template <class HashOf>
  std::pair<int64_t, bool> intern(state s, uint64_t h, HashOf hashOf) {
    return intern(s, h, hashOf, [](int64_t, state) { return false; });
  }
  /// The same in a table where some states were filed by append: unindexed(id, t) says which,
  /// and they are left out of the index as it grows.
  template <class HashOf, class Unindexed>
  std::pair<int64_t, bool> intern(state s, uint64_t h, HashOf hashOf, Unindexed unindexed) {
    const slot want = slotOf(s, -1);
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    for (; slots_[i].high != 0; i = (i + 1) & mask) {
      if (slots_[i].low == want.low && (slots_[i].high & lowBits) == want.high) {
        return {static_cast<int64_t>(slots_[i].high >> 16) - 1, false};
      }
    }
    const int64_t id = size();
    checkRoom(id);
    put(id, s);
    slots_[i] = slotOf(s, id);
    if (++indexed_ * 4 > static_cast<int64_t>(slots_.size()) * 3) grow(hashOf, unindexed);
    return {id, true};
  }
  /// Files s under the next number without indexing it: the caller finds it again by other
  /// means, and never looks it up here.
  int64_t append(state s) {
    const int64_t id = size();
    checkRoom(id);
    put(id, s);
    return id;
  }
  int64_t size() const { return static_cast<int64_t>(states_.size() / 10); }
  state at(int64_t id) const {
    const unsigned char* p = states_.data() + 10 * static_cast<size_t>(id);
    return {static_cast<int64_t>(get40(p)), static_cast<int64_t>(get40(p + 5))};
  }

  /// Fetches the slot of a lookup by hash h ahead.
  void prefetchSlot(uint64_t h) const { prefetch(&slots_[h & (slots_.size() - 1)]); }
  /// Fetches the two numbers of state id ahead.
  void prefetchState(int64_t id) const {
    const size_t at = 10 * static_cast<size_t>(id);
    if (at < states_.size()) prefetch(states_.data() + at);
  }

 private:
  // The marking (40 bits) below the low 24 bits of the domain; the high 16 bits of the
  // domain below the number + 1 (40 bits). A free slot is all zero.
  struct slot {
    uint64_t low;
    uint64_t high;
  };
  static constexpr uint64_t lowBits = 0xFFFF;
  static slot slotOf(state s, int64_t id) {
    const auto m = static_cast<uint64_t>(s.marking), d = static_cast<uint64_t>(s.dbm);
    return {m | d << 40, d >> 24 | static_cast<uint64_t>(id + 1) << 16};
  }
  template <class HashOf, class Unindexed>
  void grow(HashOf hashOf, Unindexed unindexed) {
    // The slots are emptied and doubled where they are (the pages in use are zeroed again,
    // not given back and taken anew); refiling hashes the states.
    const size_t size = slots_.size() * 2;
    slots_.resize(0);
    slots_.resize(size);
    // Refiling writes all over them.
    slots_.populate();
    const size_t mask = size - 1;
    // The slots are written in random order: each is fetched a few states ahead of its write.
    constexpr int64_t ahead = 8;
    uint64_t hashes[ahead];
    const int64_t n = this->size();
    for (int64_t id = 0; id < n + ahead; id++) {
      if (const int64_t back = id - ahead; back >= 0) {
        const state s = at(back);
        if (!unindexed(back, s)) {
          size_t i = hashes[back % ahead] & mask;
          while (slots_[i].high != 0) i = (i + 1) & mask;
          slots_[i] = slotOf(s, back);
        }
      }
      if (id < n) {
        const uint64_t h = hashOf(at(id));
        hashes[id % ahead] = h;
        prefetch(&slots_[h & mask]);
      }
    }
  }

  void put(int64_t id, state s) {
    states_.resize(10 * static_cast<size_t>(id + 1));
    unsigned char* p = states_.data() + 10 * static_cast<size_t>(id);
    put40(p, static_cast<uint64_t>(s.marking));
    put40(p + 5, static_cast<uint64_t>(s.dbm));
  }

  hugeArray<unsigned char> states_;  // the two numbers of each state, 5 bytes each
  hugeArray<slot> slots_;
  int64_t indexed_ = 0;  // the states in slots_
};

/// Classes waiting to be filed together: the packed marking and domain keys of each, end to
/// end, with their hashes, and, once filed, their numbers.
class classBatch {
 public:
  void clear();
  /// Adds the keys of w and hashes them.
  void add(const workTask& w);
  /// Adds a class by its packed keys and hashes them.
  void addKeys(std::string_view markingKey, std::string_view dbmKey);
  /// The same for keys whose hashes (markingKeyHash, keyTable::hash) are known.
  void addKeys(std::string_view markingKey, uint64_t markingHash, std::string_view dbmKey,
               uint64_t dbmHash);
  /// Adds a class of free transitions only, by its packed marking key and the markingKeyHash of
  /// that key, in a system where the marking determines the number of its enabled transitions:
  /// that number is asked only when the marking is new (reachables::addStates). Its domain key
  /// reads as empty until then.
  void addFree(std::string_view markingKey, uint64_t markingHash);
  /// Where a marking key is written in place: the bytes of keyBuffer() from bytes() on may be
  /// overwritten, and the buffer grown; addFree(length, markingHash) then adds the class whose
  /// key is the length bytes written there. A successor packed there is not copied again.
  std::string& keyBuffer() { return keys_; }
  void addFree(size_t length, uint64_t markingHash);
  size_t size() const { return items_.size(); }
  /// The bytes of the keys held.
  size_t bytes() const { return used_; }
  std::string_view markingKey(size_t i) const;
  std::string_view dbmKey(size_t i) const;
  /// After filing: the class number of item i and whether it was known before.
  int64_t id(size_t i) const { return ids_[i]; }
  bool known(size_t i) const { return known_[i] != 0; }

 private:
  friend struct reachables;
  // Adds a class by its keys and the hash of its marking key, the rest to be filled.
  void pushKeys(std::string_view markingKey, uint64_t markingHash, std::string_view dbmKey);
  // Hashes the domain key of the last class; mayBeFree false when its domain cannot be a free
  // one, which spares the test of its key.
  void hashLast(bool mayBeFree = true);

  // Keys packed by a caller (add) are appended once keys_ is cut back to used_; keys written in
  // place (keyBuffer) leave it longer, so that it is not filled again at every key.
  std::string keys_;
  size_t used_ = 0;         // the bytes of keys_ held
  size_t keysFetched_ = 0;  // the classes whose key bytes were fetched ahead
  // Per class, in one record so that adding one grows one array: where its two keys end in
  // keys_, the hash of its marking key, those of its domain key and of the class when it is
  // not free (0 otherwise), and its width when every transition is free, freeUnknown when that
  // width is yet to be asked, else −1.
  struct item {
    size_t markingEnd, dbmEnd;
    uint64_t markingHash, dbmHash, stateHash;
    int64_t freeWidth;
  };
  std::vector<item> items_;
  static constexpr int64_t freeUnknown = -2;
  std::vector<int64_t> ids_;
  std::vector<char> known_;
};

/// The classes, markings and domains met so far, filed by their keys.
///
/// A class whose enabled transitions are all free has the domain that their number determines,
/// and the marking determines that number: such a class is found from its marking alone, one
/// lookup instead of three. The first one of each marking is kept beside it and left out of the
/// class index; the domain of each width is numbered once.
struct reachables {
  stateTable states;
  keyTable markings;
  /// Domain keys are mostly longer than a marking's: their slots hold up to 23 bytes.
  keyTable dbms{4};

  /// A class is filed under a hash of the hashes of its two keys, known before the keys are
  /// looked up: all three lookups of a class can be fetched ahead at once. A marking key is
  /// filed under markingKeyHash, a domain key under keyTable::hash.
  static uint64_t stateHash(uint64_t markingHash, uint64_t dbmHash);

  /// Files the marking, the domain and the class of w: (class number, already known).
  std::pair<int64_t, bool> addState(const workTask& w);
  /// Adds w to b and fetches ahead the index slots its filing will read: they arrive while the
  /// next successors are fired.
  void addToBatch(classBatch& b, const workTask& w) const;
  /// The same for a class given by its packed keys.
  void addKeysToBatch(classBatch& b, std::string_view markingKey, std::string_view dbmKey) const;
  void addKeysToBatch(classBatch& b, std::string_view markingKey, uint64_t markingHash,
                      std::string_view dbmKey, uint64_t dbmHash) const;
  /// The same for a class of free transitions only (classBatch::addFree).
  void addFreeToBatch(classBatch& b, std::string_view markingKey, uint64_t markingHash) const;
  /// The same for a key written in place (classBatch::keyBuffer).
  void addFreeToBatch(classBatch& b, size_t length, uint64_t markingHash) const;
  /// Files the classes of b in order, numbering them exactly as addState one by one would,
  /// with what each lookup reads fetched ahead for the whole batch: the misses of a large
  /// table overlap instead of following one another. widthOf(i) gives the width of item i
  /// added by addFree, asked only when its marking is new.
  void addStates(classBatch& b, const std::function<int64_t(size_t)>& widthOf = {});

 private:
  void prefetchLast(classBatch& b) const;
  // Fetches the key bytes that the lookups of item i of b will compare.
  void prefetchKeys(classBatch& b, size_t i) const;
  // The number of the domain of width free transitions, filed under key when first met.
  int64_t freeDomain(int64_t width) {
    const auto w = static_cast<size_t>(width);
    return w < freeDomains_.size() && freeDomains_[w] >= 0 ? freeDomains_[w]
                                                           : fileFreeDomain(width);
  }
  int64_t fileFreeDomain(int64_t width);
  // The class of marking m first filed with an all-free domain, or −1.
  int64_t freeClassOf(int64_t m) const {
    const size_t at = 5 * static_cast<size_t>(m);
    return at < freeClasses_.size() ? static_cast<int64_t>(get40(freeClasses_.data() + at)) - 1
                                    : -1;
  }
  classBatch one_;
  hugeArray<unsigned char> freeClasses_;  // per marking, 5 bytes: its free class + 1, 0 if none
  std::vector<int64_t> freeDomains_;      // per width: the number of its free domain, or −1
};

/// Reads the successors of a class stored 5 bytes each.
class successorIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = int64_t;
  using difference_type = std::ptrdiff_t;
  using pointer = const int64_t*;
  using reference = int64_t;

  successorIterator() = default;
  explicit successorIterator(const unsigned char* p) : p_(p) {}
  int64_t operator*() const;
  successorIterator& operator++() {
    p_ += 5;
    return *this;
  }
  successorIterator operator++(int) {
    successorIterator old = *this;
    p_ += 5;
    return old;
  }
  bool operator==(const successorIterator&) const = default;

 private:
  const unsigned char* p_ = nullptr;
};

/// The successor lists of the classes, stored end to end: graph(c) lists the class numbers
/// reached from c, one per firable item, in the order the system produced them. A list takes
/// its length and 5 bytes per successor; a class takes one more word, where its list starts.
class arclist {
 public:
  /// Stores the successor list of class id (entries may be filled in any order).
  void insert(int64_t id, const std::vector<int64_t>& succ);
  /// Counts n successors of a class without storing them, for a graph whose statistics alone
  /// are read.
  void count(size_t n) { edges_ += static_cast<int64_t>(n); }
  /// The successors of class c; empty for a class not yet stored.
  std::pair<successorIterator, successorIterator> operator[](int64_t c) const;
  int64_t edges() const { return edges_; }
  /// Fetches ahead where the list of class c will start, to be stored.
  void prefetchStart(int64_t c) const {
    const size_t at = 5 * static_cast<size_t>(c);
    if (at < starts_.size()) __builtin_prefetch(starts_.data() + at, 1);
  }

 private:
  int64_t edges_ = 0;
  hugeArray<unsigned char> lists_;
  hugeArray<unsigned char> starts_;  // per class, 5 bytes: where its list starts in lists_ + 1,
                                     // 0 when none
};

/// "N classe(s), N marking(s), N domain(s), N transition(s)\n" for the counts c.
std::string statisticsLine(const ProgressCounts& c);

/// "Out of memory after N classe(s), N marking(s), N domain(s)" for the sizes c reached.
std::string outOfMemoryText(const ProgressCounts& c);

/// "Stopped at -max-classes B after N classe(s), N marking(s), N domain(s)" for the sizes c
/// reached once more than B classes are filed.
std::string classBoundText(const ProgressCounts& c, int64_t bound);

/// The reachability tables of a state class graph.
struct tables : reachables {
  arclist graph;
  /// "N classe(s), N marking(s), N domain(s), N transition(s)\n".
  std::string fprintStatistics() const;
};

}  // namespace scg
