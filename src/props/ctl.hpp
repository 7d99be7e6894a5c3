#pragma once

#include <cstdint>
#include <utility>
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

/// The stored successor lists of the first classes of an exploration, read where they are,
/// beside their predecessor lists, built once and packed 5 bytes an entry as the successors
/// are: a class that reaches d by two edges is listed twice among the predecessors of d.
class flatGraph {
 public:
  using range = std::pair<scg::successorIterator, scg::successorIterator>;
  /// g must hold the successors of every class below classes, and outlive the flatGraph.
  flatGraph(const scg::arclist& g, int64_t classes);
  int64_t size() const { return size_; }
  range successors(int64_t c) const { return g_[c]; }
  range predecessors(int64_t c) const {
    const unsigned char* p = pred_.data();
    return {scg::successorIterator(p + 5 * at(c)), scg::successorIterator(p + 5 * at(c + 1))};
  }
  bool dead(int64_t c) const {
    const range r = successors(c);
    return r.first == r.second;
  }

 private:
  size_t at(int64_t c) const { return static_cast<size_t>(predStart_[static_cast<size_t>(c)]); }
  const scg::arclist& g_;
  int64_t size_;
  std::vector<int64_t> predStart_;
  std::vector<unsigned char> pred_;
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
