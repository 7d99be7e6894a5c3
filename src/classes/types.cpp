/*
 * Turns a generated class graph into a transition system and writes it out in the .aut text
 * format, or in a kaut variant that adds each class's marking as a loop. forEachKState walks the
 * classes in order and rebuilds, for each one, its marked places and its successor edges.
 * convert2kts and both printers consume those states. The printers append text to one string and
 * write it out in large blocks with a forced final write, so each printer computes its header
 * counts before it emits any edge.
 */
#include "classes/types.hpp"

#include <ostream>
#include <string>

#include "classes/dbm.hpp"
#include "net/naming.hpp"
#include "net/net.hpp"
#include "net/text.hpp"

namespace scg {

std::string net::printWorkTask(const workTask& w) const {
  std::string out = "class ";
  appendInt(out, w.id);
  out += "\n  marking: ";
  out += printMarkingKey(w.marking);
  out += "\n  domain:\n";
  out += printDBM(w);
  return out;
}

namespace {

constexpr size_t flushSize = 1 << 16;

// Writes and empties the buffer once it holds flushSize (65536) bytes or more, or when force is
// set. The check runs once per class, so one class's lines can push the buffer past the limit
// before it is written.
void flushIfLarge(std::ostream& w, std::string& out, bool force = false) {
  if (force || out.size() >= flushSize) {
    w.write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
  }
}

void appendHeader(std::string& out, int64_t edges, int64_t nodes) {
  out += "des(0,";
  appendInt(out, edges);
  out += ',';
  appendInt(out, nodes);
  out += ")\n";
}

void appendLine(std::string& out, int64_t from, std::string_view label, int64_t to) {
  out += '(';
  appendInt(out, from);
  out += ",\"";
  out += label;
  out += "\",";
  appendInt(out, to);
  out += ")\n";
}

}  // namespace

std::string_view unquotANAME(std::string_view s) { return nameCore(s); }

// The label is cleared first, so one string can be reused across edges. For props named a and b,
// the .aut label is a|b and the kaut label is E.`a` E.`b`, with each name passed through
// unquotANAME.
void appendEdgeLabel(std::string& label, const std::vector<kprop>& props, bool kaut) {
  label.clear();
  if (props.empty()) {
    label += 'i';
    return;
  }
  for (size_t k = 0; k < props.size(); k++) {
    if (k > 0) label += kaut ? " " : "|";
    if (kaut) label += "E.`";
    label += unquotANAME(props[k].Name);
    if (kaut) label += '`';
  }
}

void appendMarkingLabel(std::string& label, const std::vector<kprop>& marked) {
  label.clear();
  for (const kprop& p : marked) {
    if (!label.empty()) label += ' ';
    label += "S.`";
    label += unquotANAME(p.Name);
    label += '`';
    // A single token is left implicit: place p with 1 token and place q with 3 tokens give S.`p`
    // S.`q`*3.
    if (p.Value != 1) {
      label += '*';
      appendInt(label, p.Value);
    }
  }
}

std::vector<kprop> markedPlaces(const net& n, const marking& m) {
  std::vector<kprop> props;
  props.reserve(m.size());
  // Each atom's value indexes the net's place names, and its multiplicity becomes the property
  // value.
  for (const atom& a : m) props.push_back(kprop{n.places[static_cast<size_t>(a.value)], a.mult});
  return props;
}

void forEachKState(const SCG& g, bool uselt, const std::function<void(const kstate&)>& f) {
  const net& n = g.Net();
  // One kstate is reused for every class: No and Trans are reset on each round and Prop is
  // reassigned by the marking callback, so f must copy whatever it keeps.
  kstate ks;
  for (int64_t c = 0; c < g.tables().states.size(); c++) {
    ks.No = c;
    ks.Trans.clear();
    g.walkClass(
        c, [&](const workTask& task) { ks.Prop = markedPlaces(n, task.marking); },
        [&](const scg::SYSTEM& sys, int64_t target) {
          ks.Trans.push_back(ktransition{sys.Props(uselt), target});
        });
    f(ks);
  }
}

kts convert2kts(const SCG& g, bool uselt) {
  kts k{g.tables().states.size(), g.tables().graph.edges(), {}};
  k.States.reserve(static_cast<size_t>(k.Nodes));
  forEachKState(g, uselt, [&](const kstate& s) { k.States.push_back(s); });
  return k;
}

void FprintAut(std::ostream& w, const SCG& g, bool uselt) {
  std::string out, label;
  appendHeader(out, g.tables().graph.edges(), g.tables().states.size());
  forEachKState(g, uselt, [&](const kstate& s) {
    for (const ktransition& t : s.Trans) {
      appendEdgeLabel(label, t.Props, false);
      appendLine(out, s.No, label, t.Target);
    }
    flushIfLarge(w, out);
  });
  flushIfLarge(w, out, true);
}

void FprintKaut(std::ostream& w, const SCG& g, bool uselt) {
  const tables& tab = g.tables();
  // A class with an empty marking gets no property loop, and the header counts only the
  // loops written, so that it always matches the lines.
  int64_t loops = 0;
  for (int64_t c = 0; c < tab.states.size(); c++) {
    if (!tab.markings.key(tab.states.at(c).marking).empty()) loops++;
  }
  std::string out, label;
  appendHeader(out, tab.graph.edges() + loops, tab.states.size());
  forEachKState(g, uselt, [&](const kstate& s) {
    appendMarkingLabel(label, s.Prop);
    if (!label.empty()) appendLine(out, s.No, label, s.No);
    for (const ktransition& t : s.Trans) {
      appendEdgeLabel(label, t.Props, true);
      appendLine(out, s.No, label, t.Target);
    }
    flushIfLarge(w, out);
  });
  flushIfLarge(w, out, true);
}

}  // namespace scg
