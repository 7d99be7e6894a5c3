#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/interval.hpp"
#include "net/marking.hpp"
#include "set/set.hpp"

namespace scg {

/// A firing domain over the n enabled transitions of a class: lower bounds a, upper bounds b
/// and the n·(n−1) difference bounds g (g(i,j) bounds θi − θj), row-major, diagonal skipped.
///
/// A domain is dense (width −1: its rows are all the enabled transitions, in order) or sparse.
/// A sparse domain stores only the rows at the positions listed in rows (increasing) of its
/// width enabled transitions: every other position is free, with lower bound 0, no upper bound,
/// no bound on its difference with any other transition, and c[i] bounding the difference of
/// stored row i with it. Bounds a, b and g always cover the stored rows only.
struct dbm {
  std::vector<Coeff> a;
  std::vector<Coeff> b;
  std::vector<Coeff> g;
  int64_t width = -1;
  std::vector<int64_t> rows{};
  std::vector<Coeff> c{};

  /// The number of rows stored.
  int64_t size() const { return static_cast<int64_t>(a.size()); }
  bool sparse() const { return width >= 0; }
  /// The number of enabled transitions the domain is over.
  int64_t enabledCount() const { return sparse() ? width : size(); }
  /// Index into g of the bound on θi − θj: row-major over pairs i != j, diagonal skipped.
  /// Requires i != j, both below a.size().
  int64_t gamma(int64_t i, int64_t j) const {
    int64_t n = size();
    return j > i ? i * (n - 1) + j - 1 : i * (n - 1) + j;
  }
  Coeff& at(int64_t i, int64_t j) { return g[static_cast<size_t>(gamma(i, j))]; }
  const Coeff& at(int64_t i, int64_t j) const { return g[static_cast<size_t>(gamma(i, j))]; }
  /// An independent copy.
  dbm Copy() const { return *this; }
  /// Tightens every bound by the Floyd–Warshall shortest paths over the reference point and
  /// the enabled transitions, keeping the smaller bound in the order of ugthan<Exact>.
  /// Emptiness is not detected.
  template <bool Exact = false>
  void FW();
  bool operator==(const dbm&) const = default;
};

/// One state class: its number, marking, domain and the enabled transitions indexing the domain.
struct workTask {
  int64_t id = 0;
  scg::marking marking;
  scg::dbm dbm;
  set::Set enabled;
  bool operator==(const workTask&) const = default;
};

/// Exchanges two classes field by field: each vector trades its storage once, where std::swap
/// would move each three times.
inline void swapTasks(workTask& x, workTask& y) {
  std::swap(x.id, y.id);
  x.marking.swap(y.marking);
  x.enabled.swap(y.enabled);
  x.dbm.a.swap(y.dbm.a);
  x.dbm.b.swap(y.dbm.b);
  x.dbm.g.swap(y.dbm.g);
  std::swap(x.dbm.width, y.dbm.width);
  x.dbm.rows.swap(y.dbm.rows);
  x.dbm.c.swap(y.dbm.c);
}

/// Whether no firing times meet the domain d, dense or sparse, read in the order of a
/// difference-bound matrix: its closure has a cycle below (≤,0), such as 1 < θ ≤ 1.
bool emptyDomain(const dbm& d);

/// The key under which a domain is filed: " = v", " < v" or " w" per bound, " _" for a
/// difference implied by the bounds.
std::string getDBMKey(const dbm& d);
/// Appends the key of d to out (the hot-path form of getDBMKey).
void appendDBMKey(std::string& out, const dbm& d);
/// Reads the key item at the front of r and moves r past it: the coefficient of " < v",
/// " = v" or " w" with true; (CINF, 0) with false for " _", any other character and the end.
std::pair<Coeff, bool> readDBMKeyCoeff(std::string_view& r);
/// The domain of n enabled transitions filed under k; a " _" item becomes the difference it
/// stands for. Keying the result again gives k back.
dbm reverseDBMKey(std::string_view k, int64_t n);
/// The key of a marking: "place*mult " per atom.
std::string getMarkingKey(const marking& m);
/// Appends the key of m to out.
void appendMarkingKey(std::string& out, const marking& m);
/// The marking filed under mk, atoms in key order. A field without "place*mult" form is skipped.
marking reverseMarkingKey(std::string_view mk);

/// Compact binary forms of the two keys, filed by the reachability tables. A domain is packed
/// in its canonical sparse form (canonicalDBM): the width, the stored positions, then one byte
/// per bound (kind, or " _" for an implied difference) carrying small values, larger ones
/// followed by a varint. Two domains, dense or sparse, pack alike exactly when their dense
/// forms are equal. A marking packs its atoms in order, each place as its gap from the one
/// before: a count of 1 at a gap below 128 takes one byte, a small count at a small gap two.
void packDBMKey(std::string& out, const dbm& d);
/// Appends the packed key of the domain of width free transitions (packDBMKey of a domain
/// that stores no row).
void appendFreeDBMKey(std::string& out, int64_t width);
/// The width of the domain packed in k when it stores no row (every enabled transition is
/// free, and the key is the width alone), else −1.
int64_t freeDomainWidth(std::string_view k);
/// Makes d the domain of width free transitions, which stores no row (unpackSparseDBMKey of
/// its key), reusing its storage.
inline void setFreeDomain(dbm& d, int64_t width) {
  d.width = width;
  d.a.clear();
  d.b.clear();
  d.g.clear();
  d.rows.clear();
  d.c.clear();
}
/// The domain packed in k, in its canonical sparse form.
dbm unpackSparseDBMKey(std::string_view k);
/// The same into d, reusing its storage.
void unpackSparseDBMKeyInto(std::string_view k, dbm& d);
/// The dense domain of n enabled transitions packed in k.
dbm unpackDBMKey(std::string_view k, int64_t n);
/// Appends the packed key of m to out.
void packMarkingKey(std::string& out, const marking& m);
/// The marking packed in k.
marking unpackMarkingKey(std::string_view k);
/// The same into m, reusing its storage.
void unpackMarkingKeyInto(std::string_view k, marking& m);

/// The hash under which a marking is filed: the sum over its atoms of placeWeight(place) times
/// mult (modulo 2^64), mixed by markingSumHash. A step adds to the sum a term of its change
/// vector alone, so that the hash of a successor follows from its parent's sum in one addition.
/// markingKeyHash reads the atoms from a packed key and gives the same hash.
constexpr uint64_t mix64(uint64_t h) {
  // The 64-bit finaliser of MurmurHash3: a bijection in which every bit reaches every bit.
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}
constexpr uint64_t mixedPlace(int64_t place) {
  return mix64((static_cast<uint64_t>(place) + 1) * 0x9E3779B97F4A7C15ULL);
}
/// The weights of the first places, read rather than mixed at every atom.
inline constexpr std::array<uint64_t, 1024> placeWeights = [] {
  std::array<uint64_t, 1024> w{};
  for (size_t p = 0; p < w.size(); p++) w[p] = mixedPlace(static_cast<int64_t>(p));
  return w;
}();
inline uint64_t placeWeight(int64_t place) {
  const auto p = static_cast<uint64_t>(place);
  return p < placeWeights.size() ? placeWeights[p] : mixedPlace(place);
}
inline uint64_t markingSumHash(uint64_t sum) { return mix64(sum); }
/// The sum of placeWeight(place) times mult over the atoms of v (a marking or a change vector).
uint64_t markingSum(const marking& v);
inline uint64_t markingHash(const marking& m) { return markingSumHash(markingSum(m)); }
uint64_t markingKeyHash(std::string_view k);

/// A marking packed once with where each of its atoms starts, so that the key of m + change is
/// spliced from it: the bytes of the atoms that change leaves alone are copied, the others
/// packed anew.
struct packedMarking {
  std::vector<size_t> starts{0};  // per atom: where it starts in key(); then key().size()
  uint64_t sum = 0;               // markingSum of the marking

  /// The packed key of the marking.
  std::string_view key() const { return {bytes_.data(), starts.back()}; }
  /// Packs m.
  void pack(const marking& m);
  /// Takes the packed key k as it is, and unpacks its marking into m: the same as pack(m) of
  /// the marking of k, without packing it again.
  void unpack(std::string_view k, marking& m);
  /// The packed key of m + change, m being the marking packed, written into buf from at on
  /// (buf grown as needed, never shrunk; its bytes before at kept), its length in length;
  /// false, with them unspecified, when a count would exceed 64 bits.
  [[nodiscard]] bool successor(const marking& m, const marking& change, std::string& buf, size_t at,
                               size_t& length) const;

 private:
  std::string bytes_;  // the key, then room kept for the next one
};

}  // namespace scg
