#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "set/set.hpp"

namespace relation {

struct Iterator;

/// A list of sets of transitions (groups that fire together). A relation is either absent or
/// present, possibly empty, and the two differ: an absent relation has no list at all.
struct Relation {
  std::optional<std::vector<set::Set>> sets;

  bool present() const { return sets.has_value(); }
  /// The number of sets; 0 when absent.
  int64_t size() const { return sets ? static_cast<int64_t>(sets->size()) : 0; }
  /// Present deep copy; an absent relation gives a present empty one.
  Relation Clone() const;
  /// The sets included in s, in their order (present, possibly empty).
  Relation Enabled(const set::Set& s) const;
  /// A cursor at position 0; the relation must outlive it.
  Iterator Range() const;
  bool operator==(const Relation&) const = default;
};

/// A cursor over the sets of a relation.
struct Iterator {
  int64_t pos = 0;
  const Relation* array = nullptr;

  bool HasNext() const { return pos != array->size(); }
  /// The set at pos; pos then advances.
  const set::Set& Next() { return (*array->sets)[static_cast<size_t>(pos++)]; }
};

/// The present relation of the singletons {0}, ..., {n-1}.
[[nodiscard]] Relation New(int64_t n);
/// rel with s at its ordered place (by set::Compare); rel unchanged when it holds an equal set.
[[nodiscard]] Relation insert(Relation rel, const set::Set& s);
/// insert(rel, Union(s1, s2)).
[[nodiscard]] Relation Join(Relation rel, const set::Set& s1, const set::Set& s2);
/// rel with s added as a maximal set: the sets included in s are dropped.
[[nodiscard]] Relation AddL(const Relation& rel, const set::Set& s);
/// Every set of rel meeting s1 joined with every set meeting s2; the sets meeting neither kept.
[[nodiscard]] Relation AddX(const Relation& rel, const set::Set& s1, const set::Set& s2);
/// rels laid end to end, relation k shifted by shifts[0] + ... + shifts[k-1]; absent when rels
/// is empty. Requires shifts.size() >= rels.size().
[[nodiscard]] Relation Merge(const std::vector<Relation>& rels, const std::vector<int64_t>& shifts);
/// A copy of rel with d added to every element.
[[nodiscard]] Relation rshift(const Relation& rel, int64_t d);
/// rel renumbered through m (-1 removes an element); empty images vanish, equal ones merge.
/// m must map every element of rel.
[[nodiscard]] Relation Relabel(const Relation& rel, const std::unordered_map<int64_t, int64_t>& m);

}  // namespace relation
