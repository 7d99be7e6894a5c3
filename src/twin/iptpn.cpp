#include "twin/iptpn.hpp"

#include <algorithm>
#include <limits>
#include <ostream>
#include <vector>

#include "classes/scg.hpp"
#include "net/naming.hpp"
#include "net/text.hpp"
#include "relation/relation.hpp"

namespace scg {

namespace {

constexpr int64_t maxWeight = std::numeric_limits<int64_t>::max();

bool isTimed(const TimeInterval& iv) {
  return iv.left.kind != BCLOSED || iv.left.value != 0 || iv.right.kind != BINF;
}

// The sum of the markings of the members of c, taken from lists, zero sums left out. Weights may
// reach the largest 64-bit value, so the sums saturate, symmetrically (an input sum stays the
// negation of its threshold sum), member after member. The atoms are gathered and sorted once: a
// merge per member would cost the size of the sum for each of them.
marking saturatedSum(const std::vector<marking>& lists, const set::Set& c) {
  marking all;
  for (int64_t t : c) {
    const marking& m = lists[static_cast<size_t>(t)];
    all.insert(all.end(), m.begin(), m.end());
  }
  // Stable: the atoms of one place keep the order of the members, in which they are added.
  std::stable_sort(all.begin(), all.end(),
                   [](const atom& x, const atom& y) { return x.value < y.value; });
  marking out;
  for (size_t i = 0; i < all.size();) {
    int64_t sum = all[i].mult;
    size_t j = i + 1;
    for (; j < all.size() && all[j].value == all[i].value; j++) {
      sum = std::max(detail::satAdd(sum, all[j].mult), -maxWeight);
    }
    if (sum != 0) out.push_back(atom{all[i].value, sum});
    i = j;
  }
  return out;
}

void appendPriorityArc(std::string& s, const std::string& from, const char* arc,
                       const std::string& to) {
  s += "pr ";
  s += from;
  s += arc;
  s += to;
  s += '\n';
}

}  // namespace

std::string iptpn(const net& n) {
  net clone = n.Clone();
  const size_t ntrans = n.trans.size();
  set::Set timed, priorized, tted;
  for (size_t t = 0; t < ntrans; t++) {
    if (isTimed(clone.staticInterval[t])) timed.push_back(static_cast<int64_t>(t));
  }
  if (n.hasprio) {
    std::vector<bool> inPriority(ntrans, false);
    for (size_t k = 0; k < n.prio.size(); k++) {
      if (n.prio[k].empty()) continue;
      inPriority[k] = true;
      for (int64_t u : n.prio[k]) inPriority[static_cast<size_t>(u)] = true;
    }
    set::Set all;
    for (size_t t = 0; t < ntrans; t++) {
      if (inPriority[t]) all.push_back(static_cast<int64_t>(t));
    }
    priorized = set::Setminus(all, timed);
  }
  tted = set::Union(timed, priorized);

  std::vector<std::string> companion(ntrans);
  for (int64_t t : tted) {
    companion[static_cast<size_t>(t)] = safeANAME(n.trans[static_cast<size_t>(t)], ".t");
  }
  std::vector<int64_t> testPlace(ntrans, -1);
  for (int64_t t : timed) {
    int64_t q = clone.nplaces();
    clone.initialMarking = add(std::move(clone.initialMarking), q, 1);
    clone.addPlace(safeANAMEp(n.trans[static_cast<size_t>(t)], "ptest_"));
    testPlace[static_cast<size_t>(t)] = q;
  }

  std::string body;
  // Places without tokens get no line: the marked ones are those of the marking, in order.
  for (const atom& a : clone.initialMarking) {
    if (a.mult == 0) continue;
    body += "pl ";
    body += clone.places[static_cast<size_t>(a.value)];
    body += " (";
    appendInt(body, a.mult);
    body += ")\n";
  }
  std::vector<bool> isTted(ntrans, false);
  for (int64_t t : tted) isTted[static_cast<size_t>(t)] = true;
  // dominators[u]: the transitions k with u in prio[k], in increasing order.
  std::vector<set::Set> dominators(n.hasprio ? ntrans : 0);
  if (n.hasprio) {
    for (size_t k = 0; k < n.prio.size(); k++) {
      for (int64_t u : n.prio[k])
        dominators[static_cast<size_t>(u)].push_back(static_cast<int64_t>(k));
    }
  }
  set::Set over;

  relation::Relation partition = clone.rel;
  if (partition.size() == 0) partition = relation::New(clone.ntrans());
  for (const set::Set& c : *partition.sets) {
    std::string name;
    for (size_t k = 0; k < c.size(); k++) {
      size_t t = static_cast<size_t>(c[k]);
      name = k == 0 ? n.trans[t] : safeANAME2(name, n.trans[t]);
    }
    marking cond = saturatedSum(n.cond, c), inhibcond = saturatedSum(n.inhibcond, c);
    marking inpt = saturatedSum(n.inpt, c), delta = saturatedSum(n.delta, c);
    body += "tr ";
    body += name;
    body += ' ';
    if (!c.empty() && !n.label[static_cast<size_t>(c[0])].empty()) {
      body += ": ";
      body += n.label[static_cast<size_t>(c[0])];
    }
    body += clone.PrintTransition(cond, inhibcond, inpt, delta);
    // The members of c in tted, in increasing order, and the transitions with priority over a
    // member: found through c, not by a walk over every transition.
    for (int64_t v : c) {
      if (isTted[static_cast<size_t>(v)])
        appendPriorityArc(body, companion[static_cast<size_t>(v)], " -* ", name);
    }
    if (n.hasprio) {
      over.clear();
      for (int64_t v : c) {
        const set::Set& d = dominators[static_cast<size_t>(v)];
        over.insert(over.end(), d.begin(), d.end());
      }
      std::sort(over.begin(), over.end());
      over.erase(std::unique(over.begin(), over.end()), over.end());
      for (int64_t k : over)
        appendPriorityArc(body, companion[static_cast<size_t>(k)], " -o ", name);
    }
  }

  for (int64_t t : timed) {
    size_t ut = static_cast<size_t>(t);
    int64_t q = testPlace[ut];
    // The test place has the largest index: appending keeps the markings ordered.
    marking cond = n.cond[ut], inpt = n.inpt[ut];
    cond.push_back(atom{q, 1});
    inpt.push_back(atom{q, -1});
    body += "tr ";
    body += companion[ut];
    body += ' ';
    body += n.staticInterval[ut].String();
    body += clone.PrintTransition(cond, n.inhibcond[ut], inpt, n.inpt[ut]);
  }
  for (int64_t t : priorized) {
    size_t ut = static_cast<size_t>(t);
    body += "tr ";
    body += companion[ut];
    body += ' ';
    body += clone.PrintTransition(n.cond[ut], n.inhibcond[ut], n.inpt[ut], n.inpt[ut]);
  }
  for (int64_t t : tted) {
    const std::string& c = companion[static_cast<size_t>(t)];
    appendPriorityArc(body, c, " -o ", c);
  }

  std::string s = "# ";
  appendInt(s, clone.nplaces());
  s += " places, ";
  appendInt(s, partition.size());
  s += " transitions + ";
  appendInt(s, std::ssize(timed));
  s += " tc transitions\n#\n";
  s += body;
  return s;
}

std::string net::getIPTPN() const {
  std::string s = "#\n# net ";
  s += name;
  s += '\n';
  s += iptpn(*this);
  return s;
}

void SCG::FprintIPTPN(std::ostream& w) const {
  std::string s = Net().getIPTPN();
  w.write(s.data(), static_cast<std::streamsize>(s.size()));
}

}  // namespace scg
