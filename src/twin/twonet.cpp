/*
 * Builds nets made of two copies side by side and explores them with paired firings. makeTwoNet
 * appends copy 2 after copy 1, records the labels both copies carry and stores a partition pairing
 * their carriers. twin builds a net beside its own fault-free copy. prepare turns the shared
 * labels into per-transition roles and partner sets. RangeSwap reads these to list a class's
 * firings as single transitions (t2 zero) or copy 1/copy 2 pairs, and Fire, FireInto, Name and
 * Props act on the firing at pos_.
 */
#include "twin/twonet.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "classes/sparse.hpp"
#include "classes/strong.hpp"
#include "classes/weak.hpp"
#include "lang/parser.hpp"
#include "net/naming.hpp"
#include "net/text.hpp"
#include "twin/twinscg.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

// Strict order for sorting groups, taken from the sign of set::Compare.
bool lexicographic(const set::Set& x, const set::Set& y) { return set::Compare(x, y) < 0; }

}  // namespace

labelSets sharedlabels(const net& n, int64_t t1) {
  labelSets r;
  // k rises, so every copy 1 transition is met before any copy 2 one. A copy 2 label already in
  // copy1 is therefore shared, and each lset list comes out in increasing order.
  std::map<std::string, bool> copy1;
  for (int64_t k = 0; k < n.ntrans(); k++) {
    const std::string& l = n.label[at(k)];
    r.lset[l].push_back(k);
    if (k < t1) {
      copy1[l] = true;
    } else if (copy1.count(l)) {
      r.shl[l] = true;
    }
  }
  return r;
}

void twonet::prepare() {
  const scg::net& n = *net;
  // Every transition starts alone, and only shared labels other than the empty one and fault
  // change that. prepare must therefore rerun whenever fault changes.
  roles.assign(at(n.ntrans()), alone);
  partnerSets.clear();
  partnersOf.assign(at(n.ntrans()), -1);
  for (const auto& [l, shared] : shl) {
    if (l.empty() || l == fault) continue;
    const set::Set& carriers = lset.at(l);
    // lset lists are sorted, so lower_bound at t1 splits the carriers into copy 1 and copy 2. For
    // example, carriers {1,4,6} with t1=3 make 1 paired with partner set {4,6}.
    auto split = std::lower_bound(carriers.begin(), carriers.end(), t1);
    for (auto it = carriers.begin(); it != split; ++it) {
      roles[at(*it)] = paired;
      // The set appended just below will have index ssize(partnerSets).
      partnersOf[at(*it)] = std::ssize(partnerSets);
    }
    for (auto it = split; it != carriers.end(); ++it) roles[at(*it)] = partnerOnly;
    partnerSets.emplace_back(split, carriers.end());
  }
  index = std::make_shared<netIndex>(n);
}

std::shared_ptr<twonet> makeTwoNet(const net& n1, const net& n2) {
  auto n = std::make_shared<scg::net>();
  n->name = "twin_" + n1.name + "_" + n2.name;
  // n1's places come first, so n2's transitions and initial marking are shifted by n1.nplaces().
  for (std::string& p : copyNames(n1.places, ".1")) n->addPlace(std::move(p));
  for (std::string& p : copyNames(n2.places, ".2")) n->addPlace(std::move(p));
  std::vector<std::string> names1 = copyNames(n1.trans, ".1");
  for (int64_t t = 0; t < n1.ntrans(); t++) n->copyTransition(n1, t, std::move(names1[at(t)]));
  std::vector<std::string> names2 = copyNames(n2.trans, ".2");
  for (int64_t t = 0; t < n2.ntrans(); t++) {
    n->copyTransition(n2, t, std::move(names2[at(t)]), n1.nplaces());
  }
  n->initialMarking = n1.initialMarking;
  marking second = mshift(n2.initialMarking, n1.nplaces());
  n->initialMarking.insert(n->initialMarking.end(), second.begin(), second.end());

  auto tn = std::make_shared<twonet>();
  tn->p1 = n1.nplaces();
  tn->t1 = n1.ntrans();
  labelSets ls = sharedlabels(*n, tn->t1);
  tn->lset = std::move(ls.lset);
  tn->shl = std::move(ls.shl);
  // The partition: a pair for every copy 1 and copy 2 transition sharing a non-empty label, a
  // singleton for every other transition, in lexicographic order.
  std::vector<set::Set> groups;
  std::vector<bool> grouped(at(n->ntrans()), false);
  for (const auto& [l, shared] : tn->shl) {
    if (l.empty()) continue;
    const set::Set& carriers = tn->lset.at(l);
    auto split = std::lower_bound(carriers.begin(), carriers.end(), tn->t1);
    // Every copy 1 carrier is paired with every copy 2 carrier. A label with 2 carriers in copy 1
    // and 3 in copy 2 gives 6 pairs, so one transition can sit in several groups.
    for (auto i = carriers.begin(); i != split; ++i) {
      for (auto j = split; j != carriers.end(); ++j) {
        groups.push_back({*i, *j});
        grouped[at(*i)] = grouped[at(*j)] = true;
      }
    }
  }
  // Only transitions that belong to no pair become singletons.
  for (int64_t t = 0; t < n->ntrans(); t++) {
    if (!grouped[at(t)]) groups.push_back({t});
  }
  std::sort(groups.begin(), groups.end(), lexicographic);
  n->rel.sets = std::move(groups);
  tn->net = std::move(n);
  tn->prepare();
  return tn;
}

net withoutLabel(const net& n, const std::string& fault) {
  net n2;
  // All places and the initial marking are kept. The kept transitions keep their names and get
  // consecutive indices.
  n2.name = fault;
  n2.places = n.places;
  for (int64_t t = 0; t < n.ntrans(); t++) {
    if (n.label[at(t)] != fault) n2.copyTransition(n, t, n.trans[at(t)]);
  }
  n2.initialMarking = n.initialMarking;
  return n2;
}

std::shared_ptr<twonet> twin(const net& n, const std::string& fault) {
  const std::string f = faultLabel(n, fault);
  std::shared_ptr<twonet> tn = makeTwoNet(n, withoutLabel(n, f));
  // Copy 2 names its transitions as a copy of all of n's would be, so that whenever a name
  // needs another copy name than usual, both copies of a transition get the same one.
  std::vector<std::string> names2 = copyNames(n.trans, ".2");
  // k walks copy 2's indices from t1 in step with n's non-fault transitions, which withoutLabel
  // copied in the same order.
  int64_t k = tn->t1;
  for (int64_t t = 0; t < n.ntrans(); t++) {
    if (n.label[at(t)] != f) tn->net->trans[at(k++)] = std::move(names2[at(t)]);
  }
  tn->fault = f;
  // prepare runs again because fault changed after makeTwoNet's call. Labels equal to the default
  // fault were skipped there and must now be paired unless they equal f.
  tn->prepare();
  return tn;
}

std::string faultLabel(const net& n, const std::string& fault) {
  auto carried = [&](const std::string& l) {
    return std::find(n.label.begin(), n.label.end(), l) != n.label.end();
  };
  if (carried(fault)) return fault;
  // Braces are stripped only when both ends carry them: "{f}" tries "f", and "f" tries "{f}".
  const bool braced = fault.size() >= 2 && fault.front() == '{' && fault.back() == '}';
  std::string other = braced ? fault.substr(1, fault.size() - 2) : "{" + fault + "}";
  return carried(other) ? other : fault;
}

std::optional<std::string> faultWarning(const net& n, const std::string& fault) {
  const std::string f = faultLabel(n, fault);
  if (std::find(n.label.begin(), n.label.end(), f) != n.label.end()) return std::nullopt;
  // The labels in order of first use, the first few of them named.
  std::vector<std::string_view> labels;
  // The views point into n.label, which outlives them. seen drops repeated labels.
  std::unordered_set<std::string_view> seen;
  for (const std::string& l : n.label) {
    if (!l.empty() && seen.insert(l).second) labels.push_back(l);
  }
  std::string s = "warning: no transition carries the fault label " + quote(fault);
  if (labels.empty()) return s + "; the net has no labelled transition";
  s += "; the labels of the net are ";
  // At most five labels are named. For example, seven labels print the first five followed by "
  // and 2 more".
  const size_t shown = std::min<size_t>(labels.size(), 5);
  for (size_t k = 0; k < shown; k++) {
    if (k > 0) s += ", ";
    s += labels[k];
  }
  if (shown < labels.size()) {
    s += " and ";
    appendInt(s, static_cast<int64_t>(labels.size() - shown));
    s += " more";
  }
  return s;
}

twosystem::twosystem(std::shared_ptr<const scg::twonet> tn, bool isstrong, bool exact)
    : tn_(std::move(tn)), isstrong_(isstrong), exact_(exact) {}

bool twosystem::firable(int64_t t, size_t position) {
  // firableAt_ caches one test per enabled position. A copy 2 transition partnering several copy 1
  // transitions is therefore tested only once.
  int8_t& known = firableAt_[position];
  if (known < 0) {
    known = !isstrong_ ? wfirable(workTask_, t)
            : exact_   ? sfirable<true>(workTask_, *tn_->net, t)
                       : sfirable(workTask_, *tn_->net, t);
  }
  return known != 0;
}

void twosystem::RangeSwap(workTask& w) {
  // The swap hands the previous class back to the caller in w. The cursor, the list and the cache
  // below refer to enabled positions, so they are reset.
  std::swap(workTask_, w);
  // Classes rebuilt from their keys come sparse; this system fires from dense domains.
  if (workTask_.dbm.sparse()) workTask_.dbm = densify(workTask_.dbm);
  pos_ = 0;
  firables_.clear();
  const set::Set& enabled = workTask_.enabled;
  firableAt_.assign(enabled.size(), -1);
  for (size_t x = 0; x < enabled.size(); x++) {
    int64_t t = enabled[x];
    // Firings follow enabled order. A paired t gives one entry per enabled, firable partner, and
    // partnerOnly transitions never fire alone.
    switch (tn_->roles[at(t)]) {
      case twonet::alone:
        if (firable(t, x)) firables_.push_back({t, 0});
        break;
      case twonet::paired: {
        if (!firable(t, x)) break;
        for (int64_t t2 : tn_->partners(t)) {
          // enabled is sorted, so the found position is also t2's cache slot.
          auto it = std::lower_bound(enabled.begin(), enabled.end(), t2);
          if (it == enabled.end() || *it != t2) continue;
          if (firable(t2, static_cast<size_t>(it - enabled.begin()))) firables_.push_back({t, t2});
        }
        break;
      }
      case twonet::partnerOnly:
        break;
    }
  }
}

template <bool Exact>
bool twosystem::fireInto(workTask& out) {
  const net& n = *tn_->net;
  auto [t, t2] = firables_[pos_];
  // t2 == 0 can mark a single firing because a partner lies in copy 2, at index t1 or above, and
  // its paired carrier lies below t1, so t1 is at least 1.
  if (t2 == 0) {
    const set::Set& touched = tn_->index->touchedBy(n, firedSet(&t, 1), touched_);
    return isstrong_ ? sfire<Exact>(n, workTask_, t, out, &touched)
                     : wfire<Exact>(n, workTask_, t, out, &touched);
  }
  std::array<int64_t, 2> fired{t, t2};
  const set::Set& touched = tn_->index->touchedBy(n, fired, touched_);
  return isstrong_ ? stwofire2<Exact>(n, workTask_, t, t2, out, &touched)
                   : wtwofire2<Exact>(n, workTask_, t, t2, out, &touched);
}

bool twosystem::FireInto(workTask& out) {
  return exact_ ? fireInto<true>(out) : fireInto<false>(out);
}

template <bool Exact>
workTask twosystem::fire() const {
  auto [t, t2] = firables_[pos_];
  const net& n = *tn_->net;
  // Unlike fireInto, this path passes no touched set.
  if (t2 == 0) return isstrong_ ? sfire<Exact>(n, workTask_, t) : wfire<Exact>(n, workTask_, t);
  return isstrong_ ? stwofire2<Exact>(n, workTask_, t, t2) : wtwofire2<Exact>(n, workTask_, t, t2);
}

workTask twosystem::Fire() { return exact_ ? fire<true>() : fire<false>(); }

dbm twosystem::InitDBM(const set::Set& enabled) const {
  if (!isstrong_) return winitDBM(*tn_->net, enabled);
  return exact_ ? sinitDBM<true>(*tn_->net, enabled) : sinitDBM(*tn_->net, enabled);
}

// A pair reads "t|t2". With uselt, t's label follows, with "i" for an empty label, as in
// a.1|a.2:"a".
std::string twosystem::Name(bool uselt) const {
  const net& n = *tn_->net;
  auto [t, t2] = firables_[pos_];
  std::string s = n.trans[at(t)];
  if (t2 != 0) {
    s += '|';
    s += n.trans[at(t2)];
  }
  if (uselt) {
    const std::string& l = n.label[at(t)];
    s += ":\"";
    s += l.empty() ? "i" : l;
    s += '"';
  }
  return s;
}

std::vector<kprop> twosystem::Props(bool uselt) const {
  const net& n = *tn_->net;
  auto [t, t2] = firables_[pos_];
  // With uselt, a pair yields one proposition, its shared label read from t, and an unlabelled
  // firing yields none.
  if (uselt) {
    const std::string& l = n.label[at(t)];
    if (l.empty()) return {};
    return {kprop{l, 1}};
  }
  std::vector<kprop> props{kprop{n.trans[at(t)], 1}};
  if (t2 != 0) props.push_back(kprop{n.trans[at(t2)], 1});
  return props;
}

// prepare never pairs fault transitions, so only t needs comparing.
bool twosystem::IsFaulted() const { return tn_->net->label[at(firables_[pos_].t)] == tn_->fault; }

bool twosystem::IsRegenerative() const {
  auto [t, t2] = firables_[pos_];
  return t2 != 0 ? regenerative2(*tn_->net, workTask_, t, t2)
                 : regenerative1(*tn_->net, workTask_, t);
}

namespace {

// A firing whose marking cannot be computed counts as not regenerative.
bool regenerative(const net& n, const workTask& w, firedSet fired) {
  marking m;
  if (!fireMarking(n, w.marking, fired, m)) return false;
  set::Set prst;
  // Persistence is taken at the marking before the firing, and each persistent transition is then
  // tested at the new marking m.
  persistentOf(n, w.marking, w.enabled, fired, prst);
  // Only persistent transitions can keep a clock: test those alone, not the whole net.
  return std::none_of(prst.begin(), prst.end(), [&](int64_t k) { return n.condition(m, k); });
}

// The two-copy firing rule pairs single transitions: it has no rule for sets fired together.
const char* const partitionIntersection = "Cannot build the intersection of partition nets";

std::shared_ptr<net> parseOrDie(std::istream& r, const inputFormat& format) {
  parser p(r, format);
  // A non-empty status means failure, and fatal ends the process with its text.
  if (Status err = p.parse()) fatal("Error parsing file:" + err->text);
  return p.net;
}

}  // namespace

bool regenerative1(const net& n, const workTask& w, int64_t t) {
  return regenerative(n, w, firedSet(&t, 1));
}

bool regenerative2(const net& n, const workTask& w, int64_t t1, int64_t t2) {
  std::array<int64_t, 2> fired{t1, t2};
  return regenerative(n, w, fired);
}

SCG NewTwinSCG(std::istream& r, const std::string& fault, bool isstrong, const inputFormat& format,
               bool exact) {
  std::shared_ptr<net> n = parseOrDie(r, format);
  if (n->rel.present()) fatal("Cannot build the twin product of a partition nets");
  if (n->hasprio) {
    fatal("Cannot build the twin product of net with priorities (try with option -iptpn)");
  }
  return SCG(std::make_shared<twosystem>(twin(*n, fault), isstrong, exact),
             std::make_shared<scg::tables>());
}

SCG NewTwoSCG(std::istream& r1, std::istream& r2, bool isstrong, const inputFormat& format1,
              const inputFormat& format2, bool exact) {
  // The second stream is read only after the first net passes every check.
  std::shared_ptr<net> n1 = parseOrDie(r1, format1);
  if (n1->rel.present()) fatal(partitionIntersection);
  if (n1->hasprio) {
    fatal("Cannot build the intersection of nets with priorities (try with option -iptpn)");
  }
  std::shared_ptr<net> n2 = parseOrDie(r2, format2);
  if (n2->rel.present()) fatal(partitionIntersection);
  if (n2->hasprio) {
    fatal("Cannot build the intersection of nets with priorities (try with option -P)");
  }
  return SCG(std::make_shared<twosystem>(makeTwoNet(*n1, *n2), isstrong, exact),
             std::make_shared<scg::tables>());
}

}  // namespace scg
