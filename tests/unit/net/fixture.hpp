#pragma once

// Bounds, small nets and readable domains shared by the engine tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "classes/dbm.hpp"
#include "lang/parser.hpp"
#include "net/net.hpp"

namespace scg::fixture {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

constexpr Coeff le(int64_t v) { return {CLE, v}; }
constexpr Coeff lt(int64_t v) { return {CLT, v}; }
constexpr Coeff W = cinf();

inline std::shared_ptr<net> parseNet(const std::string& text) {
  std::istringstream in(text);
  parser p(in);
  Status st = p.parse();
  if (st) ADD_FAILURE() << "net text " << text << ":" << st->text;
  return p.net;
}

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
  for (int64_t t : ts) s += (s.empty() ? "" : " ") + n.trans[static_cast<size_t>(t)];
  return s;
}

/// The class of the initial marking with the domain d over its enabled transitions.
inline workTask classWith(const net& n, dbm d) {
  workTask w;
  w.marking = n.initialMarking;
  w.enabled = n.enabled(w.marking);
  if (d.size() != static_cast<int64_t>(w.enabled.size())) ADD_FAILURE() << "domain size";
  w.dbm = std::move(d);
  return w;
}

inline std::string upperText(Coeff c) {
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
  if (d.g.size() != static_cast<size_t>(d.size() * (d.size() > 0 ? d.size() - 1 : 0))) {
    return s + " | g size mismatch";
  }
  std::string g;
  for (int64_t i = 0; i < d.size(); i++) {
    for (int64_t j = 0; j < d.size(); j++) {
      if (i == j) continue;
      g += (g.empty() ? "" : ", ") + name(i) + "-" + name(j) + upperText(d.at(i, j));
    }
  }
  return g.empty() ? s : s + " | " + g;
}

/// Random bounded nets: every transition puts back as many tokens as it takes (at most as many
/// when labelled), so markings are bounded and the graphs finite. Intervals mix open, closed and
/// unbounded ends. With labels, each transition carries one of them (the empty one meaning none).
inline std::string randomNet(std::mt19937& gen, const std::vector<std::string>& labels = {}) {
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  std::string text;
  const int64_t places = pick(1, 3);
  for (int64_t t = 0; t < pick(1, 5); t++) {
    int64_t lo = pick(0, 3);
    text += "tr t" + std::to_string(t);
    if (!labels.empty()) {
      const std::string& l = labels[static_cast<size_t>(pick(0, std::ssize(labels) - 1))];
      if (!l.empty()) text += " : " + l;
    }
    text += (pick(0, 1) ? " [" : " ]") + std::to_string(lo) + ",";
    text += pick(0, 3) == 0 ? "w[" : std::to_string(lo + pick(1, 3)) + (pick(0, 1) ? "]" : "[");
    const int64_t weight = pick(1, 2);
    text += " p" + std::to_string(pick(0, places - 1)) + "*" + std::to_string(weight);
    if (pick(0, 3) == 0) text += " p" + std::to_string(pick(0, places - 1)) + "?-3";
    // Labelled nets may also lose tokens (never gain any), so that some runs end.
    const int64_t out = labels.empty() ? weight : pick(0, weight);
    text += " ->";
    if (out > 0) text += " p" + std::to_string(pick(0, places - 1)) + "*" + std::to_string(out);
    text += "\n";
  }
  for (int64_t p = 0; p < places; p++) {
    text += "pl p" + std::to_string(p) + " (" + std::to_string(pick(0, 2)) + ")\n";
  }
  return text;
}

/// A random net whose intervals all have a strict end: ]a,b[, [a,b[, ]a,b] or ]a,w[, drawn
/// over small constants so that equal bounds of different kinds meet often.
inline std::string strictNet(std::mt19937& gen, const std::vector<std::string>& labels = {}) {
  std::string text = randomNet(gen, labels);
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find_first_of("[]");
    if (line.rfind("tr ", 0) != 0 || open == std::string::npos) {
      out += line + "\n";
      continue;
    }
    const size_t close = line.find_first_of("[]", open + 1);
    const int64_t lo = pick(0, 2);
    std::string interval;
    switch (pick(0, 3)) {
      case 0:
        interval = "]" + std::to_string(lo) + "," + std::to_string(lo + pick(1, 2)) + "[";
        break;
      case 1:
        interval = "[" + std::to_string(lo) + "," + std::to_string(lo + pick(1, 2)) + "[";
        break;
      case 2:
        interval = "]" + std::to_string(lo) + "," + std::to_string(lo + pick(0, 2)) + "]";
        break;
      default:
        interval = "]" + std::to_string(lo) + ",w[";
        break;
    }
    // ]a,a] is empty: make it the point [a,a].
    if (interval[0] == ']' && interval.back() == ']' &&
        interval.substr(1, interval.find(',') - 1) ==
            interval.substr(interval.find(',') + 1, interval.size() - interval.find(',') - 2)) {
      interval[0] = '[';
    }
    out += line.substr(0, open) + interval + line.substr(close + 1) + "\n";
  }
  return out;
}

/// A graph found by a plain exploration: successor lists by class number and the counts.
struct referenceGraph {
  std::vector<std::vector<int64_t>> succ;
  int64_t markings = 0;
  int64_t domains = 0;
};

/// A plain exploration kept apart from the engine's own: the stack holds the classes as fired
/// (never rebuilt), enabled lists are recomputed from scratch and classes are filed under their
/// text keys in ordered maps. items(c) lists the firings of class c (each a list of transitions
/// fired together) and fire(c, item) gives the successor.
template <class Items, class Fire>
referenceGraph exploreWith(const net& n, const workTask& w0, Items items, Fire fire) {
  std::map<std::string, int64_t> markings, domains;
  std::map<std::pair<int64_t, int64_t>, int64_t> states;
  referenceGraph ref;
  auto file = [&](const workTask& w) {
    auto m = markings.try_emplace(getMarkingKey(w.marking), std::ssize(markings)).first->second;
    auto d = domains.try_emplace(getDBMKey(w.dbm), std::ssize(domains)).first->second;
    auto [it, fresh] = states.try_emplace({m, d}, std::ssize(states));
    return std::pair{it->second, fresh};
  };
  std::vector<workTask> stack{w0};
  file(w0);
  while (!stack.empty()) {
    workTask c = stack.back();
    stack.pop_back();
    std::vector<int64_t> succ;
    for (const std::vector<int64_t>& item : items(c)) {
      workTask w = fire(c, item);
      w.enabled = n.enabled(w.marking);
      auto [id, fresh] = file(w);
      succ.push_back(id);
      w.id = id;
      if (fresh) stack.push_back(w);
    }
    if (ref.succ.size() <= static_cast<size_t>(c.id)) {
      ref.succ.resize(static_cast<size_t>(c.id) + 1);
    }
    ref.succ[static_cast<size_t>(c.id)] = succ;
  }
  ref.markings = std::ssize(markings);
  ref.domains = std::ssize(domains);
  return ref;
}

}  // namespace scg::fixture
