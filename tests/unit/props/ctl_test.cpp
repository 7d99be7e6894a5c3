#include "props/ctl.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "props/checker.hpp"
#include "props/language.hpp"
#include "props/untimed.hpp"

namespace props {
namespace {

using untimed::dense;
using untimed::denseOf;
using untimed::enabledIn;
using untimed::markingGraph;
using untimed::sform;
using untimed::untimedNet;

// A branching-time formula of the tests: an operator over state formulas and subformulas.
enum class cop { ATOM, NOT, AND, OR, EX, AX, EF, AF, EG, AG, EU, AU };
const char* const copNames[] = {"",   "not", "and", "or", "EX", "AX",
                                "EF", "AF",  "EG",  "AG", "EU", "AU"};

struct cform {
  cop kind = cop::ATOM;
  sform atom;
  std::vector<cform> kids;
};

std::string text(const cform& f) {
  switch (f.kind) {
    case cop::ATOM:
      return "(" + untimed::text(f.atom) + ")";
    case cop::NOT:
    case cop::EX:
    case cop::AX:
    case cop::EF:
    case cop::AF:
    case cop::EG:
    case cop::AG:
      return std::string(copNames[static_cast<int>(f.kind)]) + " " + text(f.kids[0]);
    case cop::AND:
    case cop::OR:
      return "(" + text(f.kids[0]) + " " + copNames[static_cast<int>(f.kind)] + " " +
             text(f.kids[1]) + ")";
    default:
      return std::string(f.kind == cop::EU ? "E[" : "A[") + text(f.kids[0]) + " U " +
             text(f.kids[1]) + "]";
  }
}

cform randomCTL(std::mt19937& gen, int places, int trans, int depth) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  cform f;
  f.kind = depth == 0 ? cop::ATOM : static_cast<cop>(pick(1, 11));
  if (f.kind == cop::ATOM) {
    f.atom = untimed::randomForm(gen, places, trans, 1, false);
    return f;
  }
  const int arity =
      f.kind == cop::AND || f.kind == cop::OR || f.kind == cop::EU || f.kind == cop::AU ? 2 : 1;
  for (int k = 0; k < arity; k++)
    f.kids.push_back(randomCTL(gen, places, trans, pick(0, depth - 1)));
  return f;
}

// The state formula of the language's text s, read against n.
formula stateFormula(const std::string& s, const scg::net& n) {
  scg::Result<std::vector<property>> ps = parseProperties("EF " + s, n);
  EXPECT_TRUE(ps.ok()) << s << ": " << ps.error().text;
  return ps.ok() ? ps.value()[0].f : formula{};
}

int64_t build(const cform& f, temporal& t, const scg::net& n) {
  if (f.kind == cop::ATOM) return t.addAtom(stateFormula(untimed::text(f.atom), n));
  temporalNode x;
  static const temporalOp ops[] = {temporalOp::ATOM, temporalOp::NOT, temporalOp::AND,
                                   temporalOp::OR,   temporalOp::EX,  temporalOp::AX,
                                   temporalOp::EF,   temporalOp::AF,  temporalOp::EG,
                                   temporalOp::AG,   temporalOp::EU,  temporalOp::AU};
  x.kind = ops[static_cast<int>(f.kind)];
  for (const cform& k : f.kids) x.args.push_back(build(k, t, n));
  return t.add(std::move(x));
}

property ctlProperty(const cform& f, const scg::net& n, std::string id) {
  property p;
  p.id = std::move(id);
  p.k = kind::CTL;
  build(f, p.t, n);
  return p;
}

// ---------------------------------------------------------------------------------------------
// The independent evaluator: the markings that satisfy a formula, computed recursively over
// the marking graph with every fixpoint iterated in rounds from its textbook equation until it
// stops changing. Paths are maximal: a marking without successors ends them.

using marks = std::vector<bool>;

marks iterate(size_t size, bool greatest, const std::function<bool(size_t, const marks&)>& step) {
  marks z(size, greatest);
  for (bool changed = true; changed;) {
    changed = false;
    marks next(size);
    for (size_t m = 0; m < size; m++) next[m] = step(m, z);
    changed = next != z;
    z = next;
  }
  return z;
}

marks satisfied(const cform& f, const markingGraph& g, const std::vector<marks>& on) {
  const size_t size = g.markings.size();
  std::vector<marks> kid;
  for (const cform& k : f.kids) kid.push_back(satisfied(k, g, on));
  auto some = [&](size_t m, const marks& z) {
    for (auto [t, d] : g.edges[m]) {
      if (z[static_cast<size_t>(d)]) return true;
    }
    return false;
  };
  auto every = [&](size_t m, const marks& z) {
    for (auto [t, d] : g.edges[m]) {
      if (!z[static_cast<size_t>(d)]) return false;
    }
    return true;
  };
  auto dead = [&](size_t m) { return g.edges[m].empty(); };
  marks out(size);
  switch (f.kind) {
    case cop::ATOM:
      for (size_t m = 0; m < size; m++) out[m] = untimed::eval(f.atom, g.markings[m], on[m]);
      return out;
    case cop::NOT:
      for (size_t m = 0; m < size; m++) out[m] = !kid[0][m];
      return out;
    case cop::AND:
    case cop::OR:
      for (size_t m = 0; m < size; m++)
        out[m] = f.kind == cop::AND ? kid[0][m] && kid[1][m] : kid[0][m] || kid[1][m];
      return out;
    case cop::EX:
      for (size_t m = 0; m < size; m++) out[m] = some(m, kid[0]);
      return out;
    case cop::AX:
      for (size_t m = 0; m < size; m++) out[m] = every(m, kid[0]);
      return out;
    case cop::EF:
      return iterate(size, false,
                     [&](size_t m, const marks& z) { return kid[0][m] || some(m, z); });
    case cop::AF:
      return iterate(size, false, [&](size_t m, const marks& z) {
        return kid[0][m] || (!dead(m) && every(m, z));
      });
    case cop::EG:
      return iterate(size, true, [&](size_t m, const marks& z) {
        return kid[0][m] && (dead(m) || some(m, z));
      });
    case cop::AG:
      return iterate(size, true,
                     [&](size_t m, const marks& z) { return kid[0][m] && every(m, z); });
    case cop::EU:
      return iterate(size, false, [&](size_t m, const marks& z) {
        return kid[1][m] || (kid[0][m] && some(m, z));
      });
    case cop::AU:
      return iterate(size, false, [&](size_t m, const marks& z) {
        return kid[1][m] || (kid[0][m] && !dead(m) && every(m, z));
      });
  }
  return out;
}

// The run's markings from the initial one, each step checked against the graph's edges; empty
// when some step is not an edge.
std::vector<size_t> replayed(const untimedNet& n, const markingGraph& g,
                             const std::vector<set::Set>& items) {
  std::map<dense, size_t> index;
  for (size_t m = 0; m < g.markings.size(); m++) index[g.markings[m]] = m;
  std::vector<size_t> path{0};
  for (const set::Set& item : items) {
    if (item.size() != 1) return {};
    const size_t t = static_cast<size_t>(item[0]);
    if (!untimed::enables(n.trans[t], g.markings[path.back()])) return {};
    dense next = g.markings[path.back()];
    for (const untimed::arc& a : n.trans[t].in) next[static_cast<size_t>(a.place)] -= a.weight;
    for (const untimed::arc& a : n.trans[t].out) next[static_cast<size_t>(a.place)] += a.weight;
    path.push_back(index.at(next));
  }
  return path;
}

// Random branching-time formulas over random untimed nets, decided by the checker in both
// semantics, all in one run, and by the independent evaluator: the same value at the initial
// marking. Every run shown is a run of the net and shows what its top operator claims: a
// witness of EF or E[a U b], a counter-example of AG (both as short as the nearest marking that
// shows them), one step for EX and AX, and a lasso or a path to a deadlock that stays where
// the argument of EG holds, or where that of AF fails.
TEST(ctl, AgreesWithAFixpointEvaluatorOverMarkings) {
  std::mt19937 gen{5};
  std::map<std::string, int> shown;
  int trueCount = 0, total = 0;
  for (int round = 0; round < 200; round++) {
    const untimedNet n = untimed::randomUntimed(gen);
    const markingGraph g = untimed::explore(n);
    std::vector<marks> on;
    for (const dense& m : g.markings) on.push_back(enabledIn(n, m));
    const int places = static_cast<int>(n.initial.size());
    const int ntrans = static_cast<int>(n.trans.size());
    std::vector<cform> forms;
    for (int k = 0; k < 6; k++) forms.push_back(randomCTL(gen, places, ntrans, 3));
    std::string trace = n.text();
    for (const cform& f : forms) trace += text(f) + "\n";
    SCOPED_TRACE(trace);

    // The formulas as -q and -qf read them: a state formula under EF or AG alone is read as
    // reachability, the others as branching time; the same values.
    {
      std::istringstream in(n.text());
      scg::SCG sg = scg::NewSCG(in, false, {}, true);
      std::string file;
      for (const cform& f : forms) file += text(f) + "\n";
      scg::Result<std::vector<property>> ps = parseProperties(file, sg.Net());
      ASSERT_TRUE(ps.ok()) << ps.error().text;
      checker ch(sg.SYSTEM(), sg.tables(), std::move(ps.value()));
      ASSERT_FALSE(ch.Run());
      for (size_t k = 0; k < forms.size(); k++) {
        ASSERT_TRUE(ch.Answers()[k].decided) << text(forms[k]);
        EXPECT_EQ(ch.Answers()[k].value, satisfied(forms[k], g, on)[0]) << text(forms[k]);
      }
    }
    for (bool strong : {false, true}) {
      SCOPED_TRACE(strong ? "-S" : "-W");
      std::istringstream in(n.text());
      scg::SCG sg = scg::NewSCG(in, strong, {}, true);
      std::vector<property> ps;
      for (size_t k = 0; k < forms.size(); k++)
        ps.push_back(ctlProperty(forms[k], sg.Net(), "c" + std::to_string(k)));
      checker ch(sg.SYSTEM(), sg.tables(), ps);
      ASSERT_FALSE(ch.Run());
      ASSERT_FALSE(ch.RefusesBranching());
      ASSERT_TRUE(ch.Complete());
      EXPECT_EQ(ch.Counts().classes, std::ssize(g.markings));
      for (size_t k = 0; k < forms.size(); k++) {
        const cform& f = forms[k];
        SCOPED_TRACE(text(f));
        const answer& a = ch.Answers()[k];
        ASSERT_TRUE(a.decided);
        const bool want = satisfied(f, g, on)[0];
        EXPECT_EQ(a.value, want);
        trueCount += want;
        total++;

        const branchRun& r = ch.BranchRun(k);
        const cop top = f.kind;
        const bool expectRun =
            (want && (top == cop::EF || top == cop::EU || top == cop::EX || top == cop::EG)) ||
            (!want && (top == cop::AG || top == cop::AX || top == cop::AF || top == cop::AU));
        ASSERT_EQ(!r.classes.empty(), expectRun);
        if (!expectRun) continue;
        shown[copNames[static_cast<int>(top)]]++;
        EXPECT_EQ(r.counter, !want);
        scg::Result<datedRun> run = ch.RunAlong(r.classes, false);
        ASSERT_TRUE(run.ok()) << run.error().text;
        const std::vector<size_t> path = replayed(n, g, run.value().items);
        ASSERT_EQ(path.size(), r.classes.size()) << "not a run of the net";
        for (const scg::rational& d : run.value().dates) EXPECT_EQ(d, (scg::rational{0, 1}));
        const marks arg0 = satisfied(f.kids[0], g, on);
        const size_t last = path.back();
        switch (top) {
          case cop::EF:
          case cop::AG:
            EXPECT_EQ(arg0[last], top == cop::EF);
            EXPECT_EQ(static_cast<int>(path.size()) - 1, g.depth[last]);
            for (size_t m = 0; m < g.markings.size(); m++) {
              if (arg0[m] == (top == cop::EF)) {
                EXPECT_LE(g.depth[last], g.depth[m]);
              }
            }
            break;
          case cop::EU: {
            const marks arg1 = satisfied(f.kids[1], g, on);
            EXPECT_TRUE(arg1[last]);
            for (size_t i = 0; i + 1 < path.size(); i++) EXPECT_TRUE(arg0[path[i]]);
            break;
          }
          case cop::EX:
          case cop::AX:
            ASSERT_EQ(path.size(), 2u);
            EXPECT_EQ(arg0[last], top == cop::EX);
            break;
          default: {
            // EG a holds, AF b fails, and A[a U b] fails: b fails all along, and where a fails
            // the run ends.
            const marks along = top == cop::AU ? satisfied(f.kids[1], g, on) : arg0;
            for (size_t m : path) EXPECT_EQ(along[m], top == cop::EG);
            if (top == cop::AU) {
              for (size_t i = 0; i + 1 < path.size(); i++) EXPECT_TRUE(arg0[path[i]]);
            }
            if (r.end == runEnd::reached) {
              ASSERT_EQ(top, cop::AU);
              EXPECT_FALSE(arg0[last]);
            } else if (r.end == runEnd::loop) {
              ASSERT_LT(r.loopFrom, std::ssize(path) - 1);
              EXPECT_EQ(last, path[static_cast<size_t>(r.loopFrom)]);
            } else {
              ASSERT_EQ(r.end, runEnd::deadlock);
              EXPECT_TRUE(g.edges[last].empty());
            }
            break;
          }
        }
      }
    }
  }
  // The draw reaches every kind of run and both values often.
  for (const char* op : {"EF", "EU", "EX", "AX", "AG", "EG", "AF", "AU"})
    EXPECT_GT(shown[op], 10) << op;
  EXPECT_GT(trueCount, total / 5);
  EXPECT_LT(trueCount, total * 4 / 5);
}

// ---------------------------------------------------------------------------------------------
// Hand-made nets: the conventions of maximal paths at a deadlock, the runs as the report prints
// them, and the rule on timed nets.

// A formula written with its atoms in the language: an operator over subformulas.
struct ctlText {
  temporalOp op = temporalOp::ATOM;
  std::string atom;
  std::vector<ctlText> kids;
};
ctlText at(std::string s) { return {temporalOp::ATOM, std::move(s), {}}; }
ctlText un(temporalOp o, ctlText x) { return {o, "", {std::move(x)}}; }
ctlText bin(temporalOp o, ctlText x, ctlText y) { return {o, "", {std::move(x), std::move(y)}}; }

int64_t build(const ctlText& f, temporal& t, const scg::net& n) {
  if (f.op == temporalOp::ATOM) return t.addAtom(stateFormula(f.atom, n));
  temporalNode x{f.op, -1, {}};
  for (const ctlText& k : f.kids) x.args.push_back(build(k, t, n));
  return t.add(std::move(x));
}

// The report of the checker on net, in the linear semantics, for the properties c1, c2, ...
// (branching time) and then the state properties of plain, in the language.
std::string report(const std::string& net, const std::vector<ctlText>& fs,
                   const std::string& plain = "", bool* refused = nullptr,
                   bool* complete = nullptr) {
  std::istringstream in(net);
  scg::SCG g = scg::NewSCG(in, false, {}, true);
  std::vector<property> ps;
  for (const ctlText& f : fs) {
    property p;
    p.id = "c" + std::to_string(ps.size() + 1);
    p.k = kind::CTL;
    build(f, p.t, g.Net());
    ps.push_back(std::move(p));
  }
  if (!plain.empty()) {
    scg::Result<std::vector<property>> more = parseProperties(plain, g.Net());
    EXPECT_TRUE(more.ok()) << more.error().text;
    for (property& p : more.value()) ps.push_back(std::move(p));
  }
  checker ch(g.SYSTEM(), g.tables(), std::move(ps));
  EXPECT_FALSE(ch.Run());
  if (refused != nullptr) *refused = ch.RefusesBranching();
  if (complete != nullptr) *complete = ch.Complete();
  scg::Result<std::string> out = ch.Report(false);
  EXPECT_TRUE(out.ok()) << out.error().text;
  return out.ok() ? out.value() : "";
}

constexpr const char* kTrue = " TRUE TECHNIQUES EXPLICIT STATE_CLASSES\n";
constexpr const char* kFalse = " FALSE TECHNIQUES EXPLICIT STATE_CLASSES\n";

// Where nothing fires, the one maximal path is the class itself: EX s is false and AX s true
// whatever s, EG s and AF s read s there, and so do the untils their right side.
TEST(ctl, AtADeadlockPathsEndThere) {
  using O = temporalOp;
  const std::string stuck = "pl a (1)\ntr t b -> a\n";  // t never fires
  struct Case {
    ctlText f;
    std::string want;
  };
  const Case cases[] = {
      {un(O::EX, at("true")), kFalse},
      {un(O::AX, at("false")), kTrue},
      {un(O::EG, at("a = 1")), std::string(kTrue) + "# witness for c1\n"
                                                    "# deadlock: the run stays in a forever\n"},
      {un(O::EG, at("a = 0")), kFalse},
      {un(O::AF, at("a = 1")), kTrue},
      {un(O::AF, at("a = 0")), std::string(kFalse) + "# counter-example for c1\n"
                                                     "# deadlock: the run stays in a forever\n"},
      {bin(O::EU, at("true"), at("a = 0")), kFalse},
      {bin(O::AU, at("true"), at("a = 1")), kTrue},
      {bin(O::AU, at("a = 1"), at("false")),
       std::string(kFalse) + "# counter-example for c1\n# deadlock: the run stays in a forever\n"},
      {un(O::AG, at("a = 1")), kTrue},
      {un(O::EF, at("a = 0")), kFalse},
      {un(O::EF, at("a = 1")), std::string(kTrue) + "# witness for c1\n# reached at 0: a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(report(stuck, {c.f}), "FORMULA c1" + c.want);
  }
}

// a, then b where nothing fires: the paths from a all end in b after one step.
TEST(ctl, OneStepBeforeADeadlock) {
  using O = temporalOp;
  const std::string net = "pl a (1)\ntr t a -> b\n";
  struct Case {
    ctlText f;
    std::string want;
  };
  const Case cases[] = {
      {un(O::EX, at("b = 1")), std::string(kTrue) + "# witness for c1\n0 t\n# reached at 0: b\n"},
      {un(O::AX, at("a = 1")),
       std::string(kFalse) + "# counter-example for c1\n0 t\n# reached at 0: b\n"},
      {un(O::AX, un(O::AX, at("false"))), kTrue},
      {un(O::EX, un(O::EX, at("true"))), kFalse},
      {un(O::EG, at("a = 1")), kFalse},
      {un(O::EG, at("a = 1 or b = 1")),
       std::string(kTrue) + "# witness for c1\n0 t\n# deadlock: the run stays in b forever\n"},
      {un(O::AF, at("deadlock")), kTrue},
      {bin(O::AU, at("a = 1"), at("b = 1")), kTrue},
      {bin(O::AU, at("a = 1"), at("false")),
       std::string(kFalse) + "# counter-example for c1\n0 t\n# reached at 0: b\n"},
      {bin(O::EU, at("b = 1"), at("deadlock")), kFalse},
      {un(O::AG, un(O::EF, at("b = 1"))), kTrue},
      {un(O::AG, un(O::EX, at("true"))),
       std::string(kFalse) + "# counter-example for c1\n0 t\n# reached at 0: b\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(report(net, {c.f}), "FORMULA c1" + c.want);
  }
}

// A run that goes round forever is a lasso: its prefix, then one turn of its loop, which on an
// untimed net may take any time.
TEST(ctl, LoopsAreLassos) {
  using O = temporalOp;
  const std::string net = "pl s (1)\ntr go s -> a\ntr t a -> b\ntr u b -> a\ntr v b -> c\n";
  const std::string lasso =
      "0 go\n0 t\n0 u\n# loop from firing 2: one turn takes from 0 with no upper bound\n";
  EXPECT_EQ(report(net, {un(O::EG, at("c = 0")), un(O::AF, at("c = 1")),
                         bin(O::EU, at("a + b + s = 1"), at("c = 1"))}),
            std::string("FORMULA c1") + kTrue + "# witness for c1\n" + lasso + "FORMULA c2" +
                kFalse + "# counter-example for c2\n" + lasso + "FORMULA c3" + kTrue +
                "# witness for c3\n0 go\n0 t\n0 v\n# reached at 0: c\n");
}

// Only a net whose every interval is [0,w[ has one marking per class; on any other, branching
// time is not answered, and does not hold the exploration: the other properties are answered
// as soon as they are known.
TEST(ctl, TimedNetsAreNotAnswered) {
  struct Case {
    std::string interval;
    bool answered;
    std::string date;  // of the witness of EF, the earliest t can fire
  };
  for (const Case& c :
       {Case{"", true, "0"}, Case{"[0,w[", true, "0"}, Case{"]0,w[", false, "1"},
        Case{"[0,0]", false, "0"}, Case{"[1,w[", false, "1"}, Case{"[0,5]", false, "0"}}) {
    SCOPED_TRACE(c.interval);
    const std::string net = "pl p (1)\ntr t " + c.interval + " p -> q\ntr u q -> r\ntr v r -> p\n";
    bool refused = false, complete = false;
    const std::string out =
        report(net, {un(temporalOp::AG, at("p + q + r = 1"))}, "EF q = 1", &refused, &complete);
    EXPECT_EQ(refused, !c.answered);
    EXPECT_EQ(complete, c.answered);
    EXPECT_EQ(out,
              (c.answered ? "FORMULA c1" + std::string(kTrue) : "FORMULA c1 CANNOT_COMPUTE\n") +
                  "FORMULA q1" + kTrue + "# witness for q1\n" + c.date + " t\n# reached at " +
                  c.date + ": q\n");
  }
}

}  // namespace
}  // namespace props
