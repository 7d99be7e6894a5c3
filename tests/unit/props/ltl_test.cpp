#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "net/fixture.hpp"
#include "props/buchi.hpp"
#include "props/checker.hpp"
#include "runs/replay.hpp"

namespace props {
namespace {

// ---------------------------------------------------------------------------------------------
// Linear-time formulas of the tests over atoms "place >= k" and "deadlock", evaluated by the
// fixpoint semantics of LTL on a lasso of markings: shares nothing with the automata and the
// product.

struct atomSpec {
  int place = -1;  // -1: deadlock
  int64_t k = 1;
};

enum class lop { ATOM, NOT, AND, OR, X, F, G, U, R };

struct ltlf {
  lop op = lop::ATOM;
  int atom = 0;
  std::vector<ltlf> kids;
};

std::string text(const ltlf& f, const std::vector<atomSpec>& atoms) {
  auto kid = [&](size_t i) { return "(" + text(f.kids[i], atoms) + ")"; };
  switch (f.op) {
    case lop::ATOM: {
      const atomSpec& a = atoms[static_cast<size_t>(f.atom)];
      return a.place < 0 ? "deadlock" : "p" + std::to_string(a.place) + ">=" + std::to_string(a.k);
    }
    case lop::NOT:
      return "not " + kid(0);
    case lop::AND:
      return kid(0) + " and " + kid(1);
    case lop::OR:
      return kid(0) + " or " + kid(1);
    case lop::X:
      return "X " + kid(0);
    case lop::F:
      return "F " + kid(0);
    case lop::G:
      return "G " + kid(0);
    case lop::U:
      return kid(0) + " U " + kid(1);
    case lop::R:
      return kid(0) + " R " + kid(1);
  }
  return "";
}

formula stateFormula(const atomSpec& a) {
  formula s;
  node x;
  if (a.place < 0) {
    x.kind = op::DEADLOCK;
  } else {
    x.kind = op::GE;
    x.left.places = {a.place};
    x.right.constant = a.k;
  }
  s.add(x);
  return s;
}

// Each atom gets a node when first met, so that the root is the last node.
int64_t build(temporal& t, const ltlf& f, const std::vector<atomSpec>& atoms,
              std::vector<int64_t>& nodes) {
  int64_t& at = nodes[static_cast<size_t>(f.atom)];
  if (f.op == lop::ATOM && at < 0) at = t.addAtom(stateFormula(atoms[static_cast<size_t>(f.atom)]));
  if (f.op == lop::ATOM) return at;
  temporalNode x;
  const temporalOp ops[] = {temporalOp::ATOM, temporalOp::NOT, temporalOp::AND,
                            temporalOp::OR,   temporalOp::X,   temporalOp::F,
                            temporalOp::G,    temporalOp::U,   temporalOp::R};
  x.kind = ops[static_cast<size_t>(f.op)];
  for (const ltlf& k : f.kids) x.args.push_back(build(t, k, atoms, nodes));
  return t.add(x);
}

// The property "A f".
property propertyOf(const ltlf& f, const std::vector<atomSpec>& atoms) {
  property p;
  p.id = "P";
  p.k = kind::LTL;
  std::vector<int64_t> nodes(atoms.size(), -1);
  build(p.t, f, atoms, nodes);
  return p;
}

// A position of a lasso: the counts by place and whether the marking enables nothing.
struct position {
  std::vector<int64_t> tokens;
  bool deadlock;
};

bool atomHolds(const atomSpec& a, const position& s) {
  return a.place < 0 ? s.deadlock : s.tokens[static_cast<size_t>(a.place)] >= a.k;
}

// The truth of f at each position of the lasso run (the last position is followed by loop).
std::vector<bool> values(const ltlf& f, const std::vector<atomSpec>& atoms,
                         const std::vector<position>& run, size_t loop) {
  const size_t n = run.size();
  auto succ = [&](size_t i) { return i + 1 < n ? i + 1 : loop; };
  std::vector<bool> out(n);
  std::vector<std::vector<bool>> k;
  for (const ltlf& kid : f.kids) k.push_back(values(kid, atoms, run, loop));
  // Least (U, F) or greatest (R, G) fixpoints, reached after n rounds.
  auto fix = [&](bool start, auto step) {
    std::vector<bool> v(n, start);
    for (size_t round = 0; round <= n; round++) {
      for (size_t i = n; i-- > 0;) v[i] = step(i, v[succ(i)]);
    }
    return v;
  };
  switch (f.op) {
    case lop::ATOM:
      for (size_t i = 0; i < n; i++) out[i] = atomHolds(atoms[static_cast<size_t>(f.atom)], run[i]);
      return out;
    case lop::NOT:
      for (size_t i = 0; i < n; i++) out[i] = !k[0][i];
      return out;
    case lop::AND:
      for (size_t i = 0; i < n; i++) out[i] = k[0][i] && k[1][i];
      return out;
    case lop::OR:
      for (size_t i = 0; i < n; i++) out[i] = k[0][i] || k[1][i];
      return out;
    case lop::X:
      for (size_t i = 0; i < n; i++) out[i] = k[0][succ(i)];
      return out;
    case lop::F:
      return fix(false, [&](size_t i, bool later) { return k[0][i] || later; });
    case lop::G:
      return fix(true, [&](size_t i, bool later) { return k[0][i] && later; });
    case lop::U:
      return fix(false, [&](size_t i, bool later) { return k[1][i] || (k[0][i] && later); });
    case lop::R:
      return fix(true, [&](size_t i, bool later) { return k[1][i] && (k[0][i] || later); });
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The graph as an independent search sees it: marlo's class graph generated whole, depth
// first, each deadlock class followed by itself; some lasso of at most bound positions that
// violates f, if one exists.

struct graphView {
  std::vector<position> at;
  std::vector<std::vector<int64_t>> succ;
};

graphView viewOf(const scg::SCG& g) {
  graphView v;
  const scg::net& n = g.Net();
  for (int64_t c = 0; c < g.tables().states.size(); c++) {
    position s{std::vector<int64_t>(n.places.size(), 0), false};
    std::vector<int64_t> next;
    g.walkClass(
        c,
        [&](const scg::workTask& w) {
          for (const scg::atom& a : w.marking) s.tokens[static_cast<size_t>(a.value)] = a.mult;
          s.deadlock = w.enabled.empty();
        },
        [&](const scg::SYSTEM&, int64_t target) { next.push_back(target); });
    if (s.deadlock) next.push_back(c);
    v.at.push_back(s);
    v.succ.push_back(next);
  }
  return v;
}

bool violatedWithin(const graphView& g, const ltlf& f, const std::vector<atomSpec>& atoms,
                    size_t bound) {
  std::vector<int64_t> path{0};
  std::vector<size_t> next{0};
  while (!path.empty()) {
    const int64_t c = path.back();
    const std::vector<int64_t>& out = g.succ[static_cast<size_t>(c)];
    size_t& i = next.back();
    if (i == 0) {
      // Each edge back into the path closes a lasso.
      std::vector<position> run;
      for (int64_t d : path) run.push_back(g.at[static_cast<size_t>(d)]);
      for (int64_t d : out) {
        for (size_t j = 0; j < path.size(); j++) {
          if (path[j] == d && !values(f, atoms, run, j)[0]) return true;
        }
      }
    }
    if (i < out.size() && path.size() < bound) {
      path.push_back(out[i++]);
      next.push_back(0);
      continue;
    }
    path.pop_back();
    next.pop_back();
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// marlo's answer and counter-example, read back from the report.

struct verdict {
  bool value = true;
  std::vector<set::Set> items;
  std::vector<scg::rational> dates;
  int64_t loopFrom = -1;  // 0-based; -1 with deadlock
  bool deadlock = false;
  std::string text;
};

scg::rational parseDate(const std::string& s) {
  const size_t slash = s.find('/');
  if (slash != std::string::npos)
    return {std::stoll(s.substr(0, slash)), std::stoll(s.substr(slash + 1))};
  const size_t dot = s.find('.');
  if (dot == std::string::npos) return {std::stoll(s), 1};
  int64_t den = 1;
  for (size_t i = dot + 1; i < s.size(); i++) den *= 10;
  return {std::stoll(s.substr(0, dot) + s.substr(dot + 1)), den};
}

verdict decide(const std::string& netText, const property& p, bool strong, bool exact) {
  std::istringstream in(netText);
  scg::SCG g = scg::NewSCG(in, strong, {}, exact);
  checker ch(g.SYSTEM(), g.tables(), {p});
  EXPECT_FALSE(ch.Run());
  scg::Result<std::string> report = ch.Report(false);
  EXPECT_TRUE(report.ok());
  verdict v;
  v.text = report.value();
  std::istringstream lines(v.text);
  std::string line;
  std::getline(lines, line);
  v.value = line.find(" TRUE ") != std::string::npos;
  EXPECT_TRUE(v.value || line.find(" FALSE ") != std::string::npos) << line;
  const scg::net& n = g.Net();
  while (std::getline(lines, line)) {
    if (line.starts_with("# loop from firing ")) {
      v.loopFrom = std::stoll(line.substr(19)) - 1;
    } else if (line.starts_with("# deadlock: ")) {
      v.deadlock = true;
    } else if (!line.starts_with("#")) {
      const size_t sp = line.find(' ');
      v.dates.push_back(parseDate(line.substr(0, sp)));
      v.items.push_back({scg::fixture::trIndex(n, line.substr(sp + 1))});
    }
  }
  return v;
}

// The positions of the counter-example of v over n: the initial marking and one per firing;
// a loop closes on the marking it leaves, a deadlock stays in the last one.
std::vector<position> positionsOf(const scg::net& n, const verdict& v) {
  std::vector<int64_t> tokens(n.places.size(), 0);
  for (const scg::atom& a : n.initialMarking) tokens[static_cast<size_t>(a.value)] = a.mult;
  auto at = [&]() {
    bool dead = true;
    for (size_t t = 0; t < n.trans.size(); t++) {
      bool on = true;
      for (const scg::atom& a : n.cond[t])
        on = on && tokens[static_cast<size_t>(a.value)] >= a.mult;
      for (const scg::atom& a : n.inhibcond[t])
        on = on && tokens[static_cast<size_t>(a.value)] < a.mult;
      dead = dead && !on;
    }
    return position{tokens, dead};
  };
  std::vector<position> run{at()};
  for (const set::Set& item : v.items) {
    for (int64_t t : item) {
      for (const scg::atom& a : n.delta[static_cast<size_t>(t)])
        tokens[static_cast<size_t>(a.value)] += a.mult;
    }
    run.push_back(at());
  }
  return run;
}

// Checks the counter-example of v: it replays with its dates, its loop comes back to the
// marking it leaves (or the run ends in a deadlock) and the lasso violates f.
void expectCounterExample(const std::string& netText, const verdict& v, const ltlf& f,
                          const std::vector<atomSpec>& atoms) {
  std::shared_ptr<scg::net> n = scg::fixture::parseNet(netText);
  ASSERT_EQ(scg::fixture::replayed(*n, v.items, v.dates), "") << v.text;
  std::vector<position> run = positionsOf(*n, v);
  size_t loop = 0;
  if (v.deadlock) {
    ASSERT_TRUE(run.back().deadlock) << v.text;
    loop = run.size() - 1;
  } else {
    ASSERT_GE(v.loopFrom, 0) << v.text;
    loop = static_cast<size_t>(v.loopFrom);
    ASSERT_EQ(run.back().tokens, run[loop].tokens) << v.text;
    run.pop_back();
  }
  EXPECT_FALSE(values(f, atoms, run, loop)[0]) << text(f, atoms) << "\n" << v.text;
}

// ---------------------------------------------------------------------------------------------
// Random nets and formulas.

std::string randomNet(std::mt19937& rng, bool timed, bool strict) {
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  const int places = 2 + pick(3), trans = 2 + pick(3);
  std::string s;
  for (int p = 0; p < places; p++) {
    s += "pl p" + std::to_string(p) + " (" + std::to_string(p == 0 || pick(3) == 0 ? 1 : 0) + ")\n";
  }
  const char* const closed[] = {"[0,w[", "[0,2]", "[1,3]", "[2,2]", "[1,w["};
  const char* const open[] = {"]0,1[", "[0,1[", "]1,3]", "]0,w["};
  for (int t = 0; t < trans; t++) {
    std::string iv = "[0,w[";
    if (timed) iv = strict && pick(2) == 0 ? open[pick(4)] : closed[pick(5)];
    s += "tr t" + std::to_string(t) + " " + iv + " p" + std::to_string(pick(places));
    if (pick(3) == 0) s += " p" + std::to_string(pick(places));
    s += " ->";
    const int outs = pick(3);
    for (int k = 0; k < outs; k++) s += " p" + std::to_string(pick(places));
    s += "\n";
  }
  return s;
}

ltlf randomFormula(std::mt19937& rng, int depth, int atoms) {
  auto pick = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  if (depth == 0 || pick(4) == 0) return {lop::ATOM, pick(atoms), {}};
  const lop o = static_cast<lop>(1 + pick(8));
  ltlf f{o, 0, {randomFormula(rng, depth - 1, atoms)}};
  if (o == lop::AND || o == lop::OR || o == lop::U || o == lop::R) {
    f.kids.push_back(randomFormula(rng, depth - 1, atoms));
  }
  return f;
}

struct semantics {
  const char* name;
  bool timed, strong, exact;
};

std::ostream& operator<<(std::ostream& o, const semantics& s) { return o << s.name; }

class LtlRandom : public ::testing::TestWithParam<semantics> {};

// marlo's verdict against the lassos of the graph: a counter-example replays and violates the
// formula; a property found true has no violating lasso within the bound.
TEST_P(LtlRandom, AgreesWithTheLassosOfTheGraph) {
  const semantics& s = GetParam();
  std::mt19937 rng(20261217);
  int cases = 0, falses = 0;
  for (int attempt = 0; attempt < 400 && cases < 150; attempt++) {
    const std::string net = randomNet(rng, s.timed, s.exact);
    std::istringstream in(net);
    scg::SCG whole = scg::NewSCG(in, s.strong, {}, s.exact);
    if (whole.Generate(nullptr, 10) || whole.tables().states.size() > 9) continue;
    const graphView view = viewOf(whole);
    std::vector<atomSpec> atoms;
    const int places = static_cast<int>(whole.Net().places.size());
    for (int k = 0; k < 3; k++)
      atoms.push_back({static_cast<int>(rng() % static_cast<unsigned>(places)), 1});
    atoms.push_back({-1, 1});
    for (int round = 0; round < 4; round++) {
      const ltlf f = randomFormula(rng, 3, static_cast<int>(atoms.size()));
      SCOPED_TRACE(net + "A " + text(f, atoms));
      const verdict v = decide(net, propertyOf(f, atoms), s.strong, s.exact);
      cases++;
      if (v.value) {
        EXPECT_FALSE(violatedWithin(view, f, atoms, view.at.size() + 4)) << v.text;
      } else {
        falses++;
        expectCounterExample(net, v, f, atoms);
      }
    }
  }
  EXPECT_GE(cases, 100);
  EXPECT_GE(falses, cases / 5);
  EXPECT_LE(falses, cases - cases / 5);
}

INSTANTIATE_TEST_SUITE_P(Semantics, LtlRandom,
                         ::testing::Values(semantics{"untimed", false, false, false},
                                           semantics{"untimedStrong", false, true, false},
                                           semantics{"timed", true, false, false},
                                           semantics{"timedStrong", true, true, false},
                                           semantics{"timedExact", true, false, true},
                                           semantics{"timedExactStrong", true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// A run that ends in a deadlock stays in its last class: after a, the net p -> q stops in q.

TEST(Ltl, DeadlockRunsStutter) {
  const std::string net = "pl p (1)\npl q\ntr a [1,2] p -> q\n";
  const std::vector<atomSpec> atoms{{0, 1}, {1, 1}, {-1, 1}};
  const ltlf p{lop::ATOM, 0, {}}, q{lop::ATOM, 1, {}}, dead{lop::ATOM, 2, {}};
  struct row {
    ltlf f;
    bool holds;
  };
  const row rows[] = {
      {{lop::X, 0, {q}}, true},                 // the one firing
      {{lop::X, 0, {{lop::X, 0, {q}}}}, true},  // X at the deadlock is q there
      {{lop::F, 0, {{lop::G, 0, {q}}}}, true},  // the run stays in q
      {{lop::G, 0, {{lop::F, 0, {dead}}}}, true},
      {{lop::G, 0, {{lop::OR, 0, {p, {lop::X, 0, {q}}}}}}, true},
      {{lop::G, 0, {{lop::NOT, 0, {dead}}}}, false},  // reaches the deadlock
      {{lop::G, 0, {{lop::F, 0, {p}}}}, false},       // p never comes back
      {{lop::X, 0, {{lop::X, 0, {p}}}}, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(text(r.f, atoms));
    const verdict v = decide(net, propertyOf(r.f, atoms), false, false);
    EXPECT_EQ(v.value, r.holds) << v.text;
    if (!v.value) {
      EXPECT_TRUE(v.deadlock) << v.text;
      expectCounterExample(net, v, r.f, atoms);
    }
  }
  const verdict v = decide(net, propertyOf(rows[5].f, atoms), false, false);
  EXPECT_EQ(v.text,
            "FORMULA P FALSE TECHNIQUES EXPLICIT STATE_CLASSES\n"
            "# counter-example for P\n"
            "1 a\n"
            "# deadlock: the run stays in q forever\n");
}

// A run of many firings: the search keeps its path on the heap, not on the call stack.
TEST(Ltl, DeepRunsNeedNoRecursion) {
  const std::string net = "pl p (100000)\ntr t p -> q\n";
  const std::vector<atomSpec> atoms{{0, 1}};
  const ltlf p{lop::ATOM, 0, {}};
  EXPECT_TRUE(
      decide(net, propertyOf({lop::F, 0, {{lop::G, 0, {{lop::NOT, 0, {p}}}}}}, atoms), false, false)
          .value);
  const verdict v = decide(net, propertyOf({lop::G, 0, {p}}, atoms), false, false);
  EXPECT_FALSE(v.value);
  EXPECT_EQ(v.items.size(), 100000U);
  EXPECT_TRUE(v.deadlock);
}

// ---------------------------------------------------------------------------------------------
// The automata of the usual shapes stay small.

TEST(Ltl, AutomataOfTheUsualShapesStaySmall) {
  const std::vector<atomSpec> atoms{{0, 1}, {1, 1}, {2, 1}};
  const ltlf a{lop::ATOM, 0, {}}, b{lop::ATOM, 1, {}}, c{lop::ATOM, 2, {}};
  struct row {
    ltlf f;
    int64_t states;
  };
  const row rows[] = {
      {{lop::G, 0, {a}}, 3},
      {{lop::F, 0, {a}}, 1},
      {{lop::G, 0, {{lop::F, 0, {a}}}}, 2},
      {{lop::F, 0, {{lop::G, 0, {a}}}}, 2},
      {{lop::U, 0, {a, b}}, 3},
      {{lop::U, 0, {a, {lop::U, 0, {b, c}}}}, 7},
      {{lop::X, 0, {{lop::X, 0, {{lop::X, 0, {a}}}}}}, 5},
      {{lop::G, 0, {{lop::OR, 0, {{lop::NOT, 0, {a}}, {lop::F, 0, {b}}}}}}, 3},
  };
  for (const row& r : rows) {
    const buchi aut = violations(propertyOf(r.f, atoms).t);
    EXPECT_LE(aut.states(), r.states) << text(r.f, atoms);
  }
  // A property that always holds needs no automaton.
  EXPECT_EQ(violations(propertyOf({lop::OR, 0, {a, {lop::NOT, 0, {a}}}}, atoms).t).states(), 0);
}

}  // namespace
}  // namespace props
