// libFuzzer entry point over the whole pipeline. Any byte string is parsed, the composition
// commands included (load confined to a fixed set of small files, dup to small counts); a net
// that parses must keep its lists aligned and its indices inside them, print and copy. Its
// priorities are closed as the constructors close them and its IPTPN text is built. A small net
// then goes through every construction: as one net (by its firing sets when it declares
// groups), its product and twin product with itself, and, without groups or priorities, its
// twin machine for a label it carries and its intersection with itself. Each is explored for a
// bounded number of classes in both semantics: every class is filed, rebuilt from its keys and
// printed, and the enabled transitions that the index finds through the marked places must be
// those of a test of every transition. A graph that fits the bound is listed and exported; when
// the twin machine fits, the diagnoser runs and prints its verdict.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "classes/dbm.hpp"
#include "classes/scg.hpp"
#include "classes/system.hpp"
#include "classes/tables.hpp"
#include "classes/types.hpp"
#include "diagnosis/diagnoser.hpp"
#include "fixed_files.hpp"
#include "lang/parser.hpp"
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

// Explores g and, when its graph fits, writes every output of it; true when it fitted.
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
  return true;
}

std::shared_ptr<scg::tables> newTables() { return std::make_shared<scg::tables>(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::makeLoadableFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!fuzz::acceptable(text)) return 0;
  std::istringstream in(text);
  scg::parser p(in);
  if (scg::Status err = p.parse()) {
    check(!err->text.empty(), "an error without a message");
    return 0;
  }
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
  std::unique_ptr<scg::Diagnoser> d = scg::NewDiagnoser(again, fault);
  std::ostringstream out;
  d->FprintNet(out);
  if (d->Explore(nullptr)) return 0;
  d->FprintV(out, true);
  d->FprintV(out, false);
  d->FprintStatistics(out);
  return 0;
}
