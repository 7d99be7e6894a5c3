// libFuzzer entry point: any net that parses is explored for a bounded number of classes in
// both semantics, every class being filed, rebuilt from its keys and printed. Interval bounds
// reach the 64-bit limits, so the domain arithmetic runs at its extremes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scg/dbm.hpp"
#include "scg/parser.hpp"
#include "scg/system.hpp"
#include "scg/tables.hpp"

namespace {

constexpr int64_t maxClasses = 300;
// Token counts stay far from the 64-bit limit within maxClasses firings, so that no firing
// ends the process.
constexpr int64_t maxTokens = int64_t{1} << 40;

bool small(const scg::net& n) {
  auto bounded = [](const scg::marking& m) {
    for (const scg::atom& a : m) {
      if (a.mult > maxTokens || a.mult < -maxTokens) return false;
    }
    return true;
  };
  if (n.ntrans() > 8 || n.nplaces() > 8 || n.rel.present() || !bounded(n.initialMarking)) {
    return false;
  }
  for (const scg::marking& d : n.delta) {
    if (!bounded(d)) return false;
  }
  return true;
}

void explore(const std::shared_ptr<const scg::net>& n, bool isstrong) {
  scg::system sys(n, isstrong);
  scg::tables tab;
  scg::workTask w;
  w.marking = n->initialMarking;
  w.enabled = n->enabled(w.marking);
  w.dbm = sys.InitDBM(w.enabled);
  std::vector<int64_t> stack{tab.addState(w).first};
  while (!stack.empty() && tab.states.size() < maxClasses) {
    const scg::state s = tab.states.at(stack.back());
    scg::workTask c;
    c.id = stack.back();
    stack.pop_back();
    c.marking = scg::unpackMarkingKey(tab.markings.key(s.marking));
    c.enabled = n->enabled(c.marking);
    c.dbm = scg::unpackDBMKey(tab.dbms.key(s.dbm), static_cast<int64_t>(c.enabled.size()));
    std::string text = n->printWorkTask(c);
    (void)text;
    for (sys.Range(c); sys.HasNext(); sys.Next()) {
      sys.FireInto(w);
      auto [id, known] = tab.addState(w);
      if (!known) stack.push_back(id);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  scg::parser p(in);
  if (p.parse() || !small(*p.net)) return 0;
  std::shared_ptr<const scg::net> n = p.net;
  explore(n, false);
  explore(n, true);
  return 0;
}
