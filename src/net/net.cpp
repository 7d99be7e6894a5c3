/*
 * Grows, copies and prints time Petri nets. addTransition appends to every per-transition list at
 * once, and copyTransition reuses it with markings shifted by a place offset. String writes one pl
 * line per place with its initial tokens, then one tr line per transition with arcs from
 * PrintTransition, then the pxl groups and pr priorities. PrintTransition merges the four sorted
 * markings of a transition place by place.
 */
#include "net/net.hpp"

#include <algorithm>

#include "net/naming.hpp"
#include "net/text.hpp"

namespace scg {

net net::Clone() const {
  net c = *this;
  // rel is replaced by rel.Clone() so that the returned net's relation is its own deep copy.
  c.rel = rel.Clone();
  return c;
}

bool net::hasStrictEnds() const {
  return std::any_of(staticInterval.begin(), staticInterval.end(), [](const TimeInterval& i) {
    return i.left.kind == BOPEN || i.right.kind == BOPEN;
  });
}

int64_t net::addPlace(std::string placeName) {
  places.push_back(std::move(placeName));
  return nplaces() - 1;
}

int64_t net::addTransition(std::string transName, std::string transLabel, TimeInterval interval,
                           marking tcond, marking tinhibcond, marking tinpt, marking tdelta) {
  trans.push_back(std::move(transName));
  label.push_back(std::move(transLabel));
  staticInterval.push_back(interval);
  cond.push_back(std::move(tcond));
  inhibcond.push_back(std::move(tinhibcond));
  inpt.push_back(std::move(tinpt));
  delta.push_back(std::move(tdelta));
  // prio may have been left shorter by a net built without priorities.
  prio.resize(trans.size());
  return ntrans() - 1;
}

int64_t net::copyTransition(const net& src, int64_t t, std::string transName, int64_t placeShift) {
  size_t k = static_cast<size_t>(t);
  // An offset of 0 keeps the markings as they are; otherwise mshift raises each place index, e.g.
  // place 2 with offset 5 becomes place 7.
  auto shifted = [&](const marking& m) { return placeShift == 0 ? m : mshift(m, placeShift); };
  return addTransition(std::move(transName), src.label[k], src.staticInterval[k],
                       shifted(src.cond[k]), shifted(src.inhibcond[k]), shifted(src.inpt[k]),
                       shifted(src.delta[k]));
}

std::string net::String() const {
  std::string s = "#\n# net ";
  s += name;
  s += "\n# ";
  appendInt(s, nplaces());
  s += " places, ";
  appendInt(s, ntrans());
  s += " transitions\n#\n\n";
  size_t marked = 0;
  for (int64_t p = 0; p < nplaces(); p++) {
    s += "pl ";
    s += places[static_cast<size_t>(p)];
    // One walk along the initial marking, which lists its places in increasing order.
    while (marked < initialMarking.size() && initialMarking[marked].value < p) marked++;
    // marked only moves forward, so the initial marking is read once across all places. A place it
    // does not list has 0 tokens and prints no count.
    int64_t m = marked < initialMarking.size() && initialMarking[marked].value == p
                    ? initialMarking[marked].mult
                    : 0;
    if (m != 0) {
      s += " (";
      appendInt(s, m);
      s += ')';
    }
    s += '\n';
  }
  for (size_t t = 0; t < trans.size(); t++) {
    s += "tr ";
    s += trans[t];
    s += ' ';
    if (!label[t].empty()) {
      s += ": ";
      s += label[t];
      s += ' ';
    }
    s += staticInterval[t].String();
    s += PrintTransition(cond[t], inhibcond[t], inpt[t], delta[t]);
  }
  if (rel.sets) {
    for (const set::Set& group : *rel.sets) {
      // Groups with fewer than two transitions print no pxl line.
      if (group.size() < 2) continue;
      s += "pxl";
      for (int64_t t : group) {
        s += ' ';
        s += trans[static_cast<size_t>(t)];
      }
      s += '\n';
    }
  }
  if (hasprio) {
    for (size_t t = 0; t < prio.size(); t++) {
      if (prio[t].empty()) continue;
      s += "pr ";
      s += trans[t];
      s += " >";
      for (int64_t u : prio[t]) {
        s += ' ';
        s += trans[static_cast<size_t>(u)];
      }
      s += '\n';
    }
  }
  return s;
}

namespace {

void appendArc(std::string& s, const std::string& place, const char* sep, int64_t weight) {
  s += ' ';
  s += place;
  s += sep;
  appendInt(s, weight);
}

}  // namespace

std::string net::PrintTransition(const marking& cond, const marking& inhibcond, const marking& inpt,
                                 const marking& delta) const {
  std::string left, right;
  // The places named by the four markings, in increasing order: the others print nothing, and
  // a walk over every place would cost the whole net per transition.
  const marking* lists[] = {&inpt, &delta, &inhibcond, &cond};
  size_t next[] = {0, 0, 0, 0};
  auto at = [&](size_t k, int64_t p) {
    const marking& m = *lists[k];
    // A cursor moves on only when its entry is at p, so each entry is used exactly once and a
    // marking without p yields 0.
    return next[k] < m.size() && m[next[k]].value == p ? m[next[k]++].mult : 0;
  };
  for (;;) {
    // p is the smallest index still pending in any of the four lists; it stays -1 once all are
    // used up, which ends the loop.
    int64_t p = -1;
    for (size_t k = 0; k < 4; k++) {
      if (next[k] < lists[k]->size()) {
        int64_t v = (*lists[k])[next[k]].value;
        if (p < 0 || v < p) p = v;
      }
    }
    if (p < 0) break;
    const std::string& name = places[static_cast<size_t>(p)];
    int64_t i = at(0, p);
    int64_t d = at(1, p);
    int64_t inhib = at(2, p);
    int64_t c = at(3, p);
    // An input weight of 1 (stored as -1) prints as the bare place name, and a larger one as p*w.
    if (i == -1) {
      left += ' ';
      left += name;
    } else if (i < -1) {
      appendArc(left, name, "*", negate(i));
    }
    // Output weight d - i: saturated, since a weight may be the largest 64-bit value.
    int64_t o = detail::satSub(d, i);
    if (o == 1) {
      right += ' ';
      right += name;
    } else if (o > 1) {
      appendArc(right, name, "*", o);
    }
    if (inhib != 0) appendArc(left, name, "?-", inhib);
    // The read arc is the part of cond that the input does not consume: cond 3 with inpt -2 prints
    // " p?1", while cond 2 with inpt -2 prints nothing.
    int64_t read = detail::satAdd(c, i);
    if (read != 0) appendArc(left, name, "?", read);
  }
  left += " ->";
  left += right;
  left += '\n';
  return left;
}

}  // namespace scg
