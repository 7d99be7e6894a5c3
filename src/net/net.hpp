#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/errors.hpp"
#include "net/interval.hpp"
#include "net/marking.hpp"
#include "relation/relation.hpp"
#include "set/set.hpp"

namespace scg {

struct workTask;

/// A time Petri net. The per-transition lists (label, staticInterval, cond, inhibcond, inpt,
/// delta) always hold one entry per name of trans; markings are indexed by place.
struct net {
  std::string name;
  std::vector<std::string> places;
  std::vector<std::string> trans;
  std::vector<std::string> label;
  std::vector<TimeInterval> staticInterval;
  std::vector<marking> cond;       ///< tokens needed per place to enable the transition
  std::vector<marking> inhibcond;  ///< inhibitor thresholds: enabled below them only
  std::vector<marking> inpt;       ///< input arcs as negative multiplicities
  std::vector<marking> delta;      ///< change of marking when the transition fires
  marking initialMarking;
  relation::Relation rel;  ///< groups that fire together; absent when none was declared
  bool hasprio = false;
  std::vector<set::Set> prio;  ///< prio[t]: the transitions over which t has priority

  int64_t ntrans() const { return static_cast<int64_t>(trans.size()); }
  int64_t nplaces() const { return static_cast<int64_t>(places.size()); }

  bool HasPriority() const { return hasprio; }
  /// Whether some static interval has an open end other than w: only then do the default
  /// firing rules and exact classes (-exact) differ.
  bool hasStrictEnds() const;
  /// Appends a place and returns its index.
  int64_t addPlace(std::string placeName);
  /// Appends a transition with every per-transition entry (an empty prio set) and returns its
  /// index: the one way nets grow, so that the per-transition lists stay aligned.
  int64_t addTransition(std::string transName, std::string transLabel, TimeInterval interval,
                        marking tcond = {}, marking tinhibcond = {}, marking tinpt = {},
                        marking tdelta = {});
  /// Appends transition t of src under the name transName, its four markings with every place
  /// index raised by placeShift.
  int64_t copyTransition(const net& src, int64_t t, std::string transName, int64_t placeShift = 0);
  /// An independent deep copy; its rel is present (empty when the receiver's is absent).
  net Clone() const;
  /// The net text form: header comment lines, pl lines, tr lines, pxl and pr lines.
  std::string String() const;
  /// The arc part of one transition line, " p0 p1*2 q?-1 r?2 -> s\n", from its four markings.
  std::string PrintTransition(const marking& cond, const marking& inhibcond, const marking& inpt,
                              const marking& delta) const;
  /// The net with its intervals and priorities carried by companion transitions, test places
  /// and priority arcs: "#", "# net NAME", then the body of iptpn.
  std::string getIPTPN() const;
  /// Makes prio transitive; fails on cyclic priorities. Succeeds at once when !hasprio.
  [[nodiscard]] Status prioclosure();

  /// The transitions enabled in m, in increasing order, by a test of every transition (see
  /// netIndex for the form that costs what m can enable).
  set::Set enabled(const marking& m) const;
  /// enabled into out, reusing its storage.
  void enabled(const marking& m, set::Set& out) const;
  /// enabled(m) into out, knowing that before was the enabled list of a marking that differs
  /// from m only in places read by the transitions of touched (sorted): only those are tested.
  void enabled(const marking& m, const set::Set& before, const set::Set& touched,
               set::Set& out) const;
  /// m holds at least cond[t] and fewer than inhibcond[t] tokens in every place listed there.
  bool condition(const marking& m, int64_t t) const;
  /// The members of enabled other than t still enabled once the inputs of t leave m.
  set::Set persistent(const marking& m, const set::Set& enabled, int64_t t) const;
  /// persistent into out, reusing its storage.
  void persistent(const marking& m, const set::Set& enabled, int64_t t, set::Set& out) const;

  /// One line per enabled transition "   a <= t <= b", then the non-implied differences.
  std::string printDBM(const workTask& w) const;
  /// Place names, "*k" when k is not 1, each followed by a blank.
  std::string printMarkingKey(const marking& m) const;
  /// "class N", the marking line, "  domain:" and the domain lines.
  std::string printWorkTask(const workTask& w) const;
};

}  // namespace scg
