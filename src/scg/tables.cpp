/*
 * Holds the tables of reached classes. One open-addressing index design serves two interners:
 * keyTable for byte-string keys and stateTable for pairs of marking and domain numbers. addState
 * packs the marking and the domain into keybuf_, interns each one, and then interns the pair of
 * their numbers as a class. arclist keeps each class's successor numbers in one shared vector, and
 * allocateHuge supplies 2 MiB-aligned memory for large slot arrays.
 */
#include "scg/tables.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <functional>
#include <new>

#include "scg/text.hpp"

namespace scg {

namespace {

constexpr size_t initialSlots = 1024;
// 2 << 20 is 2 MiB.
constexpr size_t hugePage = size_t{2} << 20;

uint64_t hashBytes(std::string_view s) { return std::hash<std::string_view>{}(s); }

uint64_t hashState(state s) {
  // Mixes the two numbers with the 64-bit finaliser of MurmurHash3.
  uint64_t h =
      static_cast<uint64_t>(s.marking) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(s.dbm);
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

void* allocateHuge(size_t bytes) {
  // Blocks under 4 MiB use plain new. Larger ones are rounded up to whole 2 MiB pages, so 5 MiB
  // becomes 6 MiB.
  if (bytes < 2 * hugePage) return ::operator new(bytes);
  size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
  void* p = ::operator new (rounded, std::align_val_t{hugePage});
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only a hint: where it is refused or unknown the block works the same.
  madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return p;
}

void deallocateHuge(void* p, size_t bytes) {
  // This uses the same threshold as allocateHuge, so a block allocated aligned is released through
  // the aligned delete.
  if (bytes < 2 * hugePage) {
    ::operator delete(p);
  } else {
    ::operator delete (p, std::align_val_t{hugePage});
  }
}

hashIndex::hashIndex() : slots_(initialSlots, 0) {}

std::string_view keyTable::key(int64_t id) const {
  size_t end = ends_[static_cast<size_t>(id)];
  // Key id runs from the end of key id-1 to its own end. For keys "ab" and "c", ends_ is {2,3}, so
  // key 1 is bytes 2 to 3.
  size_t begin = id == 0 ? 0 : ends_[static_cast<size_t>(id) - 1];
  return std::string_view(bytes_).substr(begin, end - begin);
}

std::pair<int64_t, bool> keyTable::intern(std::string_view k) {
  uint64_t h = hashBytes(k);
  size_t slot = 0;
  // On a miss, find still sets slot to the free slot where the new number belongs.
  int64_t id = index_.find(
      h, [&](int64_t i) { return key(i) == k; }, slot);
  if (id >= 0) return {id, false};
  // Numbers stay dense because the next one is the current count.
  id = size();
  bytes_.append(k);
  ends_.push_back(bytes_.size());
  hashes_.push_back(h);
  // When the index grows, it refiles from the stored hashes_ instead of rehashing the key bytes.
  index_.insert(h, slot, id, [&](int64_t i) { return hashes_[static_cast<size_t>(i)]; });
  return {id, true};
}

std::pair<int64_t, bool> stateTable::intern(state s) {
  uint64_t h = hashState(s);
  size_t slot = 0;
  int64_t id = index_.find(
      h, [&](int64_t i) { return at(i) == s; }, slot);
  if (id >= 0) return {id, false};
  id = size();
  states_.push_back(s);
  // States store no hash, so growth recomputes hashState for every state.
  index_.insert(h, slot, id, [&](int64_t i) { return hashState(at(i)); });
  return {id, true};
}

std::pair<int64_t, bool> reachables::addState(const workTask& w) {
  keybuf_.clear();
  packMarkingKey(keybuf_, w.marking);
  // keybuf_ can be cleared and reused because intern appends the key bytes into the table.
  int64_t m = markings.intern(keybuf_).first;
  keybuf_.clear();
  packDBMKey(keybuf_, w.dbm);
  int64_t d = dbms.intern(keybuf_).first;
  auto [id, fresh] = states.intern(state{m, d});
  // The flag is inverted: true means the class was already known, the opposite of intern's flag.
  return {id, !fresh};
}

arclist::arclist() {
  spans_.reserve(10000);
  targets_.reserve(10000);
}

void arclist::insert(int64_t id, const std::vector<int64_t>& succ) {
  size_t c = static_cast<size_t>(id);
  // Classes skipped over get the span {0,0}, that is, an empty list.
  if (c >= spans_.size()) spans_.resize(c + 1, {0, 0});
  // Storing a list again subtracts the old count. The old targets remain in targets_ but are no
  // longer referenced.
  edges_ += static_cast<int64_t>(succ.size()) - spans_[c].second;
  spans_[c] = {static_cast<int64_t>(targets_.size()), static_cast<int64_t>(succ.size())};
  targets_.insert(targets_.end(), succ.begin(), succ.end());
}

std::pair<const int64_t*, const int64_t*> arclist::operator[](int64_t c) const {
  // A c that is negative or not yet stored yields two null pointers, which form an empty range.
  if (c < 0 || static_cast<size_t>(c) >= spans_.size()) return {nullptr, nullptr};
  auto [first, count] = spans_[static_cast<size_t>(c)];
  // These pointers become invalid when a later insert reallocates targets_.
  const int64_t* begin = targets_.data() + first;
  return {begin, begin + count};
}

std::string tables::fprintStatistics() const {
  std::string s;
  appendInt(s, states.size());
  s += " classe(s), ";
  appendInt(s, markings.size());
  s += " marking(s), ";
  appendInt(s, dbms.size());
  s += " domain(s), ";
  appendInt(s, graph.edges());
  s += " transition(s)\n";
  return s;
}

}  // namespace scg
