/*
 * Formulas are turned back into strings for comparison, one function per layer. sum prints a
 * linear expression and state prints a state formula by recursing over node indices from the last
 * node. temporalNode prints a temporal formula from t.root(), dropping into state for each atom.
 * Place and transition indices are printed through the net's name tables.
 */
#pragma once

#include <string>

#include "net/net.hpp"
#include "props/formula.hpp"

namespace props::show {

// A formula written back in a prefix form that shows how it was read: state formulas inside
// brackets, temporal operators as functions of their operands.
inline std::string sum(const linear& l, const scg::net& n) {
  // Terms are joined by "+" with no spaces. For example, places a,b with constant 0 give "a+b",
  // places a with constant 3 give "a+3", and no places give "0".
  std::string out;
  for (int64_t p : l.places) out += (out.empty() ? "" : "+") + n.places[static_cast<size_t>(p)];
  if (l.constant != 0 || out.empty()) out += (out.empty() ? "" : "+") + std::to_string(l.constant);
  return out;
}

inline std::string state(const formula& f, int64_t k, const scg::net& n) {
  const node& x = f.nodes[static_cast<size_t>(k)];
  // Recursion works on indices into f.nodes, so each argument must name a valid node.
  auto list = [&](const char* name) {
    std::string out = name;
    out += "(";
    for (size_t i = 0; i < x.args.size(); i++) {
      out += (i > 0 ? "," : "") + state(f, x.args[i], n);
    }
    return out + ")";
  };
  auto transitions = [&](const char* name) {
    std::string out = name;
    out += "(";
    for (size_t i = 0; i < x.transitions.size(); i++) {
      out += (i > 0 ? "," : "") + n.trans[static_cast<size_t>(x.transitions[i])];
    }
    return out + ")";
  };
  switch (x.kind) {
    case op::TRUE_:
      return "true";
    case op::FALSE_:
      return "false";
    case op::DEADLOCK:
      return "deadlock";
    case op::ENABLED:
      return transitions("enabled");
    case op::FIREABLE:
      return transitions("fireable");
    case op::NOT:
      return list("not");
    case op::AND:
      return list("and");
    case op::OR:
      return list("or");
    default:
      break;
  }
  // Any kind the switch did not return for is printed as a comparison, and a kind outside LT..GE
  // falls through to ">".
  const char* cmp = x.kind == op::LT   ? "<"
                    : x.kind == op::LE ? "<="
                    : x.kind == op::EQ ? "="
                    : x.kind == op::NE ? "!="
                    : x.kind == op::GE ? ">="
                                       : ">";
  return sum(x.left, n) + cmp + sum(x.right, n);
}

inline std::string state(const formula& f, const scg::net& n) {
  // The last node is taken as the root, and a formula with no nodes prints as "true".
  return f.nodes.empty() ? "true" : state(f, std::ssize(f.nodes) - 1, n);
}

inline std::string temporalNode(const temporal& t, int64_t k, const scg::net& n) {
  // The table is indexed by the kind's numeric value, so its order has to match temporalOp's.
  static const char* const names[] = {"ATOM", "NOT", "AND", "OR", "X",  "F",  "G",  "U", "R",
                                      "EX",   "AX",  "EF",  "AF", "EG", "AG", "EU", "AU"};
  const props::temporalNode& x = t.nodes[static_cast<size_t>(k)];
  if (x.kind == temporalOp::ATOM) {
    // Each atom is a whole state formula, printed inside brackets.
    return "[" + state(t.atoms[static_cast<size_t>(x.atom)], n) + "]";
  }
  std::string out = names[static_cast<size_t>(x.kind)];
  out += "(";
  for (size_t i = 0; i < x.args.size(); i++) {
    out += (i > 0 ? "," : "") + temporalNode(t, x.args[i], n);
  }
  return out + ")";
}

inline std::string temporal(const props::temporal& t, const scg::net& n) {
  // An empty temporal formula prints as the empty string rather than "true".
  return t.nodes.empty() ? "" : temporalNode(t, t.root(), n);
}

}  // namespace props::show
