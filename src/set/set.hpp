#pragma once

#include <cstdint>
#include <vector>

namespace set {

/// A strictly increasing list of integers (transition or place indices). The empty set and an
/// absent set are the same.
using Set = std::vector<int64_t>;

/// Every element of s plus d, in the same order.
[[nodiscard]] Set Shift(const Set& s, int64_t d);
/// s with v at its ordered place; s unchanged when v is already an element.
[[nodiscard]] Set Add(Set s, int64_t v);
/// The elements of s1 that are not in s2.
[[nodiscard]] Set Setminus(const Set& s1, const Set& s2);
/// The elements common to s1 and s2.
[[nodiscard]] Set Intersection(const Set& s1, const Set& s2);
/// True when every element of s1 is in s2.
bool Included(const Set& s1, const Set& s2);
/// True when s1 and s2 have no common element.
bool Disjoint(const Set& s1, const Set& s2);
/// The positions in s2 of the elements of s1, in the order of s1; empty unless s1 is
/// included in s2.
[[nodiscard]] std::vector<int64_t> Relation(const Set& s1, const Set& s2);
/// Position of the first occurrence of v by a scan from the front, or -1. Accepts unsorted lists.
int64_t Member(const Set& s, int64_t v);
/// Position in s1 of the smallest element common to s1 and s2, or -1 when they are disjoint.
int64_t Intersect(const Set& s1, const Set& s2);
/// 0 when equal; else s1[i] - s2[i] at the first difference (its sign when that difference does
/// not fit 64 bits), or len(s1) - len(s2) when one is a proper prefix of the other.
int64_t Compare(const Set& s1, const Set& s2);
/// Every element of s1 or of s2, in increasing order.
[[nodiscard]] Set Union(const Set& s1, const Set& s2);
/// A copy of s.
[[nodiscard]] Set Clone(const Set& s);

}  // namespace set
