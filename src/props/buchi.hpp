#pragma once

#include <cstdint>
#include <vector>

#include "props/formula.hpp"

namespace props {

/// A Büchi automaton over the atoms of a temporal formula, with labels on its states: a run of
/// the automaton reads one class per state, each class satisfying the label of its state, and is
/// accepted when it visits accepting states infinitely often.
struct buchi {
  /// An atom of the formula, or its negation.
  struct literal {
    int64_t atom;
    bool positive;
    bool operator==(const literal&) const = default;
  };
  std::vector<std::vector<literal>> labels;  // per state: the literals its class satisfies
  std::vector<std::vector<int32_t>> next;    // per state: its successors, in increasing order
  std::vector<char> accepting;               // per state
  std::vector<int32_t> initial;              // in increasing order

  int64_t states() const { return std::ssize(labels); }
  int64_t transitions() const;
};

/// The automaton of the runs that violate the linear-time formula t (operators NOT to R): t is
/// negated, put in negation normal form and simplified, expanded by a tableau into a generalised
/// automaton with one acceptance set per until, which is made plain by a counter; states that
/// reach no accepting cycle are dropped and states with the same label, successors and
/// acceptance are merged.
buchi violations(const temporal& t);

}  // namespace props
