#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "classes/scg.hpp"
#include "classes/system.hpp"

namespace scg {

/// One edge of a transition system: the properties of the fired item and the target class.
struct ktransition {
  std::vector<kprop> Props;
  int64_t Target;
  bool operator==(const ktransition&) const = default;
};

/// One class: its number, its marking as (place, tokens) properties and its edges in the order
/// of its successor list.
struct kstate {
  int64_t No;
  std::vector<kprop> Prop;
  std::vector<ktransition> Trans;
  bool operator==(const kstate&) const = default;
};

/// A whole transition system: Nodes classes, Edges edges, States indexed by class number.
struct kts {
  int64_t Nodes;
  int64_t Edges;
  std::vector<kstate> States;
};

/// Calls f on the kstate of every class of g, in class order, re-running the system on each
/// class rebuilt from its keys. g must have been generated.
void forEachKState(const SCG& g, bool uselt, const std::function<void(const kstate&)>& f);
/// The transition system of a generated graph.
kts convert2kts(const SCG& g, bool uselt);
/// s without one leading "{" and one trailing "}", each removed only when present.
std::string_view unquotANAME(std::string_view s);
/// The label of an edge of properties props into label: "i" without properties; else their
/// names joined by "|" (.aut), or each as E.`name` joined by blanks (kaut).
void appendEdgeLabel(std::string& label, const std::vector<kprop>& props, bool kaut);
/// The state label of a class of the marked places marked, S.`place`*k ... (empty when none).
void appendMarkingLabel(std::string& label, const std::vector<kprop>& marked);
/// The places marked in m, as (place name, tokens) properties.
std::vector<kprop> markedPlaces(const net& n, const marking& m);
/// The graph in the .aut format: "des(0,edges,nodes)" then one "(from,\"label\",to)" per edge.
void FprintAut(std::ostream& w, const SCG& g, bool uselt);
/// The .aut format with markings as state properties: per class a loop labelled
/// S.`place`*k ... (none for an empty marking), then its edges labelled E.`name` ...
void FprintKaut(std::ostream& w, const SCG& g, bool uselt);

}  // namespace scg
