#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace scg {

/// Kind of an interval end.
enum Bkind : uint8_t { BINF = 0, BCLOSED = 1, BOPEN = 2 };

/// One end of a static interval; an infinite end has value 0.
struct Bound {
  Bkind kind;
  int64_t value;
  bool operator==(const Bound&) const = default;
};

/// Static firing interval; a left end of kind BINF marks a void interval.
struct TimeInterval {
  Bound left;
  Bound right;
  /// "[void]", or e.g. "[0,w[", "]2,5]", "[3,3]".
  std::string String() const;
  bool operator==(const TimeInterval&) const = default;
};

/// The interval [0,w[ given to every declared transition.
constexpr TimeInterval defaultInterval() { return {{BCLOSED, 0}, {BINF, 0}}; }
/// The interval of a transition never given one.
constexpr TimeInterval voidInterval() { return {{BINF, 0}, {BINF, 0}}; }

/// Kind of a domain bound: none, strict or non-strict.
enum Ckind : uint8_t { CINF = 0, CLT = 1, CLE = 2 };

/// One bound of a firing domain; an infinite coefficient carries the value 0.
struct Coeff {
  Ckind kind;
  int64_t value;
  /// "w", "=v" or "xv".
  std::string String() const;
  /// Appends the key item: " w", " = v" or " < v".
  void writeToBuffer(std::string& buf) const;
  bool operator==(const Coeff&) const = default;
};

constexpr Coeff cinf() { return {CINF, 0}; }
constexpr Coeff czero() { return {CLE, 0}; }

namespace detail {
// Bounds come from 64-bit interval ends; sums and differences saturate instead of wrapping.
constexpr int64_t satAdd(int64_t x, int64_t y) {
  int64_t r = 0;
  if (__builtin_add_overflow(x, y, &r)) {
    return y > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}
constexpr int64_t satSub(int64_t x, int64_t y) {
  int64_t r = 0;
  if (__builtin_sub_overflow(x, y, &r)) {
    return y < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}
}  // namespace detail

/// -v, with the smallest 64-bit integer mapped to the largest.
constexpr int64_t negate(int64_t v) {
  return v == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -v;
}

/// The coefficient of an interval end: BINF→CINF, BCLOSED→CLE, BOPEN→CLT, value unchanged.
constexpr Coeff coeff(Bound b) {
  return {b.kind == BINF ? CINF : b.kind == BCLOSED ? CLE : CLT, b.value};
}

/// c1 − c2; c1 when c1 is infinite; strict when either operand is strict.
constexpr Coeff csub(Coeff c1, Coeff c2) {
  if (c1.kind == CINF) return c1;
  return {(c1.kind == CLT || c2.kind == CLT) ? CLT : CLE, detail::satSub(c1.value, c2.value)};
}

/// c1 + c2; the infinite operand when there is one (c1 when both are).
constexpr Coeff cadd(Coeff c1, Coeff c2) {
  if (c1.kind == CINF) return c1;
  if (c2.kind == CINF) return c2;
  return {(c1.kind == CLT || c2.kind == CLT) ? CLT : CLE, detail::satAdd(c1.value, c2.value)};
}

/// c1 > c2; at equal values a strict bound counts as greater than a non-strict one.
constexpr bool cgthan(Coeff c1, Coeff c2) {
  if (c1.kind == CINF) return true;
  if (c2.kind == CINF) return false;
  if (c1.value == c2.value) return c1.kind == CLT && c2.kind == CLE;
  return c1.value > c2.value;
}

/// c2 when c1 > c2, else c1.
constexpr Coeff cmin(Coeff c1, Coeff c2) { return cgthan(c1, c2) ? c2 : c1; }

/// c1 when c1 > c2, else c2.
constexpr Coeff cmax(Coeff c1, Coeff c2) { return cgthan(c1, c2) ? c1 : c2; }

/// c1 > c2 in the order of a difference-bound matrix: at equal values a non-strict bound is
/// the greater (x ≤ v admits more than x < v).
constexpr bool dgthan(Coeff c1, Coeff c2) {
  if (c1.kind == CINF) return true;
  if (c2.kind == CINF) return false;
  if (c1.value == c2.value) return c1.kind == CLE && c2.kind == CLT;
  return c1.value > c2.value;
}

/// The order in which the firing rules keep the smaller of two upper bounds: cgthan by
/// default, dgthan for exact classes (-exact), where a strict bound is the tighter.
template <bool Exact>
constexpr bool ugthan(Coeff c1, Coeff c2) {
  if constexpr (Exact) {
    return dgthan(c1, c2);
  } else {
    return cgthan(c1, c2);
  }
}

/// The smaller of two upper bounds in the order of ugthan.
template <bool Exact>
constexpr Coeff umin(Coeff c1, Coeff c2) {
  return ugthan<Exact>(c1, c2) ? c2 : c1;
}

/// Whether the lower bound lo lies above the upper bound up, so that no value meets both. By
/// default that is cgthan(lo, up); for exact classes an equal value is above when either bound
/// is strict.
template <bool Exact>
constexpr bool above(Coeff lo, Coeff up) {
  if constexpr (Exact) {
    if (lo.kind == CINF) return true;
    if (up.kind == CINF) return false;
    if (lo.value == up.value) return lo.kind == CLT || up.kind == CLT;
    return lo.value > up.value;
  } else {
    return cgthan(lo, up);
  }
}

/// Whether a bound x ≤ c (or x < c) admits x = 0.
constexpr bool cpos(Coeff c) {
  return c.kind == CINF || c.value > 0 || (c.value == 0 && c.kind == CLE);
}

}  // namespace scg
