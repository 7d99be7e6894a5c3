/*
 * Turns a parsed aut into DOT text. dotText first scans the self-loops: each one whose label
 * stateMarking accepts becomes an extra line in its state's node label and is left out of the
 * edges. All other edges are drawn in file order, with labels quoted by dotQuote.
 */
#include "aut2dot/dot.hpp"

#include <vector>

#include "net/text.hpp"

namespace aut2dot {

std::optional<std::string> stateMarking(std::string_view label) {
  constexpr std::string_view open = "S.`";
  std::string out;
  while (true) {
    // Each item must start with S.` here, so an empty label or a trailing blank gives nothing.
    if (label.substr(0, open.size()) != open) return std::nullopt;
    label.remove_prefix(open.size());
    size_t close = label.find('`');
    if (close == std::string_view::npos) return std::nullopt;
    out.append(label.substr(0, close));
    label.remove_prefix(close + 1);
    if (!label.empty() && label.front() == '*') {
      // digits starts at 1 to skip the star. A star with no digit after it, as in S.`p`*, refuses
      // the whole label.
      size_t digits = 1;
      while (digits < label.size() && label[digits] >= '0' && label[digits] <= '9') digits++;
      if (digits == 1) return std::nullopt;
      out.append(label.substr(0, digits));
      label.remove_prefix(digits);
    }
    if (label.empty()) return out;
    // Items are separated by exactly one blank. With two blanks, the second one fails the prefix
    // test on the next pass.
    if (label.front() != ' ') return std::nullopt;
    label.remove_prefix(1);
    out += ' ';
  }
}

std::string dotQuote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      // DOT reads \n inside a quoted string as a line break, which puts each marking on its own
      // line of the node.
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string dotText(const aut& a) {
  std::vector<std::string> markings(static_cast<size_t>(a.states));
  std::vector<bool> property(a.edges.size(), false);
  for (size_t k = 0; k < a.edges.size(); k++) {
    const edge& e = a.edges[k];
    if (e.from != e.to) continue;
    // Several such loops on one state each add a line, in file order. The index is in range
    // because readAut checked every state against the count.
    if (std::optional<std::string> m = stateMarking(e.label)) {
      std::string& shown = markings[static_cast<size_t>(e.from)];
      shown += '\n';
      shown += *m;
      property[k] = true;
    }
  }
  std::string out = "digraph aut {\n  start [shape=point];\n  start -> ";
  scg::appendInt(out, a.initial);
  out += ";\n";
  for (int64_t s = 0; s < a.states; s++) {
    out += "  ";
    scg::appendInt(out, s);
    const std::string& m = markings[static_cast<size_t>(s)];
    // States with no marking get no label attribute, so DOT shows their number as the node name.
    if (!m.empty()) {
      out += " [label=";
      out += dotQuote(scg::itoa(s) + m);
      out += ']';
    }
    out += ";\n";
  }
  for (size_t k = 0; k < a.edges.size(); k++) {
    if (property[k]) continue;
    const edge& e = a.edges[k];
    out += "  ";
    scg::appendInt(out, e.from);
    out += " -> ";
    scg::appendInt(out, e.to);
    out += " [label=";
    out += dotQuote(e.label);
    out += "];\n";
  }
  out += "}\n";
  return out;
}

}  // namespace aut2dot
