#pragma once

#include <cstdint>

namespace scg {

/// A bound on a difference of dates: value, strict (<) or not (<=), or none at all when not
/// finite. Unlike Coeff, the tighter of two bounds with the same value is the strict one.
struct dateBound {
  int64_t value = 0;
  bool strict = false;
  bool finite = false;
  bool operator==(const dateBound&) const = default;
};

constexpr dateBound noBound{};
constexpr dateBound zeroBound{0, false, true};

/// a + b into out; false when the sum does not fit 64 bits.
inline bool addBounds(dateBound a, dateBound b, dateBound& out) {
  if (!a.finite || !b.finite) {
    out = noBound;
    return true;
  }
  out.finite = true;
  out.strict = a.strict || b.strict;
  return !__builtin_add_overflow(a.value, b.value, &out.value);
}

/// a is tighter than b: a smaller value, or the same value and strict where b is not.
inline bool tighter(dateBound a, dateBound b) {
  if (!a.finite) return false;
  if (!b.finite) return true;
  if (a.value != b.value) return a.value < b.value;
  return a.strict && !b.strict;
}

/// The bound on a cycle admits nothing: below zero, or zero and strict.
inline bool negative(dateBound b) {
  return b.finite && (b.value < 0 || (b.value == 0 && b.strict));
}

}  // namespace scg
