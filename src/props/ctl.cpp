#include "props/ctl.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

#include "net/interval.hpp"

namespace props {

bool keepsBranching(const scg::net& n) {
  return std::all_of(n.staticInterval.begin(), n.staticInterval.end(),
                     [](const scg::TimeInterval& i) { return i == scg::defaultInterval(); });
}

bool isBranching(const temporal& t) {
  if (t.nodes.empty()) return false;
  for (const temporalNode& x : t.nodes) {
    switch (x.kind) {
      case temporalOp::X:
      case temporalOp::F:
      case temporalOp::G:
      case temporalOp::U:
      case temporalOp::R:
        return false;
      default:
        break;
    }
  }
  return true;
}

namespace {

size_t wordsFor(int64_t size) { return (static_cast<size_t>(size) + 63) / 64; }

}  // namespace

classSet::classSet(int64_t size, bool full) : words_(wordsFor(size), full ? ~uint64_t{0} : 0) {
  if (full && size % 64 != 0) words_.back() = (uint64_t{1} << (size % 64)) - 1;
}

void classSet::insert(int64_t c) {
  const size_t w = static_cast<size_t>(c) / 64;
  if (w >= words_.size()) words_.resize(w + 1, 0);
  words_[w] |= uint64_t{1} << (static_cast<uint64_t>(c) % 64);
}

void classSet::erase(int64_t c) {
  const size_t w = static_cast<size_t>(c) / 64;
  if (w < words_.size()) words_[w] &= ~(uint64_t{1} << (static_cast<uint64_t>(c) % 64));
}

classSet classSet::complement(int64_t size) const {
  classSet out(size, true);
  for (size_t w = 0; w < out.words_.size() && w < words_.size(); w++) out.words_[w] &= ~words_[w];
  return out;
}

classSet classSet::intersection(const classSet& o) const {
  classSet out;
  out.words_.resize(std::min(words_.size(), o.words_.size()));
  for (size_t w = 0; w < out.words_.size(); w++) out.words_[w] = words_[w] & o.words_[w];
  return out;
}

classSet classSet::join(const classSet& o) const {
  classSet out = words_.size() >= o.words_.size() ? *this : o;
  const classSet& other = words_.size() >= o.words_.size() ? o : *this;
  for (size_t w = 0; w < other.words_.size(); w++) out.words_[w] |= other.words_[w];
  return out;
}

flatGraph::flatGraph(const scg::arclist& g, int64_t classes) : g_(g), size_(classes) {
  // Counted, then placed: each list in increasing order of its predecessors.
  predStart_.assign(static_cast<size_t>(classes) + 1, 0);
  for (int64_t c = 0; c < classes; c++) {
    auto [first, last] = g[c];
    for (auto d = first; d != last; ++d) predStart_[static_cast<size_t>(*d) + 1]++;
  }
  for (size_t c = 1; c < predStart_.size(); c++) predStart_[c] += predStart_[c - 1];
  pred_.assign(5 * static_cast<size_t>(predStart_.back()), 0);
  std::vector<int64_t> fill(predStart_.begin(), predStart_.end() - 1);
  for (int64_t c = 0; c < classes; c++) {
    auto [first, last] = g[c];
    for (auto d = first; d != last; ++d) {
      const size_t k = static_cast<size_t>(fill[static_cast<size_t>(*d)]++);
      scg::put40(pred_.data() + 5 * k, static_cast<uint64_t>(c));
    }
  }
}

namespace {

// Spreads backwards from the classes queued: each predecessor q of a class taken from the queue
// for which step(q) holds (step changes the set being built) is queued in turn.
template <typename Step>
void spreadBackwards(const flatGraph& g, std::vector<int64_t> queue, const Step& step) {
  while (!queue.empty()) {
    const int64_t x = queue.back();
    queue.pop_back();
    auto [first, last] = g.predecessors(x);
    for (auto p = first; p != last; ++p) {
      if (step(*p)) queue.push_back(*p);
    }
  }
}

// E[a U b]: b, and backwards from it every class of a.
classSet existsUntil(const flatGraph& g, const classSet& a, const classSet& b) {
  classSet z = b;
  std::vector<int64_t> queue;
  for (int64_t c = 0; c < g.size(); c++) {
    if (z.has(c)) queue.push_back(c);
  }
  spreadBackwards(g, std::move(queue), [&](int64_t q) {
    if (z.has(q) || !a.has(q)) return false;
    z.insert(q);
    return true;
  });
  return z;
}

// A[a U b]: b, and backwards from it every class of a whose successors, one at least, are
// all in the set: each class counts its edges still leading outside.
classSet allUntil(const flatGraph& g, const classSet& a, const classSet& b) {
  classSet z = b;
  std::vector<int64_t> outside(static_cast<size_t>(g.size())), queue;
  for (int64_t c = 0; c < g.size(); c++) {
    auto [first, last] = g.successors(c);
    outside[static_cast<size_t>(c)] = std::distance(first, last);
    if (z.has(c)) queue.push_back(c);
  }
  spreadBackwards(g, std::move(queue), [&](int64_t q) {
    if (z.has(q) || --outside[static_cast<size_t>(q)] != 0 || !a.has(q)) return false;
    z.insert(q);
    return true;
  });
  return z;
}

// EG s: s, less every class that has successors but none left in the set, until none is.
classSet existsGlobally(const flatGraph& g, const classSet& s) {
  classSet z = s;
  std::vector<int64_t> inside(static_cast<size_t>(g.size()), 0), queue;
  for (int64_t c = 0; c < g.size(); c++) {
    if (!z.has(c)) continue;
    auto [first, last] = g.successors(c);
    for (auto d = first; d != last; ++d) {
      if (z.has(*d)) inside[static_cast<size_t>(c)]++;
    }
  }
  for (int64_t c = 0; c < g.size(); c++) {
    if (z.has(c) && !g.dead(c) && inside[static_cast<size_t>(c)] == 0) {
      z.erase(c);
      queue.push_back(c);
    }
  }
  spreadBackwards(g, std::move(queue), [&](int64_t q) {
    if (!z.has(q) || --inside[static_cast<size_t>(q)] != 0) return false;
    z.erase(q);
    return true;
  });
  return z;
}

// EX s when some, AX s when all: the classes whose successors are in s.
classSet next(const flatGraph& g, const classSet& s, bool all) {
  classSet z(g.size());
  for (int64_t c = 0; c < g.size(); c++) {
    bool holds = all;
    auto [first, last] = g.successors(c);
    for (auto d = first; d != last; ++d) {
      if (s.has(*d) != all) {
        holds = !all;
        break;
      }
    }
    if (holds) z.insert(c);
  }
  return z;
}

}  // namespace

std::vector<classSet> satisfying(const temporal& t, const flatGraph& g,
                                 const std::vector<classSet>& atoms) {
  const int64_t n = g.size();
  const classSet all(n, true);
  std::vector<classSet> sat;
  sat.reserve(t.nodes.size());
  for (const temporalNode& x : t.nodes) {
    auto arg = [&](size_t i) -> const classSet& { return sat[static_cast<size_t>(x.args[i])]; };
    switch (x.kind) {
      case temporalOp::ATOM:
        sat.push_back(atoms[static_cast<size_t>(x.atom)].intersection(all));
        break;
      case temporalOp::NOT:
        sat.push_back(arg(0).complement(n));
        break;
      case temporalOp::AND:
        sat.push_back(arg(0).intersection(arg(1)));
        break;
      case temporalOp::OR:
        sat.push_back(arg(0).join(arg(1)));
        break;
      case temporalOp::EX:
        sat.push_back(next(g, arg(0), false));
        break;
      case temporalOp::AX:
        sat.push_back(next(g, arg(0), true));
        break;
      case temporalOp::EF:
        sat.push_back(existsUntil(g, all, arg(0)));
        break;
      case temporalOp::AF:
        sat.push_back(allUntil(g, all, arg(0)));
        break;
      case temporalOp::EG:
        sat.push_back(existsGlobally(g, arg(0)));
        break;
      case temporalOp::AG:
        sat.push_back(existsUntil(g, all, arg(0).complement(n)).complement(n));
        break;
      case temporalOp::EU:
        sat.push_back(existsUntil(g, arg(0), arg(1)));
        break;
      case temporalOp::AU:
        sat.push_back(allUntil(g, arg(0), arg(1)));
        break;
      default:
        assert(false && "a linear-time operator in a branching-time formula");
        sat.emplace_back(n);
        break;
    }
  }
  return sat;
}

namespace {

// A shortest path from class 0 to a class of target, through classes of through only (the
// last excepted); empty when there is none.
std::vector<int64_t> shortestTo(const flatGraph& g, const classSet& through,
                                const classSet& target) {
  std::vector<int64_t> parent(static_cast<size_t>(g.size()), -1), queue{0};
  parent[0] = 0;
  for (size_t head = 0; head < queue.size(); head++) {
    const int64_t c = queue[head];
    if (target.has(c)) {
      std::vector<int64_t> path;
      for (int64_t x = c; x != 0; x = parent[static_cast<size_t>(x)]) path.push_back(x);
      path.push_back(0);
      std::reverse(path.begin(), path.end());
      return path;
    }
    if (!through.has(c)) continue;
    auto [first, last] = g.successors(c);
    for (auto d = first; d != last; ++d) {
      if (parent[static_cast<size_t>(*d)] < 0) {
        parent[static_cast<size_t>(*d)] = c;
        queue.push_back(*d);
      }
    }
  }
  return {};
}

// A path from class 0 that stays in z, where every class outside stop either has no
// successor or has one in z: each step takes the successor in z found first by the
// exploration, until the path reaches stop, ends in a deadlock or returns to a class on it.
branchRun lassoIn(const flatGraph& g, const classSet& z, const classSet& stop) {
  branchRun r;
  std::vector<int64_t> onPath(static_cast<size_t>(g.size()), -1);
  for (int64_t c = 0;;) {
    onPath[static_cast<size_t>(c)] = std::ssize(r.classes);
    r.classes.push_back(c);
    if (stop.has(c)) return r;
    if (g.dead(c)) {
      r.end = runEnd::deadlock;
      return r;
    }
    int64_t step = -1;
    auto [first, last] = g.successors(c);
    for (auto d = first; d != last; ++d) {
      const int64_t e = *d;
      if (z.has(e) && (step < 0 || e < step)) step = e;
    }
    assert(step >= 0);
    if (onPath[static_cast<size_t>(step)] >= 0) {
      r.classes.push_back(step);
      r.end = runEnd::loop;
      r.loopFrom = onPath[static_cast<size_t>(step)];
      return r;
    }
    c = step;
  }
}

}  // namespace

branchRun evidenceOf(const temporal& t, const flatGraph& g, const std::vector<classSet>& sat) {
  const temporalNode& top = t.nodes.back();
  const bool value = sat.back().has(0);
  const int64_t n = g.size();
  const classSet all(n, true);
  auto arg = [&](size_t i) -> const classSet& { return sat[static_cast<size_t>(top.args[i])]; };
  branchRun r;
  switch (top.kind) {
    case temporalOp::EF:
      if (value) r.classes = shortestTo(g, all, arg(0));
      break;
    case temporalOp::EU:
      if (value) r.classes = shortestTo(g, arg(0), arg(1));
      break;
    case temporalOp::AG:
      r.counter = true;
      if (!value) r.classes = shortestTo(g, all, arg(0).complement(n));
      break;
    case temporalOp::EX:
    case temporalOp::AX: {
      r.counter = top.kind == temporalOp::AX;
      if (value == r.counter) break;
      // One step from class 0 to a class that shows it: the first the exploration found.
      const classSet& s = arg(0);
      auto [first, last] = g.successors(0);
      for (auto d = first; d != last; ++d) {
        if (s.has(*d) != r.counter) {
          r.classes = {0, *d};
          break;
        }
      }
      break;
    }
    case temporalOp::EG:
      if (value) r = lassoIn(g, sat.back(), classSet());
      break;
    case temporalOp::AF:
      if (!value) r = lassoIn(g, sat.back().complement(n), classSet());
      r.counter = true;
      break;
    case temporalOp::AU: {
      // Outside A[a U b], b fails, and either a fails too, which ends the run, or some path
      // goes on outside.
      const classSet outside = sat.back().complement(n);
      if (!value) r = lassoIn(g, outside, outside.intersection(arg(0).complement(n)));
      r.counter = true;
      break;
    }
    default:
      break;
  }
  return r;
}

}  // namespace props
