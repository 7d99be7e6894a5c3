#pragma once

#include <cstdint>
#include <vector>

#include "classes/tables.hpp"
#include "net/net.hpp"
#include "props/formula.hpp"

namespace props {

/// Whether the state class graph of n keeps the branching-time properties of n: every
/// transition has the static interval [0,w[, so that each class is one marking and the graph
/// is the marking graph.
bool keepsBranching(const scg::net& n);

/// Whether t is a branching-time formula: its operators are ATOM, NOT, AND, OR and EX to AU.
bool isBranching(const temporal& t);

/// A set of class numbers, one bit each; insert grows it.
class classSet {
 public:
  classSet() = default;
  /// The empty set, or every class below size when full.
  explicit classSet(int64_t size, bool full = false);
  bool has(int64_t c) const {
    const size_t w = static_cast<size_t>(c) / 64;
    return w < words_.size() && ((words_[w] >> (static_cast<uint64_t>(c) % 64)) & 1) != 0;
  }
  void insert(int64_t c);
  /// Requires c < size() or c absent.
  void erase(int64_t c);
  /// The classes below size that are not in the set.
  classSet complement(int64_t size) const;
  classSet intersection(const classSet& o) const;
  classSet join(const classSet& o) const;

 private:
  std::vector<uint64_t> words_;
};

/// The classes of a graph with their successors, in the order of the exploration, and their
/// predecessors, each as one flat list: a class that reaches d by two edges is listed twice
/// among the predecessors of d.
class flatGraph {
 public:
  /// The first classes of g (every one of them stored).
  flatGraph(const scg::arclist& g, int64_t classes);
  /// The graph of the successor lists succ, class c's at succ[c].
  explicit flatGraph(const std::vector<std::vector<int64_t>>& succ);
  int64_t size() const { return std::ssize(succStart_) - 1; }
  const int64_t* succBegin(int64_t c) const { return succ_.data() + at(succStart_, c); }
  const int64_t* succEnd(int64_t c) const { return succ_.data() + at(succStart_, c + 1); }
  const int64_t* predBegin(int64_t c) const { return pred_.data() + at(predStart_, c); }
  const int64_t* predEnd(int64_t c) const { return pred_.data() + at(predStart_, c + 1); }
  bool dead(int64_t c) const { return succBegin(c) == succEnd(c); }

 private:
  static size_t at(const std::vector<int64_t>& v, int64_t c) {
    return static_cast<size_t>(v[static_cast<size_t>(c)]);
  }
  void buildPredecessors();
  std::vector<int64_t> succStart_, succ_, predStart_, pred_;
};

/// The classes of g that satisfy each node of the branching-time formula t, by node, given
/// those that satisfy each of its atoms. Paths are maximal: a class without successors ends
/// the paths through it, so there EX s is false, AX s true, EG s and AG s hold where s does,
/// and AF s, A[a U b] and E[a U b] where s or b does. Each fixpoint is a backward search over
/// the predecessor lists, without recursion.
std::vector<classSet> satisfying(const temporal& t, const flatGraph& g,
                                 const std::vector<classSet>& atoms);

/// How the run that shows a branching-time answer ends.
enum class runEnd : uint8_t {
  reached,   // in its last class
  loop,      // its last firing returns to classes[loopFrom]
  deadlock,  // in a class without successors, forever
};

/// The run that shows the value of t at class 0, for its top operator, where one exists:
/// a witness of EF, E[a U b] and EX true (a shortest path to a class that shows it), a
/// counter-example of AG and AX false (a shortest path to a class that violates it), a
/// witness of EG true and a counter-example of AF false (a path that stays where the
/// argument holds, or fails, and ends in a loop or a deadlock), a counter-example of A[a U b]
/// false (a path where b fails, that ends where a fails too, in a loop or in a deadlock).
/// classes lists the classes it goes through from class 0, the one the loop returns to last;
/// empty when there is no run.
struct branchRun {
  bool counter = false;
  std::vector<int64_t> classes;
  runEnd end = runEnd::reached;
  int64_t loopFrom = -1;
};

/// The branchRun of t over g, sat being satisfying(t, g, ...).
branchRun evidenceOf(const temporal& t, const flatGraph& g, const std::vector<classSet>& sat);

}  // namespace props
