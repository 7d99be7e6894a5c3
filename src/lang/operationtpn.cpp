/*
 * Builds composite nets out of component nets: a juxtaposition (mergeNet), a product synchronised
 * on labels (syncNet), a net with one label's transitions removed (removeNet), and a merge whose
 * partition joins classes that share a kept label (intersectNet). mergeNet and syncNet both lay
 * out places with layPlaces and shift each component's arcs by that component's place offset.
 * Products are counted with overflow checks and tested against memory before anything is built.
 * fitsInMemory uses the smaller of physical memory and the address-space limit. Priorities are
 * shifted along with the transitions, or lifted to product transitions and then closed.
 */
#include "lang/operationtpn.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <limits>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "net/interval.hpp"
#include "net/naming.hpp"
#include "net/text.hpp"
#include "relation/relation.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

// Bytes that every transition of a net holds at least, whatever its arcs.
constexpr int64_t transitionBytes = static_cast<int64_t>(
    2 * sizeof(std::string) + sizeof(TimeInterval) + 4 * sizeof(marking) + sizeof(set::Set));

// ".i" for the component at position k.
std::string suffix(size_t k) { return "." + itoa(static_cast<int64_t>(k) + 1); }

// "{(A.1" + sep + "B.2)}".
std::string combinedName(const std::vector<const net*>& ns, std::string_view sep) {
  std::string s = "{(";
  for (size_t k = 0; k < ns.size(); k++) {
    if (k > 0) s += sep;
    s += ns[k]->name;
    s += suffix(k);
  }
  s += ")}";
  return s;
}

// Lays the places of every component end to end in r, renamed apart, with their initial
// markings; returns the place offset of each component.
std::vector<int64_t> layPlaces(net& r, const std::vector<const net*>& ns) {
  std::vector<int64_t> offset;
  offset.reserve(ns.size());
  int64_t total = 0;
  for (size_t k = 0; k < ns.size(); k++) {
    const net& n = *ns[k];
    // Offsets are running sums of place counts. For components of 3 and 2 places the offsets are 0
    // and 3, so place 1 of the second component becomes place 4.
    offset.push_back(total);
    const std::string sfx = suffix(k);
    for (std::string& p : copyNames(n.places, sfx)) r.addPlace(std::move(p));
    // The offsets grow, so appending keeps the marking ordered.
    for (const atom& a : n.initialMarking)
      r.initialMarking.push_back(atom{a.value + total, a.mult});
    total += n.nplaces();
  }
  return offset;
}

void appendShifted(marking& out, const marking& m, int64_t shift) {
  for (const atom& a : m) out.push_back(atom{a.value + shift, a.mult});
}

// a * b and a + b into out; false when they do not fit 64 bits.
bool mulAdd(int64_t& out, int64_t a, int64_t b) {
  int64_t p = 0;
  // When the product overflows, out is left as it was. On any false the callers give up at once,
  // so a wrapped out is never used.
  return !__builtin_mul_overflow(a, b, &p) && !__builtin_add_overflow(out, p, &out);
}

int64_t memoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGE_SIZE);
  int64_t bytes = std::numeric_limits<int64_t>::max();
  // The pages <= bytes / size test guards the multiplication. If sysconf fails or the product
  // would overflow, the bound stays at the largest int64_t.
  if (pages > 0 && size > 0 && pages <= bytes / size) bytes = int64_t{pages} * size;
  rlimit lim{};
  // A finite soft address-space limit that is smaller than physical memory lowers the bound.
  if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
      lim.rlim_cur < static_cast<rlim_t>(bytes)) {
    bytes = static_cast<int64_t>(lim.rlim_cur);
  }
  return bytes;
}

}  // namespace

int64_t netBytes(const net& n) {
  // Counts only the fixed part of each place and transition. Arc contents are left out, which is
  // why this is a lower bound.
  return static_cast<int64_t>(sizeof(net)) +
         n.nplaces() * static_cast<int64_t>(sizeof(std::string)) + n.ntrans() * transitionBytes;
}

bool fitsInMemory(int64_t count, int64_t bytesEach) {
  int64_t total = 0;
  // A negative count is refused. For example, 2^40 items of 2^30 bytes overflow 64 bits and give
  // false.
  if (count < 0 || !mulAdd(total, count, bytesEach)) return false;
  return total <= memoryBytes();
}

std::vector<marking> mergeMarkings(const std::vector<std::vector<marking>>& mas,
                                   const std::vector<int64_t>& npls) {
  assert(npls.size() >= mas.size());
  std::vector<marking> r;
  int64_t offset = 0;
  for (size_t k = 0; k < mas.size(); k++) {
    // With npls {3, 2, 4} and three lists, list 1 is shifted by 3 and list 2 by 5. The last entry
    // of npls is added but never used as a shift.
    for (const marking& m : mas[k]) r.push_back(k == 0 ? m : mshift(m, offset));
    offset += npls[k];
  }
  return r;
}

net mergeNet(const std::vector<const net*>& ns) {
  assert(!ns.empty());
  net r;
  r.name = combinedName(ns, " + ");
  // A merged partition is built only when some component has one. Components without one then
  // contribute the singleton partition, so every transition of r lies in some class.
  bool haspx = false;
  for (const net* n : ns) {
    r.hasprio = r.hasprio || n->hasprio;
    haspx = haspx || n->rel.size() > 0;
  }
  std::vector<int64_t> poff = layPlaces(r, ns);
  std::vector<relation::Relation> rels;
  std::vector<int64_t> ntrs;
  for (size_t k = 0; k < ns.size(); k++) {
    const net& n = *ns[k];
    const int64_t first = r.ntrans();
    std::vector<std::string> names = copyNames(n.trans, suffix(k));
    for (int64_t t = 0; t < n.ntrans(); t++) {
      int64_t added = r.copyTransition(n, t, std::move(names[at(t)]), poff[k]);
      // first is the index in r of this component's first transition. Shifting by it rewrites the
      // priority set into r's numbering.
      if (r.hasprio && t < std::ssize(n.prio)) r.prio[at(added)] = set::Shift(n.prio[at(t)], first);
    }
    if (haspx) {
      rels.push_back(n.rel.size() > 0 ? n.rel : relation::New(n.ntrans()));
      ntrs.push_back(n.ntrans());
    }
  }
  // Merge gets one partition per component in component order, together with each component's
  // transition count.
  if (haspx) r.rel = relation::Merge(rels, ntrs);
  return r;
}

std::vector<productVector> ziptransitions(const std::vector<labelSet>& tl,
                                          const std::string& label) {
  std::vector<productVector> out;
  // Unlabelled transitions never synchronise: each becomes a product vector with a single
  // participant.
  if (label.empty()) {
    for (const labelSet& ls : tl) {
      for (int64_t t : ls.trans) out.push_back(productVector{participant{ls.component, t}});
    }
    return out;
  }
  std::vector<const labelSet*> parts;
  for (const labelSet& ls : tl) {
    if (!ls.trans.empty()) parts.push_back(&ls);
  }
  if (parts.empty()) return out;
  // An odometer over the participants, the last one turning fastest: each vector is written
  // once, so the cost is the size of the result.
  std::vector<size_t> digit(parts.size(), 0);
  // For sets {0,1} and {4,5} the vectors are (0,4), (0,5), (1,4), (1,5). After the fourth, every
  // digit carries and the loop returns.
  for (;;) {
    productVector v;
    v.reserve(parts.size());
    for (size_t j = 0; j < parts.size(); j++) {
      v.push_back(participant{parts[j]->component, parts[j]->trans[digit[j]]});
    }
    out.push_back(std::move(v));
    // Carry: a digit that reaches its set's size is reset to 0 and the next more significant digit
    // advances. Running out of digits means every combination has been written.
    size_t j = parts.size();
    for (;;) {
      if (j == 0) return out;
      j--;
      if (++digit[j] < parts[j]->trans.size()) break;
      digit[j] = 0;
    }
  }
}

bool priotersect(const std::vector<const net*>& ns, const productVector& st1,
                 const productVector& st2) {
  // Both vectors are sorted by component, so j only moves forward and the walk is linear in their
  // sizes.
  size_t j = 0;
  for (const participant& p : st1) {
    while (j < st2.size() && st2[j].component < p.component) j++;
    // Once st2 is exhausted, no later participant of st1 can share a component with it.
    if (j == st2.size()) return false;
    if (st2[j].component != p.component) continue;
    const net& n = *ns[at(p.component)];
    if (n.hasprio && p.t < std::ssize(n.prio) && set::Member(n.prio[at(p.t)], st2[j].t) >= 0) {
      return true;
    }
  }
  return false;
}

Result<net> syncNet(const std::vector<const net*>& ns) {
  assert(!ns.empty());
  for (const net* n : ns) {
    if (n->rel.size() > 0)
      return Error{" syncing product transitions is not supported yet in marlo"};
  }
  net r;
  r.name = combinedName(ns, " | ");
  for (const net* n : ns) r.hasprio = r.hasprio || n->hasprio;
  std::vector<int64_t> poff = layPlaces(r, ns);

  // Labels in order of first appearance, each with the sets of the components carrying it.
  std::unordered_map<std::string, size_t> labelIndex;
  std::vector<std::string> labkeys;
  std::vector<std::vector<labelSet>> labels;
  for (size_t k = 0; k < ns.size(); k++) {
    const net& n = *ns[k];
    for (int64_t t = 0; t < n.ntrans(); t++) {
      // try_emplace hands out the next index only for a label seen for the first time. A repeated
      // label keeps the index it already has.
      auto [it, fresh] = labelIndex.try_emplace(n.label[at(t)], labkeys.size());
      if (fresh) {
        labkeys.push_back(n.label[at(t)]);
        labels.emplace_back();
      }
      std::vector<labelSet>& sets = labels[it->second];
      // Components are visited in increasing k and their transitions in increasing t. Opening a
      // new labelSet only when the component changes therefore gives the ordering that
      // ziptransitions requires.
      if (sets.empty() || sets.back().component != static_cast<int64_t>(k)) {
        sets.push_back(labelSet{static_cast<int64_t>(k), {}});
      }
      sets.back().trans.push_back(t);
    }
  }
  std::vector<size_t> order(labkeys.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorting by byte order puts the empty label first. labkeys and labels stay indexed by first
  // appearance; only the iteration order changes.
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return labkeys[a] < labkeys[b]; });

  // The number of product transitions, checked before anything is built: a few lines of input
  // can ask for more than 64 bits can count.
  int64_t count = 0;
  for (size_t l = 0; l < labkeys.size(); l++) {
    // Label "a" on 2 transitions of component 0 and 3 of component 1 counts 1*2*3 = 6. The empty
    // label on 4 and 1 transitions counts 0+4+1 = 5. A label carried by a single component counts
    // that component's transitions.
    int64_t c = labkeys[l].empty() ? 0 : 1;
    for (const labelSet& ls : labels[l]) {
      int64_t size = std::ssize(ls.trans);
      if (labkeys[l].empty() ? __builtin_add_overflow(c, size, &c)
                             : __builtin_mul_overflow(c, size, &c)) {
        return Error{"the product has more transitions than memory can hold"};
      }
    }
    if (__builtin_add_overflow(count, c, &count)) {
      return Error{"the product has more transitions than memory can hold"};
    }
  }
  if (!fitsInMemory(count, transitionBytes)) {
    return Error{"the product has more transitions than memory can hold"};
  }

  std::vector<productVector> strans;
  std::string name;
  for (size_t l : order) {
    for (productVector& v : ziptransitions(labels[l], labkeys[l])) {
      name = "{";
      marking tcond, tinhibcond, tinpt, tdelta;
      for (size_t j = 0; j < v.size(); j++) {
        const net& n = *ns[at(v[j].component)];
        size_t t = at(v[j].t);
        if (j > 0) name += '|';
        name += n.trans[t];
        name += suffix(at(v[j].component));
        int64_t shift = poff[at(v[j].component)];
        appendShifted(tcond, n.cond[t], shift);
        appendShifted(tinhibcond, n.inhibcond[t], shift);
        appendShifted(tinpt, n.inpt[t], shift);
        appendShifted(tdelta, n.delta[t], shift);
      }
      name += '}';
      const participant& last = v.back();
      // The product transition takes the static interval of its participant with the highest
      // component.
      r.addTransition(name, labkeys[l], ns[at(last.component)]->staticInterval[at(last.t)],
                      std::move(tcond), std::move(tinhibcond), std::move(tinpt), std::move(tdelta));
      // strans is filled in the same order as r's transitions. Index k1 in strans is therefore
      // transition k1 of r.
      if (r.hasprio) strans.push_back(std::move(v));
    }
  }

  if (r.hasprio) {
    // users[k][u]: the product transitions in which transition u of component k takes part, so
    // that the priorities are lifted in the size of the result instead of testing every pair.
    std::vector<std::vector<std::vector<int64_t>>> users(ns.size());
    for (size_t k = 0; k < ns.size(); k++) {
      if (ns[k]->hasprio) users[k].resize(at(ns[k]->ntrans()));
    }
    for (size_t k1 = 0; k1 < strans.size(); k1++) {
      for (const participant& p : strans[k1]) {
        if (ns[at(p.component)]->hasprio) {
          users[at(p.component)][at(p.t)].push_back(static_cast<int64_t>(k1));
        }
      }
    }
    // prio[t] holds the transitions that t has priority over. Product k1 dominates every other
    // product that contains such a transition of the same component. Sort and unique turn the
    // collected list into a set.
    for (size_t k1 = 0; k1 < strans.size(); k1++) {
      set::Set over;
      for (const participant& p : strans[k1]) {
        const net& n = *ns[at(p.component)];
        if (!n.hasprio || p.t >= std::ssize(n.prio)) continue;
        for (int64_t u : n.prio[at(p.t)]) {
          for (int64_t k2 : users[at(p.component)][at(u)]) {
            if (k2 != static_cast<int64_t>(k1)) over.push_back(k2);
          }
        }
      }
      std::sort(over.begin(), over.end());
      over.erase(std::unique(over.begin(), over.end()), over.end());
      r.prio[k1] = std::move(over);
    }
    // Lifting can close a cycle across components. The closure reports that as an error.
    if (Status err = r.prioclosure()) return *err;
  }
  return r;
}

net removeNet(const net& n, const std::string& label) {
  net r;
  r.name = n.name;
  for (const std::string& p : n.places) r.addPlace(p);
  r.initialMarking = n.initialMarking;
  std::unordered_map<int64_t, int64_t> renumber;
  for (int64_t t = 0; t < n.ntrans(); t++) {
    int64_t now = -1;
    // Kept transitions get consecutive new indices, while removed ones map to -1. Priorities are
    // not copied.
    if (n.label[at(t)] != label) now = r.copyTransition(n, t, n.trans[at(t)]);
    // The renumbering is collected only when a partition exists. Relabel then receives an empty
    // map otherwise.
    if (n.rel.present()) renumber.emplace(t, now);
  }
  r.rel = relation::Relabel(n.rel, renumber);
  return r;
}

bool labeloccurs(const std::string& s, const std::unordered_set<std::string>& ss) {
  if (s.empty()) return false;
  return ss.empty() || ss.count(s) > 0;
}

Result<net> intersectNet(net& first, net& second, const std::vector<std::string>& labs) {
  // The singleton partition forces mergeNet to merge partitions, so m.rel has a class for every
  // transition. The callers' nets are changed too.
  if (first.rel.size() == 0) first.rel = relation::New(first.ntrans());
  if (second.rel.size() == 0) second.rel = relation::New(second.ntrans());
  net m = mergeNet({&first, &second});
  const int64_t n1 = first.ntrans();

  // The kept labels, numbered in order of first appearance in the second net.
  std::unordered_set<std::string> inFirst(first.label.begin(), first.label.end());
  // The labels of labs looked up by hash: a walk along a long list for every transition of the
  // second net would cost their product.
  const std::unordered_set<std::string> listed(labs.begin(), labs.end());
  std::unordered_map<std::string, size_t> kept;
  // Kept labels are numbered in order of first appearance among the second net's transitions.
  for (const std::string& l : second.label) {
    if (kept.count(l) == 0 && inFirst.count(l) > 0 && labeloccurs(l, listed)) {
      kept.emplace(l, kept.size());
    }
  }

  const std::vector<set::Set> none;
  const std::vector<set::Set>& classes = m.rel.sets ? *m.rel.sets : none;
  std::vector<size_t> plain;
  std::vector<std::vector<size_t>> left(kept.size()), right(kept.size());
  for (size_t c = 0; c < classes.size(); c++) {
    // Each class is classified by the label of its first transition. Since the first net's
    // transitions occupy 0..n1-1 in m, front() < n1 means the class comes from the first net.
    // Empty classes are plain.
    auto it = classes[c].empty() ? kept.end() : kept.find(m.label[at(classes[c].front())]);
    if (it == kept.end()) {
      plain.push_back(c);
    } else {
      (classes[c].front() < n1 ? left : right)[it->second].push_back(c);
    }
  }
  int64_t joins = 0;
  for (size_t l = 0; l < kept.size(); l++) {
    // joins is the sum, over kept labels, of left classes times right classes. That is the number
    // of unions to be built.
    if (!mulAdd(joins, std::ssize(left[l]), std::ssize(right[l]))) {
      return Error{"the intersection has more joint classes than memory can hold"};
    }
  }
  // The per-class size is an estimate: a set header and two indices.
  if (!fitsInMemory(joins, static_cast<int64_t>(sizeof(set::Set) + 2 * sizeof(int64_t)))) {
    return Error{"the intersection has more joint classes than memory can hold"};
  }

  // Adding the plain classes in order with AddL keeps exactly those that no later plain class
  // includes; the joint classes are then inserted, and none of them can equal a plain class,
  // which lies in one net. The partition is kept ordered, so sorting gives the same result.
  std::vector<std::vector<size_t>> holders(at(m.ntrans()));
  for (size_t i = 0; i < plain.size(); i++) {
    for (int64_t t : classes[plain[i]]) holders[at(t)].push_back(i);
  }
  std::vector<set::Set> out;
  out.reserve(plain.size() + at(joins));
  for (size_t i = 0; i < plain.size(); i++) {
    const set::Set& s = classes[plain[i]];
    // An empty class is included in any later plain class, so it is dropped unless it is the last
    // one.
    bool covered = s.empty() && i + 1 < plain.size();
    if (!s.empty()) {
      const std::vector<size_t>& h = holders[at(s.front())];
      // Only later classes that hold s.front() can include s. For plain classes {1}, {1,2}, the
      // first is dropped and {1,2} is kept.
      for (auto j = std::upper_bound(h.begin(), h.end(), i); j != h.end() && !covered; ++j) {
        covered = set::Included(s, classes[plain[*j]]);
      }
    }
    if (!covered) out.push_back(s);
  }
  for (size_t l = 0; l < kept.size(); l++) {
    for (size_t cl : left[l]) {
      // Each left class of a label is joined with each right class of the same label.
      for (size_t cr : right[l]) out.push_back(set::Union(classes[cl], classes[cr]));
    }
  }
  // Sorting followed by unique removes duplicate unions.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  m.rel = relation::Relation{std::move(out)};
  return m;
}

}  // namespace scg
