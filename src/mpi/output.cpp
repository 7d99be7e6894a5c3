/*
 * Numbers the distributed graph's classes on rank 0 and writes the graph in .aut form. Every rank
 * encodes its successor lists as varints, and rank 0 gathers them and numbers the classes
 * depth-first from the initial class. Rank 0 then sends each rank the numbers of its own classes.
 * Each rank sorts its classes by those numbers and produces their labels in that order; the other
 * ranks ship them in pieces of about chunkBytes. Rank 0 walks the numbers in order and pulls each
 * line's label from the owning rank's stream, so both sides must produce labels in exactly the
 * same order.
 */
#include "mpi/output.hpp"

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "classes/types.hpp"
#include "net/text.hpp"

namespace dist {

namespace {

// Separate tags for the scattered class numbers and for the label pieces sent to rank 0.
constexpr int tagNumbers = 20;
constexpr int tagLabels = 21;
// A rank sends the labels of its classes in pieces of about this size.
constexpr size_t chunkBytes = size_t{1} << 18;

// Per local class, in local order: its successor count, then each successor's global number, all
// as varints; decodeLists reads exactly this layout.
std::string encodeLists(const partition& part) {
  std::string out;
  for (int64_t l = 0; l < part.classes(); l++) {
    appendVarint(out, static_cast<uint64_t>(part.successorsEnd(l) - part.successorsBegin(l)));
    for (const int64_t* t = part.successorsBegin(l); t != part.successorsEnd(l); ++t) {
      appendVarint(out, static_cast<uint64_t>(*t));
    }
  }
  return out;
}

// Rebuilds a rank's lists in start/targets form, so class l's targets are targets[start[l]] up to
// targets[start[l+1]]. Example: counts 2 (targets 5, 7) then 0 give start {0,2,2} and targets
// {5,7}. Empty input gives start {0}, that is, no classes.
numbering::lists decodeLists(std::string_view in) {
  numbering::lists g;
  g.start.push_back(0);
  for (size_t pos = 0; pos < in.size();) {
    const uint64_t n = readVarint(in, pos);
    for (uint64_t k = 0; k < n; k++) g.targets.push_back(static_cast<int64_t>(readVarint(in, pos)));
    g.start.push_back(g.targets.size());
  }
  return g;
}

// The labels of one class: its state label (kaut), then one per item.
void appendClassLabels(std::string& out, partition& part, int64_t l, bool kaut, bool uselt) {
  // With kaut the state label is written first even when it is empty, as a zero length. That keeps
  // one slot per class, which printAut reads unconditionally.
  scg::SYSTEM& sys = part.SYSTEM();
  scg::workTask task = scg::rebuildClass(sys, part.tables(), l);
  std::string label;
  if (kaut) {
    scg::appendMarkingLabel(label, scg::markedPlaces(sys.Net(), task.marking));
    appendVarint(out, label.size());
    out += label;
  }
  // One length-prefixed label per item, in item order, which is the order of the successor list
  // kept for the class.
  for (sys.Range(std::move(task)); sys.HasNext(); sys.Next()) {
    scg::appendEdgeLabel(label, sys.Props(uselt), kaut);
    appendVarint(out, label.size());
    out += label;
  }
}

// The labels one rank gives rank 0, read in order: its own, made on demand, or another's,
// received piece by piece.
class labelStream {
 public:
  // order is used only by rank 0's own stream; the streams of other ranks read received messages
  // instead.
  labelStream(partition& part, int from, std::vector<int64_t> order, bool kaut, bool uselt)
      : part_(part), from_(from), order_(std::move(order)), kaut_(kaut), uselt_(uselt) {}
  // The returned view points into buf_ and stays valid only until the next call that refills.
  std::string_view next() {
    if (pos_ == buf_.size()) refill();
    const auto size = static_cast<size_t>(readVarint(buf_, pos_));
    std::string_view label = std::string_view(buf_).substr(pos_, size);
    pos_ += size;
    return label;
  }

 private:
  // A received piece holds whole classes, because senders send only between classes. Rank 0's own
  // labels are generated a class at a time as they are consumed, which avoids holding them all.
  void refill() {
    buf_.clear();
    pos_ = 0;
    if (from_ != 0) {
      buf_ = part_.Comm().receive(from_, tagLabels);
      return;
    }
    // A class without items and without a state label has no labels at all.
    while (buf_.empty()) appendClassLabels(buf_, part_, order_[at_++], kaut_, uselt_);
  }
  partition& part_;
  int from_;
  std::vector<int64_t> order_;  // rank 0's own classes in the order of their numbers
  size_t at_ = 0;
  bool kaut_, uselt_;
  std::string buf_;
  size_t pos_ = 0;
};

// This rank's classes in the order of the numbers rank 0 gave them.
std::vector<int64_t> localOrder(const std::vector<int64_t>& numbers) {
  // Indices of local classes sorted by their global numbers. Example: numbers {4,1,9} give order
  // {1,0,2}.
  std::vector<int64_t> order(numbers.size());
  for (size_t l = 0; l < order.size(); l++) order[l] = static_cast<int64_t>(l);
  std::sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
    return numbers[static_cast<size_t>(a)] < numbers[static_cast<size_t>(b)];
  });
  return order;
}

// Rank 0 gives each rank the numbers of its classes; every rank returns its own.
std::vector<int64_t> scatterNumbers(partition& part, const numbering& num) {
  // Non-root ranks decode a varint list indexed by local class. Rank 0 sends each other rank its
  // row of num.number and keeps row 0 itself; only rank 0's num is filled, so only rank 0 reads
  // it.
  comm& c = part.Comm();
  if (!c.root()) {
    std::string in = c.receive(0, tagNumbers);
    std::vector<int64_t> mine;
    for (size_t pos = 0; pos < in.size();)
      mine.push_back(static_cast<int64_t>(readVarint(in, pos)));
    return mine;
  }
  for (int r = 1; r < c.size(); r++) {
    std::string out;
    for (int64_t n : num.number[static_cast<size_t>(r)])
      appendVarint(out, static_cast<uint64_t>(n));
    c.send(r, tagNumbers, out);
  }
  return num.number[0];
}

}  // namespace

// Every rank takes part in the gather, but only rank 0 fills the result; the other ranks return an
// empty numbering.
numbering renumber(partition& part) {
  comm& c = part.Comm();
  std::vector<std::string> all = c.gather(encodeLists(part));
  numbering num;
  if (!c.root()) return num;
  const auto ranks = static_cast<size_t>(c.size());
  std::vector<numbering::lists>& lists = num.successors;
  lists.resize(ranks);
  num.number.resize(ranks);
  for (size_t r = 0; r < ranks; r++) {
    lists[r] = decodeLists(all[r]);
    // Frees each gathered string as soon as it is decoded, so the encoded and decoded copies of
    // all ranks are not held together.
    std::string().swap(all[r]);
    // -1 marks a class not numbered yet; start has one entry more than there are classes.
    num.number[r].assign(lists[r].start.size() - 1, -1);
  }
  // A reference into number for a global class, reached through its owner rank and local index.
  auto numberOf = [&](int64_t g) -> int64_t& {
    return num.number[static_cast<size_t>(part.ownerOfId(g))][static_cast<size_t>(part.localId(g))];
  };
  // Explicit-stack depth-first walk. A class is numbered when it is first seen as a successor, in
  // item order, and the last one pushed is expanded first. Example: initial 0 with successors A, B
  // gives A=1 and B=2, then B's new successors are numbered before A's.
  std::vector<int64_t> stack{part.initial()};
  numberOf(part.initial()) = 0;
  num.order.push_back(part.initial());
  while (!stack.empty()) {
    const int64_t g = stack.back();
    stack.pop_back();
    const numbering::lists& from = lists[static_cast<size_t>(part.ownerOfId(g))];
    const auto l = static_cast<size_t>(part.localId(g));
    for (uint64_t k = from.start[l]; k < from.start[l + 1]; k++) {
      const int64_t s = from.targets[k];
      int64_t& n = numberOf(s);
      // Duplicates and back edges keep their first number and are not pushed again, so each class
      // enters the stack at most once.
      if (n >= 0) continue;
      n = static_cast<int64_t>(num.order.size());
      num.order.push_back(s);
      stack.push_back(s);
    }
  }
  return num;
}

// Every rank must call this: the sum, the gather and the number scatter run on all ranks before
// the non-root ranks stream their labels.
void printAut(partition& part, const scg::ProgressCounts& counts, bool kaut, bool uselt) {
  comm& c = part.Comm();
  // The classes with a marking get a property loop in kaut, counted in the header.
  int64_t marked = 0;
  for (int64_t l = 0; kaut && l < part.classes(); l++) {
    if (!part.tables().markings.key(part.tables().states.at(l).marking).empty()) marked++;
  }
  const int64_t loops = c.sum(marked);
  numbering num = renumber(part);
  std::vector<int64_t> order = localOrder(scatterNumbers(part, num));
  // Other ranks send their labels in rank 0's number order, flushing a piece once it reaches
  // chunkBytes.
  if (!c.root()) {
    std::string out;
    for (int64_t l : order) {
      appendClassLabels(out, part, l, kaut, uselt);
      if (out.size() >= chunkBytes) {
        c.send(0, tagLabels, out);
        out.clear();
      }
    }
    if (!out.empty()) c.send(0, tagLabels, out);
    return;
  }
  // One stream per rank, indexed by rank.
  std::vector<labelStream> streams;
  for (int r = 0; r < c.size(); r++) {
    streams.emplace_back(part, r, r == 0 ? order : std::vector<int64_t>{}, kaut, uselt);
  }
  // Header des(initial, transitions, states). The initial class always gets number 0, and under
  // kaut the loops count as transitions.
  std::string out = "des(0,";
  scg::appendInt(out, counts.edges + (kaut ? loops : 0));
  out += ',';
  scg::appendInt(out, counts.classes);
  out += ")\n";
  auto line = [&](int64_t from, std::string_view label, int64_t to) {
    out += '(';
    scg::appendInt(out, from);
    out += ",\"";
    out += label;
    out += "\",";
    scg::appendInt(out, to);
    out += ")\n";
  };
  // Each owner's stream yields labels in this order because every rank sorted its classes by these
  // numbers and writes, per class, the state label and then the item labels.
  for (size_t n = 0; n < num.order.size(); n++) {
    const int64_t g = num.order[n];
    const auto r = static_cast<size_t>(part.ownerOfId(g));
    const auto l = static_cast<size_t>(part.localId(g));
    labelStream& labels = streams[r];
    const auto from = static_cast<int64_t>(n);
    if (kaut) {
      std::string_view label = labels.next();
      // An empty state label still uses its slot in the stream but writes no loop line.
      if (!label.empty()) line(from, label, from);
    }
    const numbering::lists& lists = num.successors[r];
    // Targets are global numbers; each one is mapped to its new number through its owner and local
    // index.
    for (uint64_t k = lists.start[l]; k < lists.start[l + 1]; k++) {
      const int64_t target = lists.targets[k];
      line(from, labels.next(),
           num.number[static_cast<size_t>(part.ownerOfId(target))]
                     [static_cast<size_t>(part.localId(target))]);
    }
    // The output is written in pieces of about chunkBytes instead of being built whole.
    if (out.size() >= chunkBytes) {
      std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  }
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  std::cout.flush();
}

}  // namespace dist
