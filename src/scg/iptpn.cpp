/*
 * Writes a net as text in which timing and priorities become plain structure. Each timed
 * transition gets a companion transition carrying its static interval and a test place marked with
 * one token. Each untimed transition that takes part in a priority gets an untimed companion. The
 * transitions of each class of the relation rel are merged into one, with summed vectors and
 * joined names. Priority arcs "-*" and "-o" link companions to the merged transitions. The header
 * counts the places, the merged transitions and the timed companions.
 */
#include "scg/iptpn.hpp"

#include <algorithm>
#include <limits>
#include <ostream>
#include <vector>

#include "relation/relation.hpp"
#include "scg/naming.hpp"
#include "scg/scg.hpp"
#include "scg/text.hpp"

namespace scg {

namespace {

constexpr int64_t maxWeight = std::numeric_limits<int64_t>::max();

bool isTimed(const TimeInterval& iv) {
  // A transition is untimed only when its interval is closed at 0 on the left and unbounded on the
  // right.
  return iv.left.kind != BCLOSED || iv.left.value != 0 || iv.right.kind != BINF;
}

// acc + m, zero sums left out. Weights may reach the largest 64-bit value, so the sums of a
// class saturate, symmetrically: an input sum stays the negation of its threshold sum.
marking saturatedSum(const marking& acc, const marking& m) {
  marking out;
  out.reserve(acc.size() + m.size());
  size_t i = 0, j = 0;
  while (i < acc.size() || j < m.size()) {
    // Both markings are ordered by place, so one merge walk adds them and keeps the result
    // ordered.
    if (j == m.size() || (i < acc.size() && acc[i].value < m[j].value)) {
      out.push_back(acc[i++]);
    } else if (i == acc.size() || m[j].value < acc[i].value) {
      out.push_back(m[j++]);
    } else {
      // The lower clamp keeps a negative saturated sum at the negation of the largest value rather
      // than the smallest int64.
      int64_t sum = std::max(detail::satAdd(acc[i].mult, m[j].mult), -maxWeight);
      if (sum != 0) out.push_back(atom{acc[i].value, sum});
      i++;
      j++;
    }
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
    // A transition takes part in priorities when its own prio set is non-empty or it appears in
    // another's.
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
    // Timed transitions already get a companion, so only untimed ones are kept here.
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
    // The new test place takes the next index and starts with one token.
    clone.initialMarking = add(std::move(clone.initialMarking), q, 1);
    clone.addPlace(safeANAMEp(n.trans[static_cast<size_t>(t)], "ptest_"));
    testPlace[static_cast<size_t>(t)] = q;
  }

  std::string body;
  for (int64_t p = 0; p < clone.nplaces(); p++) {
    int64_t m = get(clone.initialMarking, p);
    if (m == 0) continue;
    body += "pl ";
    body += clone.places[static_cast<size_t>(p)];
    body += " (";
    appendInt(body, m);
    body += ")\n";
  }

  relation::Relation partition = clone.rel;
  if (partition.size() == 0) partition = relation::New(clone.ntrans());
  for (const set::Set& c : *partition.sets) {
    std::string name;
    marking cond, inhibcond, inpt, delta;
    for (size_t k = 0; k < c.size(); k++) {
      size_t t = static_cast<size_t>(c[k]);
      // Names chain through nameCore: a class {a, b, c} gives {a|b}, then {a|b|c}.
      name = k == 0 ? n.trans[t] : safeANAME2(name, n.trans[t]);
      cond = saturatedSum(cond, n.cond[t]);
      inhibcond = saturatedSum(inhibcond, n.inhibcond[t]);
      inpt = saturatedSum(inpt, n.inpt[t]);
      delta = saturatedSum(delta, n.delta[t]);
    }
    body += "tr ";
    body += name;
    body += ' ';
    // The label of the merged transition is taken from its first member only.
    if (!c.empty() && !n.label[static_cast<size_t>(c[0])].empty()) {
      body += ": ";
      body += n.label[static_cast<size_t>(c[0])];
    }
    body += clone.PrintTransition(cond, inhibcond, inpt, delta);
    for (int64_t v : tted) {
      if (set::Member(c, v) >= 0)
        appendPriorityArc(body, companion[static_cast<size_t>(v)], " -* ", name);
    }
    if (n.hasprio) {
      for (size_t k = 0; k < n.prio.size(); k++) {
        // Every k with a non-empty prio set is in tted, so companion[k] has been set.
        if (n.prio[k].empty() || set::Intersect(n.prio[k], c) < 0) continue;
        appendPriorityArc(body, companion[k], " -o ", name);
      }
    }
  }

  for (int64_t t : timed) {
    size_t ut = static_cast<size_t>(t);
    int64_t q = testPlace[ut];
    // The test place has the largest index: appending keeps the markings ordered.
    marking cond = n.cond[ut], inpt = n.inpt[ut];
    // The companion needs and withdraws the test place's token.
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
    // An untimed companion tests and withdraws the original inputs, and its printed change vector
    // is those inputs.
    body += clone.PrintTransition(n.cond[ut], n.inhibcond[ut], n.inpt[ut], n.inpt[ut]);
  }
  for (int64_t t : tted) {
    const std::string& c = companion[static_cast<size_t>(t)];
    // Every companion also gets a "-o" arc to itself.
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
