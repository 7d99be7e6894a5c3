#pragma once

// An independent evaluator for the property tests: untimed nets as lists of arcs, their
// reachable markings by a plain breadth-first search over dense token counts, and state
// formulas printed in marlo's language and evaluated on those markings. It shares no code
// with the checker.

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "net/marking.hpp"

namespace props::untimed {

struct arc {
  int place;
  int64_t weight;
};
struct transition {
  std::vector<arc> in, out, inhibit;
};
struct untimedNet {
  std::vector<int64_t> initial;
  std::vector<transition> trans;

  // Every interval [0,w[: any enabled transition may fire, whenever.
  std::string text() const {
    std::string s;
    for (size_t p = 0; p < initial.size(); p++) {
      s += "pl p" + std::to_string(p) + " (" + std::to_string(initial[p]) + ")\n";
    }
    for (size_t t = 0; t < trans.size(); t++) {
      s += "tr t" + std::to_string(t) + " [0,w[";
      for (const arc& a : trans[t].in) {
        s += " p" + std::to_string(a.place) + "*" + std::to_string(a.weight);
      }
      for (const arc& a : trans[t].inhibit) {
        s += " p" + std::to_string(a.place) + "?-" + std::to_string(a.weight);
      }
      s += " ->";
      for (const arc& a : trans[t].out) {
        s += " p" + std::to_string(a.place) + "*" + std::to_string(a.weight);
      }
      s += "\n";
    }
    return s;
  }
};

using dense = std::vector<int64_t>;

inline bool enables(const transition& t, const dense& m) {
  std::vector<int64_t> need(m.size(), 0);
  for (const arc& a : t.in) need[static_cast<size_t>(a.place)] += a.weight;
  for (size_t p = 0; p < m.size(); p++) {
    if (m[p] < need[p]) return false;
  }
  for (const arc& a : t.inhibit) {
    if (m[static_cast<size_t>(a.place)] >= a.weight) return false;
  }
  return true;
}

// The reachability graph: markings in breadth-first order, edges with their transition, and
// each marking's distance from the initial one.
struct markingGraph {
  std::vector<dense> markings;
  std::vector<std::vector<std::pair<int, int>>> edges;  // (transition, target)
  std::vector<int> depth;
};

inline markingGraph explore(const untimedNet& n) {
  markingGraph g;
  std::map<dense, int> index;
  index[n.initial] = 0;
  g.markings.push_back(n.initial);
  g.depth.push_back(0);
  for (size_t k = 0; k < g.markings.size(); k++) {
    g.edges.emplace_back();
    for (size_t t = 0; t < n.trans.size(); t++) {
      const dense m = g.markings[k];
      if (!enables(n.trans[t], m)) continue;
      dense next = m;
      for (const arc& a : n.trans[t].in) next[static_cast<size_t>(a.place)] -= a.weight;
      for (const arc& a : n.trans[t].out) next[static_cast<size_t>(a.place)] += a.weight;
      auto [it, fresh] = index.try_emplace(next, static_cast<int>(g.markings.size()));
      if (fresh) {
        g.markings.push_back(next);
        g.depth.push_back(g.depth[k] + 1);
      }
      g.edges[k].push_back({static_cast<int>(t), it->second});
    }
  }
  return g;
}

// A state formula of the tests, printed in marlo's language and evaluated on a dense marking.
struct sform {
  int kind = 0;  // 0 true, 1 false, 2 deadlock, 3 enabled, 4 fireable, 5 comparison, 6 not,
                 // 7 and, 8 or
  std::vector<int> items;  // transitions, or the places of the left side
  std::vector<int> right;  // the places of the right side
  int64_t lc = 0, rc = 0;
  int cmp = 0;
  std::vector<sform> kids;
};

inline const char* const cmps[] = {"<", "<=", "=", "!=", ">=", ">"};

// Places are named by their index unless names are given.
inline std::string sumText(const std::vector<int>& places, int64_t c,
                           const std::vector<std::string>* names = nullptr) {
  std::string s;
  for (int p : places) {
    if (!s.empty()) s += " + ";
    s += names != nullptr ? (*names)[static_cast<size_t>(p)] : "p" + std::to_string(p);
  }
  if (c != 0 || s.empty()) s += (s.empty() ? "" : " + ") + std::to_string(c);
  return s;
}

inline std::string text(const sform& f, const std::vector<std::string>* names = nullptr) {
  switch (f.kind) {
    case 0:
      return "true";
    case 1:
      return "false";
    case 2:
      return "deadlock";
    case 3:
    case 4: {
      std::string s = f.kind == 3 ? "enabled(" : "fireable(";
      for (size_t i = 0; i < f.items.size(); i++) {
        s += (i ? ", t" : "t") + std::to_string(f.items[i]);
      }
      return s + ")";
    }
    case 5:
      return sumText(f.items, f.lc, names) + " " + cmps[f.cmp] + " " +
             sumText(f.right, f.rc, names);
    case 6:
      return "not (" + text(f.kids[0], names) + ")";
    default:
      return "(" + text(f.kids[0], names) + ")" + (f.kind == 7 ? " and (" : " or (") +
             text(f.kids[1], names) + ")";
  }
}

// The value of f where the marking m enables the transitions on (which, untimed, can all fire).
inline bool eval(const sform& f, const dense& m, const std::vector<bool>& on) {
  auto sum = [&](const std::vector<int>& ps, int64_t c) {
    for (int p : ps) c += m[static_cast<size_t>(p)];
    return c;
  };
  switch (f.kind) {
    case 0:
      return true;
    case 1:
      return false;
    case 2:
      return std::find(on.begin(), on.end(), true) == on.end();
    case 3:
    case 4:
      return std::any_of(f.items.begin(), f.items.end(),
                         [&](int t) { return on[static_cast<size_t>(t)]; });
    case 5: {
      const int64_t l = sum(f.items, f.lc), r = sum(f.right, f.rc);
      const bool results[] = {l<r, l <= r, l == r, l != r, l >= r, l> r};
      return results[f.cmp];
    }
    case 6:
      return !eval(f.kids[0], m, on);
    case 7:
      return eval(f.kids[0], m, on) && eval(f.kids[1], m, on);
    default:
      return eval(f.kids[0], m, on) || eval(f.kids[1], m, on);
  }
}

// Random state formulas; without class atoms (fireable) when markingOnly.
inline sform randomForm(std::mt19937& gen, int places, int trans, int depth, bool markingOnly) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  sform f;
  f.kind = depth == 0 ? pick(0, 5) : pick(0, 8);
  if (f.kind <= 1 && pick(0, 2) != 0) f.kind = 5;  // constants rarely
  if (f.kind == 4 && markingOnly) f.kind = 3;
  if (f.kind == 3 || f.kind == 4) {
    for (int k = pick(1, 2); k > 0; k--) f.items.push_back(pick(0, trans - 1));
  } else if (f.kind == 5) {
    for (int k = pick(0, 2); k > 0; k--) f.items.push_back(pick(0, places - 1));
    for (int k = pick(0, 1); k > 0; k--) f.right.push_back(pick(0, places - 1));
    if (f.items.empty() && f.right.empty()) f.items.push_back(pick(0, places - 1));
    f.lc = pick(0, 1) == 0 ? 0 : pick(1, 2);
    f.rc = pick(0, 3);
    f.cmp = pick(0, 5);
  } else if (f.kind >= 6) {
    f.kids.push_back(randomForm(gen, places, trans, depth - 1, markingOnly));
    if (f.kind != 6) f.kids.push_back(randomForm(gen, places, trans, depth - 1, markingOnly));
  }
  return f;
}

// Bounded random untimed nets: no transition puts out more tokens than it takes.
inline untimedNet randomUntimed(std::mt19937& gen) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  untimedNet n;
  const int places = pick(1, 4);
  for (int p = 0; p < places; p++) n.initial.push_back(pick(0, 2));
  for (int t = pick(1, 5); t > 0; t--) {
    transition tr;
    int64_t taken = 0;
    for (int k = pick(1, 2); k > 0; k--) {
      tr.in.push_back({pick(0, places - 1), pick(1, 2)});
      taken += tr.in.back().weight;
    }
    if (pick(0, 3) == 0) tr.inhibit.push_back({pick(0, places - 1), pick(1, 3)});
    for (int64_t left = pick(0, 1) == 0 ? taken : pick(0, static_cast<int>(taken)); left > 0;) {
      const int64_t w = pick(1, static_cast<int>(left));
      tr.out.push_back({pick(0, places - 1), w});
      left -= w;
    }
    // Two arcs from one place would be read as one; keep each place once per side.
    auto merge = [](std::vector<arc>& arcs) {
      std::vector<arc> merged;
      for (const arc& a : arcs) {
        auto it = std::find_if(merged.begin(), merged.end(),
                               [&](const arc& b) { return b.place == a.place; });
        if (it == merged.end()) {
          merged.push_back(a);
        } else {
          it->weight += a.weight;
        }
      }
      arcs = merged;
    };
    merge(tr.in);
    merge(tr.out);
    n.trans.push_back(tr);
  }
  return n;
}

inline std::vector<bool> enabledIn(const untimedNet& n, const dense& m) {
  std::vector<bool> on;
  for (const transition& t : n.trans) on.push_back(enables(t, m));
  return on;
}

inline dense denseOf(const scg::marking& m, size_t places) {
  dense d(places, 0);
  for (const scg::atom& a : m) d[static_cast<size_t>(a.value)] = a.mult;
  return d;
}

}  // namespace props::untimed
