// libFuzzer entry point: any net that parses is explored for a bounded number of classes in
// both semantics, as one net (by its firing sets when it declares groups), as its product with
// itself and its twin product (-I -P, -twin -P), and, without groups or priorities, as its
// twin machine and its intersection with itself; every class is filed, rebuilt from its keys
// and printed. When an exploration finishes within the bound, its listing and exports are
// written and, for the twin machine, the diagnoser runs. The IPTPN texts of the net and of its
// twin product are built. Interval bounds reach the 64-bit limits, so the domain arithmetic
// runs at its extremes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixed_files.hpp"
#include "scg/dbm.hpp"
#include "scg/diagnoser.hpp"
#include "scg/iptpn.hpp"
#include "scg/parser.hpp"
#include "scg/pnet.hpp"
#include "scg/scg.hpp"
#include "scg/system.hpp"
#include "scg/tables.hpp"
#include "scg/twonet.hpp"
#include "scg/types.hpp"

namespace {

constexpr int64_t maxClasses = 300;

bool small(const scg::net& n) { return n.ntrans() <= 8 && n.nplaces() <= 8; }

// Explores sys into g's tables; true when the whole graph fits maxClasses.
bool explore(scg::SCG& g) {
  scg::SYSTEM& sys = g.SYSTEM();
  scg::tables& tab = g.tables();
  scg::workTask w;
  w.marking = sys.Net().initialMarking;
  w.enabled = sys.Net().enabled(w.marking);
  w.dbm = sys.InitDBM(w.enabled);
  std::vector<int64_t> stack{tab.addState(w).first};
  std::vector<int64_t> succ;
  while (!stack.empty()) {
    if (tab.states.size() >= maxClasses) return false;
    int64_t id = stack.back();
    stack.pop_back();
    scg::workTask c = g.rebuildClass(id);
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

void exploreAndPrint(scg::SCG g) {
  if (!explore(g)) return;
  std::ostringstream out;
  g.FprintV(out, true);
  scg::FprintAut(out, g, false);
  scg::FprintKaut(out, g, true);
}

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
  if (p.parse() || !small(*p.net)) return 0;
  // Priorities are closed first, as every constructor does.
  if (!p.net->hasprio || !p.net->prioclosure()) {
    std::string iptpn = p.net->getIPTPN();
    (void)iptpn;
  }
  std::shared_ptr<const scg::net> n = p.net;
  // The label of the first transition plays the fault.
  const std::string fault = n->ntrans() > 0 ? n->label[0] : "_";
  // The products ignore the groups and priorities of the net.
  std::shared_ptr<const scg::net> product = scg::makePNet(*n, *n);
  std::shared_ptr<const scg::net> twinProduct = scg::twinp(*n, fault);
  std::string iptpn = twinProduct->getIPTPN();
  (void)iptpn;
  const bool plain = !n->rel.present() && !n->hasprio;
  auto tables = [] { return std::make_shared<scg::tables>(); };
  for (bool isstrong : {false, true}) {
    if (n->rel.present()) {
      exploreAndPrint(scg::SCG(std::make_shared<scg::psystem>(n, isstrong), tables()));
    } else {
      exploreAndPrint(scg::SCG(std::make_shared<scg::system>(n, isstrong), tables()));
    }
    exploreAndPrint(scg::SCG(std::make_shared<scg::psystem>(product, isstrong), tables()));
    exploreAndPrint(scg::SCG(std::make_shared<scg::psystem>(twinProduct, isstrong), tables()));
    if (plain) {
      exploreAndPrint(
          scg::SCG(std::make_shared<scg::twosystem>(scg::makeTwoNet(*n, *n), isstrong), tables()));
    }
  }
  if (!plain) return 0;
  scg::SCG twin(std::make_shared<scg::twosystem>(scg::twin(*n, fault), false),
                std::make_shared<scg::tables>());
  if (!explore(twin)) return 0;
  std::istringstream again(text);
  std::unique_ptr<scg::Diagnoser> d = scg::NewDiagnoser(again, fault);
  if (d->Explore()) return 0;
  std::ostringstream out;
  d->FprintV(out, true);
  d->FprintStatistics(out);
  return 0;
}
