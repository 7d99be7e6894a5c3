#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scg/dbm.hpp"

namespace scg {

/// Large blocks on 2 MiB boundaries with transparent huge pages asked for, which spares the
/// TLB misses of random probes into big hash tables; small blocks as usual.
void* allocateHuge(size_t bytes);
/// Frees a block of allocateHuge, given the same size.
void deallocateHuge(void* p, size_t bytes);

/// The allocator of the hash tables' slot arrays.
template <class T>
struct hugeAllocator {
  using value_type = T;
  hugeAllocator() = default;
  template <class U>
  hugeAllocator(const hugeAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(allocateHuge(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { deallocateHuge(p, n * sizeof(T)); }
  bool operator==(const hugeAllocator&) const = default;
};

/// Open addressing over the numbers 0, 1, ... of a table, filed by their hashes. A slot holds
/// the top 24 bits of the hash above the number + 1 (0 when free), so that most mismatches are
/// rejected without reading what the number stands for.
class hashIndex {
 public:
  hashIndex();
  /// The number filed under hash h for which same(number) holds, or -1; then slot is where a
  /// new number for h goes.
  template <class Same>
  int64_t find(uint64_t h, Same same, size_t& slot) const {
    const uint64_t tag = h & tagMask;
    const size_t mask = slots_.size() - 1;
    for (slot = h & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      if ((slots_[slot] & tagMask) != tag) continue;
      int64_t id = static_cast<int64_t>(slots_[slot] & idMask) - 1;
      if (same(id)) return id;
    }
    return -1;
  }
  /// Files number id under hash h at the slot find gave; when half full, doubles and refiles
  /// every number 0..id by hashOf(number).
  template <class HashOf>
  void insert(uint64_t h, size_t slot, int64_t id, HashOf hashOf) {
    slots_[slot] = (h & tagMask) | static_cast<uint64_t>(id + 1);
    if (static_cast<size_t>(id + 1) * 2 > slots_.size()) grow(id + 1, hashOf);
  }

 private:
  static constexpr uint64_t idMask = (uint64_t{1} << 40) - 1;
  static constexpr uint64_t tagMask = ~idMask;

  template <class HashOf>
  void grow(int64_t count, HashOf hashOf) {
    std::vector<uint64_t, hugeAllocator<uint64_t>> slots(slots_.size() * 2, 0);
    const size_t mask = slots.size() - 1;
    for (int64_t id = 0; id < count; id++) {
      uint64_t h = hashOf(id);
      size_t i = h & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = (h & tagMask) | static_cast<uint64_t>(id + 1);
    }
    slots_ = std::move(slots);
  }

  std::vector<uint64_t, hugeAllocator<uint64_t>> slots_;
};

/// Interns byte strings: every distinct key gets the next number from 0, in order of first
/// appearance. Keys are stored end to end, so the key of a number is read back directly.
class keyTable {
 public:
  /// The number of key and whether it was filed by this call.
  std::pair<int64_t, bool> intern(std::string_view key);
  int64_t size() const { return static_cast<int64_t>(hashes_.size()); }
  std::string_view key(int64_t id) const;

 private:
  std::string bytes_;
  std::vector<uint64_t> ends_;    // ends_[i]: end of key i in bytes_
  std::vector<uint64_t> hashes_;  // hashes_[i]: hash of key i
  hashIndex index_;
};

/// A class: the numbers of its marking and of its domain.
struct state {
  int64_t marking;
  int64_t dbm;
  bool operator==(const state&) const = default;
};

/// Numbers the distinct states in order of first appearance.
class stateTable {
 public:
  std::pair<int64_t, bool> intern(state s);
  int64_t size() const { return static_cast<int64_t>(states_.size()); }
  const state& at(int64_t id) const { return states_[static_cast<size_t>(id)]; }

 private:
  std::vector<state> states_;
  hashIndex index_;
};

/// The classes, markings and domains met so far, filed by their keys.
struct reachables {
  stateTable states;
  keyTable markings;
  keyTable dbms;

  /// Files the marking, the domain and the class of w: (class number, already known).
  std::pair<int64_t, bool> addState(const workTask& w);

 private:
  std::string keybuf_;
};

/// The successor lists of the classes, stored end to end: graph(c) lists the class numbers
/// reached from c, one per firable item, in the order the system produced them.
class arclist {
 public:
  arclist();
  /// Stores the successor list of class id (entries may be filled in any order).
  void insert(int64_t id, const std::vector<int64_t>& succ);
  /// The successors of class c; empty for a class not yet stored.
  std::pair<const int64_t*, const int64_t*> operator[](int64_t c) const;
  int64_t edges() const { return edges_; }

 private:
  int64_t edges_ = 0;
  std::vector<int64_t> targets_;
  std::vector<std::pair<int64_t, int64_t>> spans_;  // per class: first index, count
};

/// The reachability tables of a state class graph.
struct tables : reachables {
  arclist graph;
  /// "N classe(s), N marking(s), N domain(s), N transition(s)\n".
  std::string fprintStatistics() const;
};

}  // namespace scg
