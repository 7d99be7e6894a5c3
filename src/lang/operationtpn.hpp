#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "net/errors.hpp"
#include "net/marking.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// Transition t of component `component` (0-based position in the list of nets) taking part in
/// a product transition.
struct participant {
  int64_t component;
  int64_t t;
  bool operator==(const participant&) const = default;
};

/// A product vector: its participants in increasing component order. Components that do not
/// take part are left out, so a vector costs what the product transition holds.
using productVector = std::vector<participant>;

/// The transitions of one component that carry a given label, in increasing order.
struct labelSet {
  int64_t component;
  set::Set trans;
};

/// The first list of markings as it is, then every marking of list i >= 1 with its place
/// indices raised by npls[0] + ... + npls[i-1]. Requires npls.size() >= mas.size().
[[nodiscard]] std::vector<marking> mergeMarkings(const std::vector<std::vector<marking>>& mas,
                                                 const std::vector<int64_t>& npls);

/// The juxtaposition of ns (non-empty), named {(A.1 + B.2)}: places and transitions renamed with
/// the suffix .i of their component and laid end to end, partitions merged when some component
/// has one, priorities shifted with the transitions.
[[nodiscard]] net mergeNet(const std::vector<const net*>& ns);

/// The product vectors of one label, from the sets of the components that carry it (given in
/// increasing component order; empty sets are skipped). A non-empty label gives every
/// combination of one transition per component, component 0 the most significant; the empty
/// label gives each transition alone. No vector when every set is empty.
[[nodiscard]] std::vector<productVector> ziptransitions(const std::vector<labelSet>& tl,
                                                        const std::string& label);

/// Whether product transition st1 has priority over st2 through a component in which both take
/// part and which has priorities.
bool priotersect(const std::vector<const net*>& ns, const productVector& st1,
                 const productVector& st2);

/// The product of ns (non-empty) synchronised on labels, named {(A.1 | B.2)}: places as in
/// mergeNet; per label in byte order (unlabelled first) the product transitions {a.1|b.2}, each
/// with the interval of its last participant; priorities lifted and closed. Fails when a
/// component has a partition, when the lifted priorities are cyclic, or when the product has
/// more transitions than memory can hold.
[[nodiscard]] Result<net> syncNet(const std::vector<const net*>& ns);

/// n without the transitions labelled label: places and initial marking kept, transitions
/// renumbered, the partition relabelled; no priorities.
[[nodiscard]] net removeNet(const net& n, const std::string& label);

/// False for an empty s; otherwise whether ss is empty or holds s.
bool labeloccurs(const std::string& s, const std::unordered_set<std::string>& ss);

/// mergeNet of first and second, whose partition joins every class of a shared label kept by
/// labs (labeloccurs) from the first net with every class of that label from the second. Gives
/// first and second the singleton partition when theirs is empty. Fails when the joint classes
/// cannot fit in memory.
[[nodiscard]] Result<net> intersectNet(net& first, net& second,
                                       const std::vector<std::string>& labs);

/// A lower bound of the bytes that n occupies, from its counts of places and transitions.
int64_t netBytes(const net& n);

/// Whether count items of bytesEach bytes each fit in the machine's memory; false when the total
/// does not fit 64 bits.
bool fitsInMemory(int64_t count, int64_t bytesEach);

}  // namespace scg
