#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "net/marking.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// A run that proves a net unbounded: the classes of the exploration's path from class 0 to a
/// class whose marking strictly covers that of the class at index from, with the same firing
/// domain; the firings from there on repeat forever, adding growth at each turn.
struct pumpingRun {
  std::vector<int64_t> classes;
  size_t from = 0;
  marking growth;
};

/// Watches the current path of a depth-first exploration (the classes from class 0 through
/// which the search reached the class it expands) for a class that pumps tokens. It keeps, per
/// class of the path, its number, its domain number and a summary of its marking made when a
/// candidate first needs it, so that most candidates are refused without reading a marking.
class pumpWatch {
 public:
  explicit pumpWatch(const net& n);
  /// Whether some class can strictly cover another: false when no transition adds tokens in
  /// all, since the token total then never grows. The path need not be kept otherwise.
  bool watching() const { return watching_; }
  /// Cuts the path to its first depth classes.
  void truncate(size_t depth);
  /// Appends class id, of domain number dbm.
  void push(int64_t id, int64_t dbm);
  size_t depth() const { return path_.size(); }
  int64_t at(size_t k) const { return path_[k].id; }
  /// Whether a class of marking m can strictly cover a class of the path in the way
  /// candidates asks for: some place holds more than any transition needs there.
  bool mayGrow(const marking& m) const {
    for (const atom& a : m) {
      if (a.mult > fewestNeeded_) return true;
    }
    return false;
  }

  /// The positions on the path of the classes that a class of marking m and domain number dbm,
  /// reached from the last class of the path, may pump from, nearest first: same domain, a
  /// marking that m strictly covers, and every place that grows already holding what any
  /// transition needs there and tested by no inhibitor arc. markingOf(id) gives the marking of
  /// a class of the path. Looks at the last few classes of that domain and at the classes at
  /// depths 2^k − 1: a loop that repeats forever along the path is met that way once the path
  /// is long enough, at a cost of a few comparisons per class.
  template <class MarkingOf>
  void candidates(const marking& m, int64_t dbm, MarkingOf markingOf, std::vector<size_t>& out) {
    out.clear();
    const summary s = summarise(m);
    // A place that grows holds more than any transition needs in the end.
    if (s.more == 0) return;
    if (dbm >= std::ssize(last_) || last_[static_cast<size_t>(dbm)] < 0) return;
    auto consider = [&](size_t k) {
      entry& e = path_[k];
      if (e.dbm != dbm) return;
      if (!e.summarised) {
        e.sum = summarise(markingOf(e.id));
        e.summarised = true;
      }
      // A strict cover marks every place the covered marking marks, with more tokens in all.
      if ((e.sum.places & ~s.places) != 0 || (e.sum.enough & s.more) == 0) return;
      if (s.tokens != saturated && e.sum.tokens >= s.tokens) return;
      if (std::find(out.begin(), out.end(), k) != out.end()) return;
      if (grows(markingOf(e.id), m)) out.push_back(k);
    };
    int64_t k = last_[static_cast<size_t>(dbm)];
    for (int n = 0; k >= 0 && n < recent; n++, k = path_[static_cast<size_t>(k)].previous) {
      consider(static_cast<size_t>(k));
    }
    for (size_t d = 1; d <= path_.size(); d *= 2) consider(d - 1);
  }

  /// Whether firing items, the transitions fired by each step from a class of marking from,
  /// can be fired again and again from a marking with growth more: at every step every place
  /// that grows holds, in the marking and once the inputs have left it, at least what the
  /// transitions enabled there need, so that the extra tokens change no enabling and keep no
  /// transition enabled that the step disables.
  bool repeats(const marking& from, const std::vector<set::Set>& items,
               const marking& growth) const;

  /// to − from when to strictly covers from, else empty.
  static marking growthOf(const marking& from, const marking& to);

 private:
  static constexpr int64_t saturated = INT64_MAX;
  // How many of the last classes of a domain on the path a new class is compared with.
  static constexpr int recent = 8;

  // Masks with bit p % 64 for place p: the places marked, those holding at least what any
  // transition needs there and those holding more (both untested by inhibitor arcs); and the
  // token total, saturated.
  struct summary {
    int64_t tokens;
    uint64_t places;
    uint64_t enough;
    uint64_t more;
  };
  struct entry {
    int64_t id;
    int64_t dbm;
    int64_t previous;  // the position of the last class of the same domain before it, or -1
    bool summarised;
    summary sum;
  };
  summary summarise(const marking& m) const;
  // Whether to strictly covers from with every growing place free of influence.
  bool grows(const marking& from, const marking& to) const;

  const net& n_;
  bool watching_ = false;
  std::vector<int64_t> need_;         // per place: the most tokens a transition needs there
  std::vector<char> inhibited_;       // per place: tested by an inhibitor arc
  int64_t fewestNeeded_ = saturated;  // the least need_ of a place without inhibitor arc
  uint64_t needNothing_ = 0;          // the places no transition needs or inhibits, as a mask
  std::vector<entry> path_;
  std::vector<int64_t> last_;  // per domain number: its last position on the path, or -1
};

}  // namespace scg
