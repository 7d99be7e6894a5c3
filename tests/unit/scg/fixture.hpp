/*
 * Helpers for the engine tests: they parse net text, find transitions and places by name, build
 * markings and classes, and print a class's domain as text. A missing name or wrong size is
 * reported with ADD_FAILURE, which does not stop the test, so each helper still returns a value
 * (-1, a partial marking, or a message string) and the caller's own checks fail next.
 */
#pragma once

// Bounds, small nets and readable domains shared by the engine tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scg/dbm.hpp"
#include "scg/net.hpp"
#include "scg/parser.hpp"

namespace scg::fixture {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// le and lt build a non-strict and a strict bound on v; W is the unbounded coefficient from
// cinf().
constexpr Coeff le(int64_t v) { return {CLE, v}; }
constexpr Coeff lt(int64_t v) { return {CLT, v}; }
constexpr Coeff W = cinf();

// A Status with a value marks a parse error; it is reported as a non-fatal failure, and p.net is
// returned either way.
inline std::shared_ptr<net> parseNet(const std::string& text) {
  std::istringstream in(text);
  parser p(in);
  Status st = p.parse();
  if (st) ADD_FAILURE() << "net text " << text << ":" << st->text;
  return p.net;
}

// Linear scan that returns the first transition with that name, or -1 after recording a failure.
inline int64_t trIndex(const net& n, const std::string& name) {
  for (size_t t = 0; t < n.trans.size(); t++) {
    if (n.trans[t] == name) return static_cast<int64_t>(t);
  }
  ADD_FAILURE() << "no transition " << name;
  return -1;
}

/// The marking with the given token counts, places named.
inline marking markingOf(const net& n, const std::vector<std::pair<std::string, int64_t>>& tokens) {
  marking m;
  for (const auto& [name, k] : tokens) {
    int64_t p = -1;
    // The scan does not stop at a match, so with a repeated place name the last index wins.
    for (size_t i = 0; i < n.places.size(); i++) {
      if (n.places[i] == name) p = static_cast<int64_t>(i);
    }
    if (p < 0) ADD_FAILURE() << "no place " << name;
    m = add(std::move(m), p, k);
  }
  return m;
}

inline std::string namesOf(const net& n, const set::Set& ts) {
  std::string s;
  // Names follow the set's order, separated by single spaces: {0, 2} over transitions a, b, c
  // gives "a c".
  for (int64_t t : ts) s += (s.empty() ? "" : " ") + n.trans[static_cast<size_t>(t)];
  return s;
}

/// The class of the initial marking with the domain d over its enabled transitions.
inline workTask classWith(const net& n, dbm d) {
  workTask w;
  w.marking = n.initialMarking;
  w.enabled = n.enabled(w.marking);
  // The domain needs one clock per enabled transition; a mismatch is recorded, but the class is
  // still built.
  if (d.size() != static_cast<int64_t>(w.enabled.size())) ADD_FAILURE() << "domain size";
  w.dbm = std::move(d);
  return w;
}

inline std::string upperText(Coeff c) {
  // For example, lt(3) gives " < 3", le(3) gives " <= 3", and W gives " < w".
  if (c.kind == CINF) return " < w";
  return (c.kind == CLE ? " <= " : " < ") + std::to_string(c.value);
}

/// Every bound of w's domain: "1 <= t <= 2, 0 < u < w | t-u <= -1, u-t < w" (all differences,
/// implied or not, in the order of g).
inline std::string domainText(const net& n, const workTask& w) {
  const dbm& d = w.dbm;
  if (d.size() != static_cast<int64_t>(w.enabled.size())) return "domain size mismatch";
  auto name = [&](int64_t k) {
    return n.trans[static_cast<size_t>(w.enabled[static_cast<size_t>(k)])];
  };
  std::string s;
  for (int64_t k = 0; k < d.size(); k++) {
    Coeff a = d.a[static_cast<size_t>(k)];
    if (k > 0) s += ", ";
    s += a.kind == CINF ? "w <= " : std::to_string(a.value) + (a.kind == CLE ? " <= " : " < ");
    s += name(k) + upperText(d.b[static_cast<size_t>(k)]);
  }
  // g holds one entry per ordered pair of distinct clocks, n*(n-1) in all: 3 clocks need 6
  // entries.
  if (d.g.size() != static_cast<size_t>(d.size() * (d.size() > 0 ? d.size() - 1 : 0))) {
    return s + " | g size mismatch";
  }
  std::string g;
  // Rows i, then columns j, with the diagonal skipped, so three clocks t, u, v print as t-u, t-v,
  // u-t, u-v, v-t, v-u.
  for (int64_t i = 0; i < d.size(); i++) {
    for (int64_t j = 0; j < d.size(); j++) {
      if (i == j) continue;
      g += (g.empty() ? "" : ", ") + name(i) + "-" + name(j) + upperText(d.at(i, j));
    }
  }
  // With fewer than two clocks there are no differences, and the " | " part is left out.
  return g.empty() ? s : s + " | " + g;
}

}  // namespace scg::fixture
