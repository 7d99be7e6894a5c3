// libFuzzer entry point over the whole pipeline. Any byte string is parsed as marlo reads a net
// file: in the net language, or as PNML when it starts as XML, the composition commands
// included (load confined to a fixed set of small files, one of them PNML, dup to small
// counts); a net that parses must keep its lists aligned and its indices inside them, print and
// copy. Its
// priorities are closed as the constructors close them and its IPTPN text is built. A small net
// then goes through every construction: as one net (by its firing sets when it declares
// groups), its product and twin product with itself, and, without groups or priorities, its
// twin machine for a label it carries and its intersection with itself. Each is explored for a
// bounded number of classes in both semantics: every class is filed, rebuilt from its keys and
// printed, and the enabled transitions that the index finds through the marked places must be
// those of a test of every transition. A graph that fits the bound is listed and exported, and
// dated paths to some of its classes are printed (-path); when the twin machine fits, the
// diagnoser runs and prints its verdict, its scenario (-scenario) and its detection delay
// (-delay).
//
// An input may carry a property text after its net, past a line "%%": in the property language,
// or a contest property file when it starts as XML, read against the parsed net. Without one, the
// global properties and a reachability formula over the net's first place are asked. The
// properties are checked in both semantics over the exact classes (as -q and -qf explore) when
// that graph fits the bound, which must be the graph that the checker walks; the answers and
// their evidence are printed, and the dated run to every class an answer names is rebuilt.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classes/dbm.hpp"
#include "classes/psystem.hpp"
#include "classes/scg.hpp"
#include "classes/system.hpp"
#include "classes/tables.hpp"
#include "classes/types.hpp"
#include "diagnosis/diagnoser.hpp"
#include "fixed_files.hpp"
#include "lang/parser.hpp"
#include "pnml/pnml.hpp"
#include "props/checker.hpp"
#include "props/contest.hpp"
#include "props/language.hpp"
#include "runs/paths.hpp"
#include "twin/iptpn.hpp"
#include "twin/pnet.hpp"
#include "twin/twonet.hpp"

namespace {

constexpr int64_t maxClasses = 300;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    abort();
  }
}

void checkNet(const scg::net& n) {
  const size_t nt = n.trans.size();
  for (size_t size : {n.label.size(), n.staticInterval.size(), n.cond.size(), n.inhibcond.size(),
                      n.inpt.size(), n.delta.size()}) {
    check(size == nt, "per-transition list of another length");
  }
  check(n.prio.size() <= nt, "more priority sets than transitions");
  auto inside = [&](const scg::marking& m) {
    for (const scg::atom& a : m) check(a.value >= 0 && a.value < n.nplaces(), "place index");
  };
  inside(n.initialMarking);
  for (size_t t = 0; t < nt; t++) {
    inside(n.cond[t]);
    inside(n.inhibcond[t]);
    inside(n.inpt[t]);
    inside(n.delta[t]);
  }
  for (const set::Set& s : n.prio) {
    for (int64_t u : s) check(u >= 0 && u < n.ntrans(), "priority index");
  }
  if (n.rel.sets) {
    for (const set::Set& s : *n.rel.sets) {
      for (int64_t u : s) check(u >= 0 && u < n.ntrans(), "partition index");
    }
  }
}

bool small(const scg::net& n) { return n.ntrans() <= 8 && n.nplaces() <= 8; }

// Explores sys into g's tables; true when the whole graph fits maxClasses and no token count
// overflows.
bool explore(scg::SCG& g) {
  scg::SYSTEM& sys = g.SYSTEM();
  scg::tables& tab = g.tables();
  scg::workTask w;
  w.marking = sys.Net().initialMarking;
  sys.Enabled(w.marking, w.enabled);
  w.dbm = sys.InitDBM(w.enabled);
  std::vector<int64_t> stack{tab.addState(w).first};
  std::vector<int64_t> succ;
  while (!stack.empty()) {
    if (tab.states.size() >= maxClasses) return false;
    int64_t id = stack.back();
    stack.pop_back();
    scg::workTask c = g.rebuildClass(id);
    check(c.enabled == sys.Net().enabled(c.marking), "enabled transitions found by the index");
    std::string text = sys.Net().printWorkTask(c);
    (void)text;
    succ.clear();
    for (sys.Range(c); sys.HasNext(); sys.Next()) {
      if (!sys.FireInto(w)) return false;
      auto [next, known] = tab.addState(w);
      succ.push_back(next);
      if (!known) stack.push_back(next);
    }
    tab.graph.insert(id, succ);
  }
  return true;
}

// Explores g and, when its graph fits, writes every output of it and the dated paths to its
// last class, a middle one and one past the end (which must fail); true when it fitted.
bool exploreAndPrint(scg::SCG g) {
  std::ostringstream out;
  g.FprintNet(out);
  g.FprintIPTPN(out);
  if (!explore(g)) return false;
  g.FprintStatistics(out);
  g.FprintV(out, true);
  g.FprintV(out, false);
  scg::FprintAut(out, g, false);
  scg::FprintKaut(out, g, true);
  const auto classes = static_cast<int64_t>(g.tables().states.size());
  for (int64_t target : {classes - 1, classes / 2}) {
    scg::Result<std::string> path = scg::printPath(g, target, target % 2 == 0);
    check(path.ok() || !path.error().text.empty(), "a path error without a message");
  }
  check(!scg::printPath(g, classes, false).ok(), "a path to a class past the last");
  return true;
}

// How the inputs are read: PNML as well as the net language, numbers that saturate noted.
const pnml::reader pnmlReader;

scg::inputFormat formatOf(scg::saturations& saturated) {
  return scg::inputFormat{&pnmlReader, "fuzz", "", &saturated};
}

std::shared_ptr<scg::tables> newTables() { return std::make_shared<scg::tables>(); }

// The property text that follows the net, past a line "%%"; the net keeps the rest.
constexpr std::string_view propsMark = "\n%%\n";

// The properties asked when the input states none: the global ones, and a reachability and a
// linear-time formula over the first place, if any.
std::string defaultProperties(const scg::net& n) {
  std::string text = "ReachabilityDeadlock\nOneSafe\nQuasiLiveness\nStableMarking\nLiveness\n";
  if (n.nplaces() > 0)
    text += "EF {" + n.places[0] + "} >= 2\nmost: bound({" + n.places[0] + "})\nA G F {" +
            n.places[0] + "} >= 1 or F G deadlock\n";
  return text;
}

// Reads the properties against n and, when the exact graph of n fits the bound in a semantics,
// checks them over it and prints the answers and their runs.
void checkProperties(const std::shared_ptr<const scg::net>& n, const std::string& text) {
  scg::Result<std::vector<props::property>> ps =
      props::isXML(text) ? props::parseContest(text, *n) : props::parseProperties(text, *n);
  if (!ps.ok()) {
    check(!ps.error().text.empty(), "a property error without a message");
    return;
  }
  for (bool isstrong : {false, true}) {
    auto sys = [&]() -> std::shared_ptr<scg::SYSTEM> {
      if (n->rel.present()) return std::make_shared<scg::psystem>(n, isstrong, nullptr, true);
      return std::make_shared<scg::system>(n, isstrong, false, true);
    };
    // The checker has no bound of its own: it runs on graphs that fit the bound.
    scg::SCG bounded(sys(), newTables());
    if (!explore(bounded)) continue;
    std::shared_ptr<scg::SYSTEM> s = sys();
    scg::tables tab;
    props::checker ch(*s, tab, ps.value());
    if (scg::Status err = ch.Run()) {
      check(!err->text.empty(), "a checker error without a message");
      continue;
    }
    // Its breadth-first walk files the classes of the same graph.
    const int64_t classes = bounded.tables().states.size();
    check(ch.Complete() ? tab.states.size() == classes : tab.states.size() <= classes,
          "the checker and the exploration filed other classes");
    check(ch.Answers().size() == ps.value().size(), "an answer per property");
    std::string out;
    for (bool uselt : {false, true}) {
      scg::Result<std::string> report = ch.Report(uselt);
      check(report.ok() || !report.error().text.empty(), "a report error without a message");
      if (report.ok()) out += report.value();
    }
    for (const props::answer& a : ch.Answers()) {
      if (a.evidence < 0) continue;
      check(a.evidence < tab.states.size(), "evidence past the classes");
      scg::Result<props::datedRun> run = ch.RunTo(a.evidence, false);
      if (run.ok()) {
        check(run.value().names.size() == run.value().items.size() &&
                  run.value().names.size() == run.value().dates.size(),
              "a run of lists of other lengths");
      }
    }
    (void)out;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::makeLoadableFiles();
  return 0;
}

// Every input is a net file, followed by the properties asked of it when a line "%%" parts them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!fuzz::acceptable(input)) return 0;
  const size_t mark = input.find(propsMark);
  const std::string text = input.substr(0, mark == std::string::npos ? input.size() : mark + 1);
  std::istringstream in(text);
  scg::saturations saturated;
  scg::parser p(in, formatOf(saturated));
  if (scg::Status err = p.parse()) {
    check(!err->text.empty(), "an error without a message");
    return 0;
  }
  check(saturated.Warning().has_value() == (saturated.count > 0), "a saturation left untold");
  checkNet(*p.net);
  std::string printed = p.net->String();
  scg::net copy = p.net->Clone();
  checkNet(copy);
  (void)printed;
  // Priorities are closed first, as every constructor does; a net whose closure fails stops.
  if (p.net->hasprio && p.net->prioclosure()) return 0;
  std::string iptpn = p.net->getIPTPN();
  (void)iptpn;
  if (!small(*p.net)) return 0;

  std::shared_ptr<const scg::net> n = p.net;
  // The fault is a label the net carries, when it has one.
  std::string fault = "_";
  for (const std::string& l : n->label) {
    if (!l.empty()) {
      fault = l;
      break;
    }
  }
  // The products ignore the groups and priorities of the net.
  std::shared_ptr<const scg::net> product = scg::makePNet(*n, *n);
  std::shared_ptr<const scg::net> twinProduct = scg::twinp(*n, fault);
  checkNet(*product);
  checkNet(*twinProduct);
  const bool plain = !n->rel.present() && !n->hasprio;
  // Properties are not asked of nets with priorities.
  if (!n->hasprio) {
    checkProperties(n, mark == std::string::npos ? defaultProperties(*n)
                                                 : input.substr(mark + propsMark.size()));
  }
  bool twinFits = false;
  for (bool isstrong : {false, true}) {
    if (n->rel.present()) {
      exploreAndPrint(scg::SCG(std::make_shared<scg::psystem>(n, isstrong), newTables()));
    } else {
      exploreAndPrint(scg::SCG(std::make_shared<scg::system>(n, isstrong), newTables()));
    }
    exploreAndPrint(scg::SCG(std::make_shared<scg::psystem>(product, isstrong), newTables()));
    exploreAndPrint(scg::SCG(std::make_shared<scg::psystem>(twinProduct, isstrong), newTables()));
    if (!plain) continue;
    exploreAndPrint(
        scg::SCG(std::make_shared<scg::twosystem>(scg::makeTwoNet(*n, *n), isstrong), newTables()));
    bool fits = exploreAndPrint(
        scg::SCG(std::make_shared<scg::twosystem>(scg::twin(*n, fault), isstrong), newTables()));
    if (!isstrong) twinFits = fits;
  }
  // The diagnoser has no bound of its own: it runs when the twin machine fits the bound.
  if (!twinFits) return 0;
  std::istringstream again(text);
  scg::saturations ignored;
  std::unique_ptr<scg::Diagnoser> d = scg::NewDiagnoser(again, fault, formatOf(ignored));
  std::ostringstream out;
  d->FprintNet(out);
  if (d->Explore(nullptr)) return 0;
  d->FprintV(out, true);
  d->FprintV(out, false);
  d->FprintStatistics(out);
  // Both fail only on numbers past 64 bits, with a message.
  for (bool uselt : {false, true}) {
    if (scg::Status err = d->FprintScenario(out, uselt)) check(!err->text.empty(), "scenario");
  }
  if (scg::Status err = d->FprintDelay(out)) check(!err->text.empty(), "delay");
  return 0;
}
