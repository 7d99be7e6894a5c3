/*
 * Builds and evaluates state formulas and temporal formulas kept as flat node arrays in which
 * every child comes before its parent, so the root is the last node and one forward pass always
 * meets children first. A state formula is evaluated recursively from its root against a
 * classView, and comparisons sum token counts as 128-bit values. groupAtoms rewrites a temporal
 * formula so that each largest boolean subtree over atoms becomes one atom, which flatten builds
 * by copying the nodes of those atoms into a single formula.
 */
#include "props/formula.hpp"

#include <algorithm>
#include <cassert>

namespace props {

// The assert keeps the children-before-parents order that holds, flatten and groupAtoms rely on;
// the returned index is what later nodes put in their args.
int64_t formula::add(node n) {
  for ([[maybe_unused]] int64_t a : n.args) assert(a >= 0 && a < std::ssize(nodes));
  nodes.push_back(std::move(n));
  return std::ssize(nodes) - 1;
}

// A repeated place adds its count once per occurrence, and tokens needs an entry for each listed
// place. Example: places {2, 2}, constant 1 and tokens[2] = 3 give 7.
wide valueOf(const linear& l, const std::vector<int64_t>& tokens) {
  wide v = l.constant;
  for (int64_t p : l.places) v += tokens[static_cast<size_t>(p)];
  return v;
}

bool formula::holds(const classView& v) const {
  return nodes.empty() || holds(v, std::ssize(nodes) - 1);
}

// Comparisons go to the second switch, so the first switch's default case falls through to
// computing both sides; the second switch's default case serves GT.
bool formula::holds(const classView& v, int64_t k) const {
  const node& x = nodes[static_cast<size_t>(k)];
  switch (x.kind) {
    case op::TRUE_:
      return true;
    case op::FALSE_:
      return false;
    case op::DEADLOCK:
      return v.deadlock;
    case op::ENABLED:
      for (int64_t t : x.transitions) {
        if (v.n.condition(v.m, t)) return true;
      }
      return false;
    case op::FIREABLE:
      // A transition counts only when its fired entry carries this class's stamp, so entries left
      // with any other stamp read as not fired.
      for (int64_t t : x.transitions) {
        if (v.fired[static_cast<size_t>(t)] == v.stamp) return true;
      }
      return false;
    case op::NOT:
      return !holds(v, x.args[0]);
    case op::AND:
      for (int64_t a : x.args) {
        if (!holds(v, a)) return false;
      }
      return true;
    case op::OR:
      for (int64_t a : x.args) {
        if (holds(v, a)) return true;
      }
      return false;
    default:
      break;
  }
  const wide l = valueOf(x.left, v.tokens), r = valueOf(x.right, v.tokens);
  switch (x.kind) {
    case op::LT:
      return l < r;
    case op::LE:
      return l <= r;
    case op::EQ:
      return l == r;
    case op::NE:
      return l != r;
    case op::GE:
      return l >= r;
    default:
      return l > r;
  }
}

// Only FIREABLE reads the edges; every other kind reads the marking, the deadlock flag or its
// children.
bool formula::readsClass() const {
  for (const node& x : nodes) {
    if (x.kind == op::FIREABLE) return true;
  }
  return false;
}

int64_t temporal::add(temporalNode n) {
  for ([[maybe_unused]] int64_t a : n.args) assert(a >= 0 && a < std::ssize(nodes));
  nodes.push_back(std::move(n));
  return std::ssize(nodes) - 1;
}

// The node's atom field is the new formula's index in atoms, so ATOM nodes and atoms are added in
// the same order.
int64_t temporal::addAtom(formula f) {
  atoms.push_back(std::move(f));
  return add(temporalNode{temporalOp::ATOM, std::ssize(atoms) - 1, {}});
}

bool temporal::readsClass() const {
  for (const formula& f : atoms) {
    if (f.readsClass()) return true;
  }
  return false;
}

namespace {

bool isBoolean(temporalOp k) {
  return k == temporalOp::NOT || k == temporalOp::AND || k == temporalOp::OR;
}

// The state formula of the subtree of t rooted at k, whose nodes are atoms and boolean nodes.
formula flatten(const temporal& t, int64_t k) {
  // Collects every node under k with an explicit stack; the order in which they are found does not
  // matter, since the sort below restores index order.
  std::vector<int64_t> subtree, stack{k};
  while (!stack.empty()) {
    const int64_t x = stack.back();
    stack.pop_back();
    subtree.push_back(x);
    for (int64_t a : t.nodes[static_cast<size_t>(x)].args) stack.push_back(a);
  }
  // Children come before their parents in t, as they must in a formula.
  std::sort(subtree.begin(), subtree.end());
  formula f;
  // at maps a node of t to the index of its root in f; k is the largest index in the subtree, so k
  // + 1 entries suffice. Example: ATOM 0 (one node), ATOM 1 (three nodes), AND 2 {0,1} give at[0]
  // = 0, at[1] = 3 and a last node AND {0, 3} in f.
  std::vector<int64_t> at(static_cast<size_t>(k) + 1, -1);
  for (int64_t x : subtree) {
    const temporalNode& tn = t.nodes[static_cast<size_t>(x)];
    if (tn.kind == temporalOp::ATOM) {
      const int64_t offset = std::ssize(f.nodes);
      for (node y : t.atoms[static_cast<size_t>(tn.atom)].nodes) {
        // An atom's own args count from its first node, so each one is moved by the number of
        // nodes already in f.
        for (int64_t& a : y.args) a += offset;
        f.add(std::move(y));
      }
      // Without this node, an atom with no nodes would leave at pointing at an earlier node;
      // node{} has the default kind TRUE_.
      if (std::ssize(f.nodes) == offset) f.add(node{});  // the empty formula: true
    } else {
      node y{tn.kind == temporalOp::NOT   ? op::NOT
             : tn.kind == temporalOp::AND ? op::AND
                                          : op::OR,
             {},
             {},
             {},
             {}};
      for (int64_t a : tn.args) y.args.push_back(at[static_cast<size_t>(a)]);
      f.add(std::move(y));
    }
    at[static_cast<size_t>(x)] = std::ssize(f.nodes) - 1;
  }
  return f;
}

}  // namespace

// stateOnly marks the nodes with no temporal operator at or below them; inside marks those whose
// parent is stateOnly too, so only the top node of each such subtree is flattened into an atom.
// Example: ATOM 0, ATOM 1, AND 2 {0,1}, NOT 3 {2}, EF 4 {3} gives one atom for node 3, with EF
// over it.
temporal groupAtoms(const temporal& t) {
  const size_t n = t.nodes.size();
  std::vector<char> stateOnly(n), inside(n);
  for (size_t k = 0; k < n; k++) {
    const temporalNode& x = t.nodes[k];
    stateOnly[k] = x.kind == temporalOp::ATOM ||
                   (isBoolean(x.kind) && std::all_of(x.args.begin(), x.args.end(), [&](int64_t a) {
                      return stateOnly[static_cast<size_t>(a)] != 0;
                    }));
    if (stateOnly[k]) {
      for (int64_t a : x.args) inside[static_cast<size_t>(a)] = 1;
    }
  }
  temporal out;
  std::vector<int64_t> at(n, -1);
  for (size_t k = 0; k < n; k++) {
    if (inside[k]) continue;
    if (stateOnly[k]) {
      at[k] = out.addAtom(flatten(t, static_cast<int64_t>(k)));
      continue;
    }
    temporalNode x = t.nodes[k];
    // Children come earlier, so at already holds the index of each one in out.
    for (int64_t& a : x.args) a = at[static_cast<size_t>(a)];
    at[k] = out.add(std::move(x));
  }
  return out;
}

// These are the exact words the line parser matches for a global property, and the default id it
// gives one.
std::string globalName(kind k) {
  switch (k) {
    case kind::DEADLOCK:
      return "ReachabilityDeadlock";
    case kind::ONESAFE:
      return "OneSafe";
    case kind::QUASILIVE:
      return "QuasiLiveness";
    case kind::STABLE:
      return "StableMarking";
    case kind::LIVE:
      return "Liveness";
    default:
      return "";
  }
}

}  // namespace props
