#pragma once

#include <cstdint>
#include <vector>

namespace scg {

/// One entry of a sparse vector: the multiplicity mult at index value.
struct atom {
  int64_t value;
  int64_t mult;
  bool operator==(const atom&) const = default;
};

/// A sparse integer vector in strictly increasing order of index; absent indices are 0. Holds
/// markings, negated input vectors and change vectors of transitions.
using marking = std::vector<atom>;

/// m with k added at v; an atom whose sum is 0 is removed. The sum must fit 64 bits.
[[nodiscard]] marking add(marking m, int64_t v, int64_t k);
/// m with the multiplicity at v raised to k (inserted as k when absent, whatever k is).
[[nodiscard]] marking setifbigger(marking m, int64_t v, int64_t k);
/// m with the multiplicity at v lowered to k (inserted as k when absent, whatever k is).
[[nodiscard]] marking setiflower(marking m, int64_t v, int64_t k);
/// The pointwise sum, zero sums left out. The sums must fit 64 bits.
[[nodiscard]] marking madd(const marking& m1, const marking& m2);
/// The pointwise sum into out (cleared first); false, with out unspecified, when a sum
/// does not fit 64 bits.
bool maddChecked(const marking& m1, const marking& m2, marking& out);
/// The multiplicity at v, 0 when absent.
int64_t get(const marking& m, int64_t v);
/// A copy of m.
[[nodiscard]] marking mcopy(const marking& m);
/// A copy of every marking of the list.
[[nodiscard]] std::vector<marking> marraycopy(const std::vector<marking>& list);

}  // namespace scg
