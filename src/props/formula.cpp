#include "props/formula.hpp"

#include <cassert>

namespace props {

int64_t formula::add(node n) {
  for ([[maybe_unused]] int64_t a : n.args) assert(a >= 0 && a < std::ssize(nodes));
  nodes.push_back(std::move(n));
  return std::ssize(nodes) - 1;
}

wide valueOf(const linear& l, const std::vector<int64_t>& tokens) {
  wide v = l.constant;
  for (int64_t p : l.places) v += tokens[static_cast<size_t>(p)];
  return v;
}

bool formula::holds(const classView& v) const {
  return nodes.empty() || holds(v, std::ssize(nodes) - 1);
}

bool formula::holds(const classView& v, int64_t k) const {
  const node& x = nodes[static_cast<size_t>(k)];
  switch (x.kind) {
    case op::TRUE_:
      return true;
    case op::FALSE_:
      return false;
    case op::DEADLOCK:
      return v.deadlock;
    case op::ENABLED:
      for (int64_t t : x.transitions) {
        if (v.n.condition(v.m, t)) return true;
      }
      return false;
    case op::FIREABLE:
      for (int64_t t : x.transitions) {
        if (v.fired[static_cast<size_t>(t)] == v.stamp) return true;
      }
      return false;
    case op::NOT:
      return !holds(v, x.args[0]);
    case op::AND:
      for (int64_t a : x.args) {
        if (!holds(v, a)) return false;
      }
      return true;
    case op::OR:
      for (int64_t a : x.args) {
        if (holds(v, a)) return true;
      }
      return false;
    default:
      break;
  }
  const wide l = valueOf(x.left, v.tokens), r = valueOf(x.right, v.tokens);
  switch (x.kind) {
    case op::LT:
      return l < r;
    case op::LE:
      return l <= r;
    case op::EQ:
      return l == r;
    case op::NE:
      return l != r;
    case op::GE:
      return l >= r;
    default:
      return l > r;
  }
}

bool formula::readsClass() const {
  for (const node& x : nodes) {
    if (x.kind == op::FIREABLE) return true;
  }
  return false;
}

int64_t temporal::add(temporalNode n) {
  for ([[maybe_unused]] int64_t a : n.args) assert(a >= 0 && a < std::ssize(nodes));
  nodes.push_back(std::move(n));
  return std::ssize(nodes) - 1;
}

int64_t temporal::addAtom(formula f) {
  atoms.push_back(std::move(f));
  return add(temporalNode{temporalOp::ATOM, std::ssize(atoms) - 1, {}});
}

bool temporal::readsClass() const {
  for (const formula& f : atoms) {
    if (f.readsClass()) return true;
  }
  return false;
}

std::string globalName(kind k) {
  switch (k) {
    case kind::DEADLOCK:
      return "ReachabilityDeadlock";
    case kind::ONESAFE:
      return "OneSafe";
    case kind::QUASILIVE:
      return "QuasiLiveness";
    case kind::STABLE:
      return "StableMarking";
    case kind::LIVE:
      return "Liveness";
    default:
      return "";
  }
}

}  // namespace props
