/*
 * Relations as lists of element sets: insert and AddL keep a list in the order set::Compare gives,
 * with no repeats, and Relabel sorts its result. AddX joins the sets that meet two given sets,
 * while Merge concatenates relations shifted to fresh numbers without reordering. A relation may
 * have no list at all; each function accepts that, though some then return an empty list and
 * others no list.
 */
#include "relation/relation.hpp"

#include <algorithm>
#include <cassert>

namespace relation {

Relation Relation::Clone() const {
  // A relation with no set list clones to one with an empty list, so the result always has one.
  if (!sets) return Relation{std::vector<set::Set>{}};
  return *this;
}

Relation Relation::Enabled(const set::Set& s) const {
  Relation r{std::vector<set::Set>{}};
  if (!sets) return r;
  // Keeps the sets included in s, in their order.
  for (const set::Set& c : *sets) {
    if (set::Included(c, s)) r.sets->push_back(c);
  }
  return r;
}

Iterator Relation::Range() const { return Iterator{0, this}; }

Relation New(int64_t n) {
  Relation r{std::vector<set::Set>{}};
  r.sets->reserve(static_cast<size_t>(n));
  // The identity: n singletons {0} to {n - 1}.
  for (int64_t i = 0; i < n; i++) r.sets->push_back(set::Set{i});
  return r;
}

// s goes before the first set greater than it; an equal set leaves rel unchanged, and a missing or
// empty list becomes just {s}.
Relation insert(Relation rel, const set::Set& s) {
  if (!rel.sets || rel.sets->empty()) return Relation{std::vector<set::Set>{s}};
  auto& v = *rel.sets;
  for (size_t i = 0; i < v.size(); i++) {
    int64_t c = set::Compare(v[i], s);
    if (c == 0) return rel;
    if (c > 0) {
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), s);
      return rel;
    }
  }
  v.push_back(s);
  return rel;
}

Relation Join(Relation rel, const set::Set& s1, const set::Set& s2) {
  // The union is added as one more set; the sets it covers stay.
  return insert(std::move(rel), set::Union(s1, s2));
}

// s replaces every set it includes and goes before the first remaining set greater than it,
// otherwise at the end.
Relation AddL(const Relation& rel, const set::Set& s) {
  if (!rel.sets || rel.sets->empty()) return Relation{std::vector<set::Set>{s}};
  Relation r{std::vector<set::Set>{}};
  bool placed = false;
  for (const set::Set& c : *rel.sets) {
    if (set::Included(c, s)) continue;
    if (!placed && set::Compare(c, s) > 0) {
      r.sets->push_back(s);
      placed = true;
    }
    r.sets->push_back(c);
  }
  if (!placed) r.sets->push_back(s);
  return r;
}

namespace {

// Walks the sets of rel that may hold i (they start at or below i) and calls f on those that do.
template <class F>
void forSetsHolding(const std::vector<set::Set>& rel, int64_t i, F f) {
  for (const set::Set& r : rel) {
    // The early break relies on the sets coming in increasing order of their first element.
    if (!r.empty() && r.front() > i) break;
    if (set::Member(r, i) >= 0) f(r);
  }
}

}  // namespace

// Every set holding an element of s1 is joined with every set holding an element of s2; the sets
// meeting neither are then added by AddL. Example: {0, 1}, {2}, {3} with s1 = {0} and s2 = {2}
// gives {0, 1, 2} and {3}.
Relation AddX(const Relation& rel, const set::Set& s1, const set::Set& s2) {
  Relation result{std::vector<set::Set>{}};
  if (!rel.sets) return result;
  const auto& sets = *rel.sets;
  for (int64_t i : s1) {
    forSetsHolding(sets, i, [&](const set::Set& r1) {
      for (int64_t j : s2) {
        forSetsHolding(sets, j, [&](const set::Set& r2) {
          result = insert(std::move(result), set::Union(r1, r2));
        });
      }
    });
  }
  for (const set::Set& r : sets) {
    if (set::Disjoint(r, s1) && set::Disjoint(r, s2)) result = AddL(result, r);
  }
  return result;
}

// Each relation after the first is shifted by the sum of the shifts before it: shifts 3, 2, 4 move
// rels[1] by 3 and rels[2] by 5, and the last shift is not used.
Relation Merge(const std::vector<Relation>& rels, const std::vector<int64_t>& shifts) {
  if (rels.empty()) return Relation{};
  assert(shifts.size() >= rels.size());
  Relation result = rels[0].Clone();
  int64_t offset = shifts[0];
  for (size_t k = 1; k < rels.size(); k++) {
    Relation shifted = rshift(rels[k], offset);
    if (shifted.sets) {
      for (set::Set& s : *shifted.sets) result.sets->push_back(std::move(s));
    }
    offset += shifts[k];
  }
  return result;
}

Relation rshift(const Relation& rel, int64_t d) {
  if (!rel.sets) return Relation{};
  Relation r{std::vector<set::Set>{}};
  r.sets->reserve(rel.sets->size());
  for (const set::Set& s : *rel.sets) r.sets->push_back(set::Shift(s, d));
  return r;
}

Relation Relabel(const Relation& rel, const std::unordered_map<int64_t, int64_t>& m) {
  if (!rel.sets) return Relation{};
  std::vector<set::Set> images;
  images.reserve(rel.sets->size());
  for (const set::Set& s : *rel.sets) {
    set::Set image;
    for (int64_t v : s) {
      // m.at throws std::out_of_range for an element m lacks; an element mapped to -1 is dropped,
      // and a set whose elements all drop is left out.
      int64_t nv = m.at(v);
      if (nv != -1) image = set::Add(std::move(image), nv);
    }
    if (!image.empty()) images.push_back(std::move(image));
  }
  // Inserting the images one by one into an empty relation orders them and drops repeats;
  // sorting once does the same without a scan per image.
  std::sort(images.begin(), images.end());
  images.erase(std::unique(images.begin(), images.end()), images.end());
  return Relation{std::move(images)};
}

}  // namespace relation
