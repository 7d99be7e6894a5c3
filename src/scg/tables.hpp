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

/// Interns byte strings: every distinct key gets the next number from 0, in order of first
/// appearance. Keys are stored end to end, so the key of a number is read back directly.
class keyTable {
 public:
  keyTable();
  /// The number of key and whether it was filed by this call.
  std::pair<int64_t, bool> intern(std::string_view key);
  int64_t size() const { return static_cast<int64_t>(hashes_.size()); }
  std::string_view key(int64_t id) const;

 private:
  void grow();
  std::string bytes_;
  std::vector<uint64_t> ends_;                            // ends_[i]: end of key i in bytes_
  std::vector<uint64_t> hashes_;                          // hashes_[i]: hash of key i
  std::vector<uint64_t, hugeAllocator<uint64_t>> slots_;  // hash tag and number + 1, 0 when free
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
  stateTable();
  std::pair<int64_t, bool> intern(state s);
  int64_t size() const { return static_cast<int64_t>(states_.size()); }
  const state& at(int64_t id) const { return states_[static_cast<size_t>(id)]; }

 private:
  void grow();
  std::vector<state> states_;
  std::vector<uint64_t, hugeAllocator<uint64_t>> slots_;  // hash tag and number + 1, 0 when free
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
