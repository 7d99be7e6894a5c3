#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/marking.hpp"
#include "net/net.hpp"

namespace props {

/// The operator of a node of a state formula.
enum class op : uint8_t {
  TRUE_,
  FALSE_,
  DEADLOCK,  // the marking enables no transition
  ENABLED,   // the marking enables one of the listed transitions
  FIREABLE,  // one of the listed transitions labels an edge leaving the class
  LT,
  LE,
  EQ,
  NE,
  GE,
  GT,
  NOT,
  AND,
  OR,
};

/// A sum of token counts and a constant: places may repeat (p + p counts p twice).
struct linear {
  std::vector<int64_t> places;
  int64_t constant = 0;
  bool operator==(const linear&) const = default;
};

/// One node of a state formula: its operator, the transitions of ENABLED and FIREABLE, the two
/// sides of a comparison, the children of NOT, AND and OR (indices of earlier nodes).
struct node {
  op kind = op::TRUE_;
  std::vector<int64_t> transitions;
  linear left, right;
  std::vector<int64_t> args;
  bool operator==(const node&) const = default;
};

/// What a state formula reads of a class: its marking, sparse and as counts by place (tokens
/// has one entry per place of n), whether the marking enables nothing, and which transitions
/// label an edge leaving the class (fired[t] == stamp).
struct classView {
  const scg::net& n;
  const scg::marking& m;
  const std::vector<int64_t>& tokens;
  bool deadlock;
  const std::vector<uint32_t>& fired;
  uint32_t stamp;
};

/// A state formula over the markings and state classes of one net; the root is the last node.
/// An empty formula is true.
struct formula {
  std::vector<node> nodes;

  /// Appends n, whose args are nodes already added, and returns its index.
  int64_t add(node n);
  /// Whether the formula holds in the class v.
  bool holds(const classView& v) const;
  /// Whether some atom reads the edges of the class (FIREABLE): the others read its marking only.
  bool readsClass() const;
  bool operator==(const formula&) const = default;

 private:
  bool holds(const classView& v, int64_t k) const;
};

/// The value of l for the counts tokens (by place), as a wide integer so that no sum of 64-bit
/// counts overflows.
__extension__ using wide = __int128;
wide valueOf(const linear& l, const std::vector<int64_t>& tokens);

/// The operator of a node of a temporal formula.
enum class temporalOp : uint8_t {
  ATOM,  // the state formula atoms[atom]
  NOT,
  AND,
  OR,
  // Linear time, over the runs of the graph (under the one "A" of an LTL property).
  X,  // after the next firing
  F,
  G,
  U,  // args[0] until args[1]
  R,  // args[0] releases args[1]
  // Branching time, over the maximal paths of the graph.
  EX,
  AX,
  EF,
  AF,
  EG,
  AG,
  EU,  // E[ args[0] U args[1] ]
  AU,  // A[ args[0] U args[1] ]
};

/// One node of a temporal formula: its operator, its state formula (ATOM) and its children
/// (indices of earlier nodes; two for U, R, EU and AU, left then right).
struct temporalNode {
  temporalOp kind = temporalOp::ATOM;
  int64_t atom = -1;
  std::vector<int64_t> args;
  bool operator==(const temporalNode&) const = default;
};

/// A temporal formula over state formulas (its atoms); the root is the last node.
struct temporal {
  std::vector<formula> atoms;
  std::vector<temporalNode> nodes;

  /// Appends n, whose args are nodes already added, and returns its index.
  int64_t add(temporalNode n);
  /// Appends an ATOM node for f and returns its index.
  int64_t addAtom(formula f);
  int64_t root() const { return std::ssize(nodes) - 1; }
  /// Whether some atom reads the edges of the class (FIREABLE).
  bool readsClass() const;
  bool operator==(const temporal&) const = default;
};

/// t with each largest subformula that has no temporal operator made one atom, so that a
/// temporal formula has as few atoms as it can.
temporal groupAtoms(const temporal& t);

/// What a property asks.
enum class kind : uint8_t {
  EF,         // some reachable class satisfies f
  AG,         // every reachable class satisfies f
  BOUND,      // the most tokens that places hold together in a reachable marking
  DEADLOCK,   // ReachabilityDeadlock: some reachable marking enables nothing
  ONESAFE,    // OneSafe: no reachable marking puts 2 tokens in a place
  QUASILIVE,  // QuasiLiveness: every transition labels some edge of the graph
  STABLE,     // StableMarking: some place holds the same count in every reachable marking
  LIVE,       // Liveness: from every reachable class, every transition can still fire
  LTL,        // every run satisfies the path formula t (its operators: NOT to R)
  CTL,        // the initial class satisfies the branching-time formula t (NOT to OR, EX to AU)
  CANNOT,     // stated in a form that marlo does not answer
};

/// One property: the id its answer line carries, what it asks, its state formula (EF, AG), its
/// places (BOUND, in increasing order, each once) and its temporal formula (LTL, CTL).
struct property {
  std::string id;
  kind k = kind::EF;
  formula f;
  std::vector<int64_t> places;
  temporal t;
  bool operator==(const property&) const = default;
};

/// The name by which the language and the answer lines know a global property; empty for the
/// other kinds.
std::string globalName(kind k);

}  // namespace props
