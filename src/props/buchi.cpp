/*
 * Builds the Büchi automaton of the runs that violate a linear-time formula. normal pushes the
 * negation of the formula down to the atoms, in a pool that stores each distinct formula once and
 * simplifies as it builds. expand unfolds the root into a tableau whose nodes hold the formulas
 * true in them. violations then reads states and edges off the tableau with one acceptance
 * condition per until, and folds these conditions into one with a level counter. Finally, shrink
 * prunes states and merges equal ones. Formulas are handled by their pool index throughout, so
 * equal indices mean equal formulas.
 */
#include "props/buchi.hpp"

#include <algorithm>
#include <cassert>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace props {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

// Formulas in negation normal form, each built once: a node is found again by its operator and
// children, so that equal formulas have equal indices.
enum class nnf : uint8_t { TT, FF, POS, NEG, AND, OR, X, U, R };

struct term {
  nnf op;
  int64_t a, b;  // the children, or the atom of POS and NEG
  bool operator<(const term& o) const { return std::tie(op, a, b) < std::tie(o.op, o.a, o.b); }
};

class pool {
 public:
  std::vector<term> terms;

  int64_t tt() { return make({nnf::TT, -1, -1}); }
  int64_t ff() { return make({nnf::FF, -1, -1}); }
  int64_t lit(int64_t atom, bool positive) {
    return make({positive ? nnf::POS : nnf::NEG, atom, -1});
  }
  nnf op(int64_t f) const { return terms[at(f)].op; }
  int64_t a(int64_t f) const { return terms[at(f)].a; }
  int64_t b(int64_t f) const { return terms[at(f)].b; }

  bool complementary(int64_t f, int64_t g) const {
    const bool lits =
        (op(f) == nnf::POS && op(g) == nnf::NEG) || (op(f) == nnf::NEG && op(g) == nnf::POS);
    return lits && a(f) == a(g);
  }

  // Operands are ordered by index, so f∧g and g∧f are the same node. False, complementary
  // literals, true and repeats are folded away; for example conj(p, ¬p) is false and conj(tt, g)
  // is g.
  int64_t conj(int64_t f, int64_t g) {
    if (op(f) == nnf::FF || op(g) == nnf::FF || complementary(f, g)) return ff();
    if (op(f) == nnf::TT || f == g) return g;
    if (op(g) == nnf::TT) return f;
    return make({nnf::AND, std::min(f, g), std::max(f, g)});
  }
  int64_t disj(int64_t f, int64_t g) {
    if (op(f) == nnf::TT || op(g) == nnf::TT || complementary(f, g)) return tt();
    if (op(f) == nnf::FF || f == g) return g;
    if (op(g) == nnf::FF) return f;
    return make({nnf::OR, std::min(f, g), std::max(f, g)});
  }
  // X true is true and X false is false, so no node is made for them.
  int64_t next(int64_t f) {
    if (op(f) == nnf::TT || op(f) == nnf::FF) return f;
    return make({nnf::X, f, -1});
  }
  // f U g is just g when g is a constant, when f is false, or when f and g are the same formula.
  int64_t until(int64_t f, int64_t g) {
    if (op(g) == nnf::TT || op(g) == nnf::FF || op(f) == nnf::FF || f == g) return g;
    // F F g is F g; f U (F g) is F g when f is true.
    if (op(f) == nnf::TT && op(g) == nnf::U && op(a(g)) == nnf::TT) return g;
    return make({nnf::U, f, g});
  }
  // Dual to until: f R g is g when g is a constant, f is true or f equals g. The second test turns
  // ff R (ff R g), that is G G g, into G g.
  int64_t release(int64_t f, int64_t g) {
    if (op(g) == nnf::TT || op(g) == nnf::FF || op(f) == nnf::TT || f == g) return g;
    if (op(f) == nnf::FF && op(g) == nnf::R && op(a(g)) == nnf::FF) return g;
    return make({nnf::R, f, g});
  }

 private:
  std::map<term, int64_t> index_;

  // Returns the index of an equal term if one exists, else appends t. Indices are never reused, so
  // they stay valid as the pool grows.
  int64_t make(term t) {
    auto [it, fresh] = index_.try_emplace(t, std::ssize(terms));
    if (fresh) terms.push_back(t);
    return it->second;
  }
};

// Node k of t in negation normal form, negated when neg.
int64_t normal(pool& p, const temporal& t, int64_t k, bool neg) {
  // Negation is carried down as neg rather than built as a node. NOT flips it, AND and OR swap
  // under it, and each temporal operator becomes its dual: negated F is ff R and negated G is tt
  // U. The operands of AND and OR are folded from the neutral constant, so an AND with no operands
  // gives true.
  const temporalNode& x = t.nodes[at(k)];
  auto arg = [&](size_t i, bool n) { return normal(p, t, x.args[i], n); };
  switch (x.kind) {
    case temporalOp::ATOM:
      return p.lit(x.atom, !neg);
    case temporalOp::NOT:
      return arg(0, !neg);
    case temporalOp::AND:
    case temporalOp::OR: {
      const bool isAnd = (x.kind == temporalOp::AND) != neg;
      int64_t f = isAnd ? p.tt() : p.ff();
      for (size_t i = 0; i < x.args.size(); i++) {
        const int64_t g = arg(i, neg);
        f = isAnd ? p.conj(f, g) : p.disj(f, g);
      }
      return f;
    }
    case temporalOp::X:
      return p.next(arg(0, neg));
    case temporalOp::F:
      return neg ? p.release(p.ff(), arg(0, true)) : p.until(p.tt(), arg(0, false));
    case temporalOp::G:
      return neg ? p.until(p.tt(), arg(0, true)) : p.release(p.ff(), arg(0, false));
    case temporalOp::U:
      return neg ? p.release(arg(0, true), arg(1, true)) : p.until(arg(0, false), arg(1, false));
    case temporalOp::R:
      return neg ? p.until(arg(0, true), arg(1, true)) : p.release(arg(0, false), arg(1, false));
    default:
      break;
  }
  assert(false && "not a linear-time operator");
  return p.tt();
}

// A node of the tableau while it is expanded: the formulas still to expand, those expanded
// (they hold now) and those that must hold after the next firing; incoming lists the nodes it
// follows (-1 for the start).
struct pending {
  std::vector<int64_t> incoming;
  std::set<int64_t> todo, now, after;
};

// Holds the finished nodes: now[i] is the formula set of node i and incoming[i] its predecessors,
// with -1 standing for the start.
struct tableau {
  std::vector<std::set<int64_t>> now;
  std::vector<std::vector<int64_t>> incoming;
};

tableau expand(pool& p, int64_t root) {
  tableau out;
  // Finished nodes are identified by both their now and after sets. A node equal to one already
  // built only adds its predecessors to it, and this is what keeps the tableau finite.
  std::map<std::pair<std::set<int64_t>, std::set<int64_t>>, int64_t> known;
  std::vector<pending> work;
  // The start has predecessor -1 and only the root to expand.
  work.push_back({{-1}, {root}, {}, {}});
  while (!work.empty()) {
    pending w = std::move(work.back());
    work.pop_back();
    if (w.todo.empty()) {
      auto [it, fresh] = known.try_emplace({w.now, w.after}, std::ssize(out.now));
      if (!fresh) {
        std::vector<int64_t>& in = out.incoming[at(it->second)];
        in.insert(in.end(), w.incoming.begin(), w.incoming.end());
        continue;
      }
      out.now.push_back(w.now);
      out.incoming.push_back(w.incoming);
      // A new node seeds its successors: they start from the formulas it owes to the next step,
      // with the new node as their only predecessor.
      work.push_back({{it->second}, w.after, {}, {}});
      continue;
    }
    const int64_t f = *w.todo.begin();
    w.todo.erase(w.todo.begin());
    // A formula already expanded in this node is not expanded twice.
    if (w.now.contains(f)) {
      work.push_back(std::move(w));
      continue;
    }
    auto add = [&](pending& q, int64_t g) {
      if (!q.now.contains(g)) q.todo.insert(g);
    };
    auto has = [&](int64_t g) { return w.now.contains(g) || p.op(g) == nnf::TT; };
    switch (p.op(f)) {
      // False closes the branch: w is dropped and not pushed back.
      case nnf::FF:
        continue;
      case nnf::TT:
        w.now.insert(f);
        break;
      case nnf::POS:
      case nnf::NEG: {
        // neg is the complementary literal; a branch that would hold both is contradictory and is
        // dropped.
        const int64_t neg = p.lit(p.a(f), p.op(f) == nnf::NEG);
        if (w.now.contains(neg) || w.todo.contains(neg)) continue;
        w.now.insert(f);
        break;
      }
      case nnf::AND:
        add(w, p.a(f));
        add(w, p.b(f));
        w.now.insert(f);
        break;
      // X f holds now and puts f on the next node.
      case nnf::X:
        w.now.insert(f);
        w.after.insert(p.a(f));
        break;
      case nnf::OR:
      case nnf::U:
      case nnf::R: {
        // f goes into now before any split, so both branches carry it.
        w.now.insert(f);
        // Already decided by what holds now: no split.
        const nnf o = p.op(f);
        if ((o == nnf::OR && (has(p.a(f)) || has(p.b(f)))) || (o == nnf::U && has(p.b(f))) ||
            (o == nnf::R && has(p.a(f)) && has(p.b(f)))) {
          break;
        }
        // Otherwise the node splits in two. For OR, each branch takes one side. For f U g, one
        // branch holds g now and the other holds f now with f U g again next. For f R g, one
        // branch holds g now with f R g next and the other holds f and g now. second is copied
        // before w changes.
        pending second = w;
        if (o == nnf::OR) {
          add(w, p.a(f));
          add(second, p.b(f));
        } else if (o == nnf::U) {
          add(w, p.a(f));
          w.after.insert(f);
          add(second, p.b(f));
        } else {
          add(w, p.b(f));
          w.after.insert(f);
          add(second, p.a(f));
          add(second, p.b(f));
        }
        work.push_back(std::move(second));
        break;
      }
    }
    work.push_back(std::move(w));
  }
  return out;
}

// Drops the states of b from which no accepting cycle can be reached, then merges states with
// the same label, acceptance and successors until none remain; renumbers in order.
void shrink(buchi& b) {
  // Repeats pruning and merging until a round keeps the number of states. Two states merge only
  // when their successor lists match, and those lists become equal once their own targets have
  // merged, so one round may not be enough.
  for (;;) {
    const int64_t n = b.states();
    // Live: reaches an accepting state that reaches itself.
    std::vector<std::vector<int32_t>> pred(at(n));
    for (int64_t s = 0; s < n; s++) {
      for (int32_t t : b.next[at(s)]) pred[at(t)].push_back(static_cast<int32_t>(s));
    }
    std::vector<char> live(at(n), 0);
    std::vector<int32_t> todo;
    for (int64_t s = 0; s < n; s++) {
      // An accepting state is live when it reaches itself. The search starts at its successors and
      // stops as soon as it comes back to s.
      if (b.accepting[at(s)] == 0) continue;
      std::vector<char> seen(at(n), 0);
      std::vector<int32_t> stack(b.next[at(s)].begin(), b.next[at(s)].end());
      bool cycle = false;
      while (!stack.empty() && !cycle) {
        const int32_t x = stack.back();
        stack.pop_back();
        if (seen[at(x)] != 0) continue;
        seen[at(x)] = 1;
        cycle = x == s;
        stack.insert(stack.end(), b.next[at(x)].begin(), b.next[at(x)].end());
      }
      if (cycle) {
        live[at(s)] = 1;
        todo.push_back(static_cast<int32_t>(s));
      }
    }
    // Every state that can reach a live accepting state is live; this is propagated backwards over
    // pred.
    while (!todo.empty()) {
      const int32_t x = todo.back();
      todo.pop_back();
      for (int32_t y : pred[at(x)]) {
        if (live[at(y)] == 0) {
          live[at(y)] = 1;
          todo.push_back(y);
        }
      }
    }
    // The class of each live state: states with the same label, acceptance and successors.
    std::map<std::tuple<std::vector<std::pair<int64_t, bool>>, char, std::vector<int32_t>>, int32_t>
        classes;
    std::vector<int32_t> rename(at(n), -1);
    for (int64_t s = 0; s < n; s++) {
      if (live[at(s)] == 0) continue;
      std::vector<std::pair<int64_t, bool>> label;
      for (const buchi::literal& l : b.labels[at(s)]) label.emplace_back(l.atom, l.positive);
      std::vector<int32_t> succ;
      for (int32_t t : b.next[at(s)]) {
        if (live[at(t)] != 0) succ.push_back(t);
      }
      // The key leaves out dead successors. Class numbers follow the first live state of each
      // class, so surviving states keep their relative order.
      auto [it, fresh] = classes.try_emplace({label, b.accepting[at(s)], succ},
                                             static_cast<int32_t>(classes.size()));
      rename[at(s)] = it->second;
    }
    buchi out;
    const size_t m = classes.size();
    out.labels.resize(m);
    out.next.resize(m);
    out.accepting.resize(m);
    for (int64_t s = 0; s < n; s++) {
      const int32_t r = rename[at(s)];
      if (r < 0) continue;
      out.labels[at(r)] = b.labels[at(s)];
      out.accepting[at(r)] = b.accepting[at(s)];
      // Members of a class have the same live successors, so the duplicates this adds are removed
      // by the sort and unique below.
      for (int32_t t : b.next[at(s)]) {
        if (rename[at(t)] >= 0) out.next[at(r)].push_back(rename[at(t)]);
      }
    }
    for (std::vector<int32_t>& v : out.next) {
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
    }
    for (int32_t s : b.initial) {
      if (rename[at(s)] >= 0) out.initial.push_back(rename[at(s)]);
    }
    std::sort(out.initial.begin(), out.initial.end());
    out.initial.erase(std::unique(out.initial.begin(), out.initial.end()), out.initial.end());
    // The automaton is replaced every round, and the loop stops once a round removes no state.
    const bool same = out.states() == n;
    b = std::move(out);
    if (same) return;
  }
}

}  // namespace

int64_t buchi::transitions() const {
  int64_t k = 0;
  for (const std::vector<int32_t>& v : next) k += std::ssize(v);
  return k;
}

buchi violations(const temporal& t) {
  pool p;
  // The formula is expanded negated, so the runs the automaton accepts are the violations.
  const int64_t root = normal(p, t, t.root(), true);
  const tableau tab = expand(p, root);
  const int64_t nodes = std::ssize(tab.now);
  // One acceptance set per until: the nodes where it is not pending or its right side holds.
  std::vector<int64_t> untils;
  // Only untils that appear in some node get an acceptance set. They are taken in pool order,
  // which fixes the order in which the level counter visits them.
  for (int64_t f = 0; f < std::ssize(p.terms); f++) {
    if (p.op(f) != nnf::U) continue;
    for (const std::set<int64_t>& now : tab.now) {
      if (now.contains(f)) {
        untils.push_back(f);
        break;
      }
    }
  }
  auto inSet = [&](int64_t node, size_t k) {
    const std::set<int64_t>& now = tab.now[at(node)];
    const int64_t u = untils[k];
    // A node meets the set of until u when u is not pending there, or when its right side holds
    // there, with true counting as holding.
    return !now.contains(u) || now.contains(p.b(u)) || p.op(p.b(u)) == nnf::TT;
  };
  std::vector<std::vector<int64_t>> succ(at(nodes));
  std::vector<int64_t> starts;
  // Edges are read off the incoming lists: -1 marks a start node, and any other entry is an edge
  // from that node.
  for (int64_t s = 0; s < nodes; s++) {
    for (int64_t from : tab.incoming[at(s)]) {
      if (from < 0) {
        starts.push_back(s);
      } else {
        succ[at(from)].push_back(s);
      }
    }
  }
  // The plain automaton: states (node, level), the level counting the acceptance sets met in
  // turn; a state whose node completes the round is accepting and starts the next at level 0.
  const size_t sets = untils.size();
  buchi b;
  std::map<std::pair<int64_t, size_t>, int32_t> index;
  std::vector<std::pair<int64_t, size_t>> todo;
  auto state = [&](int64_t node, size_t level) {
    // States are created on first request and queued for the loop below; the label keeps only the
    // node's literals.
    auto [it, fresh] = index.try_emplace({node, level}, static_cast<int32_t>(b.labels.size()));
    if (fresh) {
      std::vector<buchi::literal> label;
      for (int64_t f : tab.now[at(node)]) {
        if (p.op(f) == nnf::POS || p.op(f) == nnf::NEG)
          label.push_back({p.a(f), p.op(f) == nnf::POS});
      }
      b.labels.push_back(std::move(label));
      b.next.emplace_back();
      b.accepting.push_back(0);
      todo.emplace_back(node, level);
    }
    return it->second;
  };
  for (int64_t s : starts) b.initial.push_back(state(s, 0));
  for (size_t i = 0; i < todo.size(); i++) {
    const auto [node, level] = todo[i];
    // From level l, the node skips every set it meets in turn. With 2 sets, a node meeting both
    // goes from level 0 to 2: it is accepting and its successors restart at 0. A node meeting only
    // set 0 sends its successors to level 1. With no untils, 0 equals sets, so every state is
    // accepting.
    size_t l = level;
    while (l < sets && inSet(node, l)) l++;
    const int32_t me = index[{node, level}];
    if (l == sets) {
      b.accepting[at(me)] = 1;
      l = 0;
    }
    for (int64_t s : succ[at(node)]) {
      const int32_t to = state(s, l);
      b.next[at(me)].push_back(to);
    }
  }
  // Successor lists and initial states are sorted as the header requires.
  for (std::vector<int32_t>& v : b.next) std::sort(v.begin(), v.end());
  std::sort(b.initial.begin(), b.initial.end());
  shrink(b);
  return b;
}

}  // namespace props
