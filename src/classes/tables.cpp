#include "classes/tables.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <new>

#include "net/text.hpp"

namespace scg {

namespace {

constexpr size_t initialSlots = 1024;

// Mixes two words into one hash.
uint64_t mixPair(uint64_t a, uint64_t b) { return mix64(a * 0x9E3779B97F4A7C15ULL ^ b); }

}  // namespace

stateTable::stateTable() { slots_.resize(initialSlots); }

uint64_t keyTable::hash(std::string_view key) {
  // Eight bytes at a time, then the last few in one word (overlapping reads cover them all),
  // then the shared finaliser: keys are short, and a byte loop would cost more than the lookup.
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = (n + 1) * 0x9E3779B97F4A7C15ULL;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  if (n >= 4) {
    uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    tail = low | static_cast<uint64_t>(high) << 32;
  } else if (n > 0) {
    const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(p[i])); };
    tail = byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16 | uint64_t{1} << 24;
  }
  return mix64((h ^ tail) * 0xC4CEB9FE1A85EC53ULL);
}

std::string_view keyTable::key(int64_t id) const {
  size_t end = ends_[static_cast<size_t>(id)];
  size_t begin = id == 0 ? 0 : ends_[static_cast<size_t>(id) - 1];
  return std::string_view(bytes_.data() + begin, end - begin);
}

namespace {

// The bytes from p, at most 8 of the n there, as a word: the first one lowest.
[[gnu::always_inline]] inline uint64_t loadWord(const char* p, size_t n) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (n >= 8) {
      std::memcpy(&v, p, 8);
      return v;
    }
    if (n >= 4) {
      // Two reads that overlap cover the n bytes; where they overlap they agree.
      uint32_t low, high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + n - 4, 4);
      return low | static_cast<uint64_t>(high) << (8 * (n - 4));
    }
  }
  for (size_t b = 0; b < std::min<size_t>(n, 8); b++)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(p[b])) << (8 * b);
  return v;
}

}  // namespace

keyTable::keyTable(size_t slotWords)
    : slotWords_(slotWords <= 2 ? 2 : maxWords), mask_(initialSlots - 1) {
  slots_.resize(initialSlots * slotWords_);
}

namespace {

// The W − 1 words of key k, short enough, as a slot of W words holds them: its bytes, first one
// lowest, zero past its end; in the top byte of the last word, a flag and its length.
template <size_t W>
[[gnu::always_inline]] inline void inlineForm(std::string_view k, uint64_t* words) {
  for (size_t w = 0; w + 1 < W; w++)
    words[w] = 8 * w < k.size() ? loadWord(k.data() + 8 * w, k.size() - 8 * w) : 0;
  words[W - 2] |= (uint64_t{0x80} | k.size()) << 56;
}

}  // namespace

template <size_t W>
[[gnu::always_inline]] inline void keyTable::fill(size_t i, uint64_t h, int64_t id) {
  uint64_t* slot = slots_.data() + i * W;
  slot[0] = (h & tagMask) | static_cast<uint64_t>(id + 1);
  std::string_view k = key(id);
  if (k.size() <= 8 * W - 9) {
    inlineForm<W>(k, slot + 1);
    return;
  }
  const auto begin = static_cast<uint64_t>(k.data() - bytes_.data());
  slot[1] = begin << 24 | std::min<uint64_t>(k.size(), longKey);
  for (size_t w = 2; w < W; w++) slot[w] = 0;
}

namespace {

// Whether two keys are equal; most are a few words long, compared here rather than by a call.
[[gnu::always_inline]] inline bool sameKey(std::string_view x, std::string_view y) {
  const size_t n = x.size();
  if (n != y.size()) return false;
  if (n > 16) return std::memcmp(x.data(), y.data(), n) == 0;
  const auto load = [](const char* p, size_t bytes) {
    uint64_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
  };
  // Two reads that overlap cover all n bytes.
  if (n >= 8) {
    return (load(x.data(), 8) ^ load(y.data(), 8)) == 0 &&
           (load(x.data() + n - 8, 8) ^ load(y.data() + n - 8, 8)) == 0;
  }
  if (n >= 4) {
    return load(x.data(), 4) == load(y.data(), 4) &&
           load(x.data() + n - 4, 4) == load(y.data() + n - 4, 4);
  }
  for (size_t i = 0; i < n; i++) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

}  // namespace

template <size_t W>
[[gnu::always_inline]] inline bool keyTable::holdsLong(const uint64_t* slot,
                                                       std::string_view k) const {
  if ((slot[W - 1] & inlineFlag) != 0) return false;
  const uint64_t length = slot[1] & longKey;
  if (length == longKey) return key(static_cast<int64_t>(slot[0] & idMask) - 1) == k;
  return sameKey(std::string_view(bytes_.data() + (slot[1] >> 24), length), k);
}

std::pair<int64_t, bool> keyTable::intern(std::string_view k, uint64_t h) {
  return slotWords_ == 2 ? internIn<2>(k, h) : internIn<4>(k, h);
}

template <size_t W>
std::pair<int64_t, bool> keyTable::internIn(std::string_view k, uint64_t h) {
  const uint64_t tag = h & tagMask;
  // A short key is equal to the one of a slot exactly when the slot holds its inline form.
  const bool isShort = k.size() <= 8 * W - 9;
  uint64_t form[W - 1] = {};
  if (isShort) inlineForm<W>(k, form);
  size_t i = h & mask_;
  for (; slots_[i * W] != 0; i = (i + 1) & mask_) {
    const uint64_t* slot = slots_.data() + i * W;
    if ((slot[0] & tagMask) != tag) continue;
    bool same = true;
    if (isShort) {
      for (size_t w = 1; w < W; w++) same = same && slot[w] == form[w - 1];
    } else {
      same = holdsLong<W>(slot, k);
    }
    if (same) return {static_cast<int64_t>(slot[0] & idMask) - 1, false};
  }
  const int64_t id = size();
  checkRoom(id);
  // Where a key starts takes 39 bits of its slot.
  if (bytes_.size() + k.size() >= (uint64_t{1} << 39)) throw std::bad_alloc();
  bytes_.append(k.data(), k.size());
  ends_.push_back(bytes_.size());
  hashes_.push_back(h);
  fill<W>(i, h, id);
  if (ends_.size() * 4 > (mask_ + 1) * 3) grow<W>();
  return {id, true};
}

template <size_t W>
void keyTable::grow() {
  // The slots are emptied and doubled where they are (the pages in use are zeroed again,
  // not given back and taken anew); refiling reads the hashes kept beside the keys.
  const size_t count = (mask_ + 1) * 2;
  slots_.resize(0);
  slots_.resize(count * W);
  // Refiling writes all over them.
  slots_.populate();
  mask_ = count - 1;
  // The slots are written in random order: each is fetched a few keys ahead of its write.
  constexpr int64_t ahead = 8;
  const int64_t n = this->size();
  for (int64_t id = 0; id < n; id++) {
    if (id + ahead < n) prefetch(slots_.data() + (hashOf(id + ahead) & mask_) * W);
    const uint64_t h = hashOf(id);
    size_t i = h & mask_;
    while (slots_[i * W] != 0) i = (i + 1) & mask_;
    fill<W>(i, h, id);
  }
}

void keyTable::prefetchKey(uint64_t h) const {
  const uint64_t tag = h & tagMask;
  for (size_t i = h & mask_; slotAt(i)[0] != 0; i = (i + 1) & mask_) {
    const uint64_t* slot = slotAt(i);
    if ((slot[0] & tagMask) != tag) continue;
    // A short key is in the slot itself.
    if ((slot[slotWords_ - 1] & inlineFlag) != 0) return;
    const uint64_t length = slot[1] & longKey;
    const char* p = bytes_.data() + (slot[1] >> 24);
    prefetch(p);
    if (length > 1 && length != longKey) prefetch(p + length - 1);
    return;
  }
}

uint64_t stateTable::hash(state s) {
  return mixPair(static_cast<uint64_t>(s.marking), static_cast<uint64_t>(s.dbm));
}

void classBatch::clear() {
  used_ = 0;
  keysFetched_ = 0;
  items_.clear();
}

void classBatch::add(const workTask& w) {
  keys_.resize(used_);
  packMarkingKey(keys_, w.marking);
  const size_t markingEnd = keys_.size();
  packDBMKey(keys_, w.dbm);
  used_ = keys_.size();
  items_.push_back({markingEnd, used_, markingHash(w.marking), 0, 0, -1});
  if (!w.dbm.a.empty()) {
    // A stored row with an upper bound is not free-shaped: the key stores it, and the class
    // is not one of free transitions only.
    const auto unbounded = [](const Coeff& c) { return c.kind == CINF; };
    hashLast(std::any_of(w.dbm.b.begin(), w.dbm.b.end(), unbounded));
    return;
  }
  // No row stored: every transition is free, and the class is filed by its marking alone.
  items_.back().freeWidth = w.dbm.enabledCount();
}

void classBatch::addKeys(std::string_view markingKey, std::string_view dbmKey) {
  pushKeys(markingKey, markingKeyHash(markingKey), dbmKey);
  hashLast();
}

void classBatch::addFree(std::string_view markingKey, uint64_t markingHash) {
  keys_.resize(used_);
  keys_.append(markingKey);
  addFree(markingKey.size(), markingHash);
}

void classBatch::addFree(size_t length, uint64_t markingHash) {
  used_ += length;
  items_.push_back({used_, used_, markingHash, 0, 0, freeUnknown});
}

void classBatch::addKeys(std::string_view markingKey, uint64_t markingHash, std::string_view dbmKey,
                         uint64_t dbmHash) {
  pushKeys(markingKey, markingHash, dbmKey);
  item& last = items_.back();
  last.dbmHash = dbmHash;
  last.stateHash = reachables::stateHash(markingHash, dbmHash);
  last.freeWidth = freeDomainWidth(this->dbmKey(size() - 1));
}

void classBatch::pushKeys(std::string_view markingKey, uint64_t markingHash,
                          std::string_view dbmKey) {
  keys_.resize(used_);
  keys_.append(markingKey);
  const size_t markingEnd = keys_.size();
  keys_.append(dbmKey);
  used_ = keys_.size();
  items_.push_back({markingEnd, used_, markingHash, 0, 0, -1});
}

void classBatch::hashLast(bool mayBeFree) {
  item& last = items_.back();
  // A class whose transitions are all free is filed by its marking alone.
  const std::string_view dbmKey = this->dbmKey(size() - 1);
  last.freeWidth = mayBeFree ? freeDomainWidth(dbmKey) : -1;
  if (last.freeWidth >= 0) return;
  last.dbmHash = keyTable::hash(dbmKey);
  last.stateHash = reachables::stateHash(last.markingHash, last.dbmHash);
}

std::string_view classBatch::markingKey(size_t i) const {
  const size_t begin = i == 0 ? 0 : items_[i - 1].dbmEnd;
  return std::string_view(keys_.data() + begin, items_[i].markingEnd - begin);
}

std::string_view classBatch::dbmKey(size_t i) const {
  const item& it = items_[i];
  return std::string_view(keys_.data() + it.markingEnd, it.dbmEnd - it.markingEnd);
}

uint64_t reachables::stateHash(uint64_t markingHash, uint64_t dbmHash) {
  return mixPair(markingHash, dbmHash);
}

void reachables::addToBatch(classBatch& b, const workTask& w) const {
  b.add(w);
  prefetchLast(b);
}

void reachables::addKeysToBatch(classBatch& b, std::string_view markingKey,
                                std::string_view dbmKey) const {
  b.addKeys(markingKey, dbmKey);
  prefetchLast(b);
}

void reachables::addKeysToBatch(classBatch& b, std::string_view markingKey, uint64_t markingHash,
                                std::string_view dbmKey, uint64_t dbmHash) const {
  b.addKeys(markingKey, markingHash, dbmKey, dbmHash);
  prefetchLast(b);
}

void reachables::addFreeToBatch(classBatch& b, std::string_view markingKey,
                                uint64_t markingHash) const {
  b.addFree(markingKey, markingHash);
  prefetchLast(b);
}

void reachables::addFreeToBatch(classBatch& b, size_t length, uint64_t markingHash) const {
  b.addFree(length, markingHash);
  prefetchLast(b);
}

void reachables::prefetchLast(classBatch& b) const {
  const size_t i = b.size() - 1;
  // The slots of the class before have arrived while this one was fired: the key bytes they
  // point to are fetched now, a firing ahead of their comparison.
  if (i > 0 && b.keysFetched_ == i - 1) prefetchKeys(b, i - 1);
  const classBatch::item& it = b.items_[i];
  markings.prefetchSlot(it.markingHash);
  if (it.freeWidth != -1) return;
  dbms.prefetchSlot(it.dbmHash);
  states.prefetchSlot(it.stateHash);
}

void reachables::prefetchKeys(classBatch& b, size_t i) const {
  const classBatch::item& it = b.items_[i];
  markings.prefetchKey(it.markingHash);
  if (it.freeWidth == -1) dbms.prefetchKey(it.dbmHash);
  b.keysFetched_ = i + 1;
}

int64_t reachables::fileFreeDomain(int64_t width) {
  const auto w = static_cast<size_t>(width);
  if (w >= freeDomains_.size()) freeDomains_.resize(w + 1, -1);
  std::string key;
  appendFreeDBMKey(key, width);
  freeDomains_[w] = dbms.intern(key).first;
  return freeDomains_[w];
}

std::pair<int64_t, bool> reachables::addState(const workTask& w) {
  one_.clear();
  one_.add(w);
  addStates(one_);
  return {one_.id(0), one_.known(0)};
}

void reachables::addStates(classBatch& b, const std::function<int64_t(size_t)>& widthOf) {
  const size_t n = b.size();
  b.ids_.resize(n);
  b.known_.resize(n);
  // The slots were fetched as the batch was filled; fetch what they point to, then file in
  // the order of the batch.
  for (size_t i = b.keysFetched_; i < n; i++) prefetchKeys(b, i);
  const auto hashOf = [this](state s) {
    return stateHash(markings.hashOf(s.marking), dbms.hashOf(s.dbm));
  };
  const auto unindexed = [this](int64_t id, state s) { return freeClassOf(s.marking) == id; };
  for (size_t i = 0; i < n; i++) {
    const classBatch::item& it = b.items_[i];
    const int64_t m = markings.intern(b.markingKey(i), it.markingHash).first;
    int64_t width = it.freeWidth;
    if (width != -1) {
      const int64_t c = freeClassOf(m);
      if (width == classBatch::freeUnknown) {
        // The marking determines the width: a marking met before with a free class has it.
        if (c >= 0) {
          b.ids_[i] = c;
          b.known_[i] = 1;
          continue;
        }
        width = widthOf(i);
      }
      const int64_t d = freeDomain(width);
      if (c < 0) {
        const int64_t id = states.append({m, d});
        const size_t at = 5 * static_cast<size_t>(m);
        if (at >= freeClasses_.size())
          freeClasses_.resize(5 * static_cast<size_t>(markings.size()));
        put40(freeClasses_.data() + at, static_cast<uint64_t>(id + 1));
        b.ids_[i] = id;
        b.known_[i] = 0;
        continue;
      }
      if (states.at(c).dbm == d) {
        b.ids_[i] = c;
        b.known_[i] = 1;
        continue;
      }
      // Another width of free domain with this marking: filed in the index as any class.
      const auto [id, fresh] = states.intern({m, d}, hashOf({m, d}), hashOf, unindexed);
      b.ids_[i] = id;
      b.known_[i] = fresh ? 0 : 1;
      continue;
    }
    const state s{m, dbms.intern(b.dbmKey(i), it.dbmHash).first};
    auto [id, fresh] = states.intern(s, it.stateHash, hashOf, unindexed);
    b.ids_[i] = id;
    b.known_[i] = fresh ? 0 : 1;
  }
}

int64_t successorIterator::operator*() const { return static_cast<int64_t>(get40(p_)); }

namespace {

// A list's length, 7 bits per byte, low bits first; the high bit of a byte says more follow.
void putLength(hugeArray<unsigned char>& out, uint64_t n) {
  unsigned char buf[10];
  size_t k = 0;
  for (; n >= 0x80; n >>= 7) buf[k++] = static_cast<unsigned char>(n | 0x80);
  buf[k++] = static_cast<unsigned char>(n);
  out.append(buf, k);
}

uint64_t getLength(const unsigned char*& p) {
  uint64_t n = 0;
  for (int shift = 0;; shift += 7) {
    unsigned char byte = *p++;
    n |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return n;
  }
}

}  // namespace

void arclist::insert(int64_t id, const std::vector<int64_t>& succ) {
  size_t c = static_cast<size_t>(id);
  if (5 * c >= starts_.size()) starts_.resize(5 * (c + 1));
  if (const uint64_t start = get40(starts_.data() + 5 * c); start != 0) {
    const unsigned char* old = lists_.data() + start - 1;
    edges_ -= static_cast<int64_t>(getLength(old));
  }
  put40(starts_.data() + 5 * c, lists_.size() + 1);
  putLength(lists_, succ.size());
  size_t at = lists_.size();
  lists_.resize(at + 5 * succ.size());
  for (int64_t s : succ) {
    put40(lists_.data() + at, static_cast<uint64_t>(s));
    at += 5;
  }
  edges_ += static_cast<int64_t>(succ.size());
}

std::pair<successorIterator, successorIterator> arclist::operator[](int64_t c) const {
  if (c < 0 || 5 * static_cast<size_t>(c) >= starts_.size()) return {};
  const uint64_t start = get40(starts_.data() + 5 * static_cast<size_t>(c));
  if (start == 0) return {};
  const unsigned char* p = lists_.data() + start - 1;
  uint64_t n = getLength(p);
  return {successorIterator(p), successorIterator(p + 5 * n)};
}

std::string statisticsLine(const ProgressCounts& c) {
  std::string s;
  appendInt(s, c.classes);
  s += " classe(s), ";
  appendInt(s, c.markings);
  s += " marking(s), ";
  appendInt(s, c.domains);
  s += " domain(s), ";
  appendInt(s, c.edges);
  s += " transition(s)\n";
  return s;
}

namespace {

// "N classe(s), N marking(s), N domain(s)" appended to text.
std::string withCounts(std::string text, const ProgressCounts& c) {
  appendInt(text, c.classes);
  text += " classe(s), ";
  appendInt(text, c.markings);
  text += " marking(s), ";
  appendInt(text, c.domains);
  text += " domain(s)";
  return text;
}

}  // namespace

std::string outOfMemoryText(const ProgressCounts& c) {
  return withCounts("Out of memory after ", c);
}

std::string classBoundText(const ProgressCounts& c, int64_t bound) {
  std::string text = "Stopped at -max-classes ";
  appendInt(text, bound);
  return withCounts(text + " after ", c);
}

std::string tables::fprintStatistics() const {
  return statisticsLine({states.size(), markings.size(), dbms.size(), graph.edges()});
}

}  // namespace scg
