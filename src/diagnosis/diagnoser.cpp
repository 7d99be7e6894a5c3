/*
 * Searches the state classes of the twin machine depth first for a fault firing that can be
 * followed by a cycle, then prints the verdict, the counter-example path and texts built from it.
 * The search path keeps only a class number and a firing position per class. sys_ iterates over
 * the class on top of the path, and resume rebuilds a class from the tables whenever the search
 * returns to it. leadstocycle_ and islive_ are indexed by class number, and faulted_ counts the
 * fault firings on the path. The printing methods read stack_ and loop as Explore left them.
 */
#include "diagnosis/diagnoser.hpp"

#include <ostream>

#include "classes/scg.hpp"
#include "classes/weak.hpp"
#include "diagnosis/delay.hpp"
#include "diagnosis/scenario.hpp"
#include "lang/parser.hpp"
#include "net/text.hpp"

namespace scg {

diagnoser::diagnoser(std::shared_ptr<const scg::twonet> tn, std::shared_ptr<const net> original,
                     bool exact)
    : twonet_(std::move(tn)), original_(std::move(original)), sys_(twonet_, false, exact) {}

std::unique_ptr<Diagnoser> NewDiagnoser(std::istream& r, const std::string& fault,
                                        const inputFormat& format, bool exact) {
  parser p(r, format);
  if (Status err = p.parse()) fatal("Error parsing file:" + err->text);
  if (p.net->hasprio) fatal("diagnosability of nets with priorities is not supported yet");
  if (p.net->rel.present()) fatal("diagnosability of partition nets is not supported yet");
  // The parsed net is kept as the original, so the scenario can give copy transitions their source
  // names; the twin is built for the fault label.
  return std::make_unique<diagnoser>(twin(*p.net, fault), p.net, exact);
}

void diagnoser::resume(const entry& e) const {
  // Rebuilds the class from its keys in reachables_ and moves sys_ to the firing the entry had
  // reached, so iteration goes on where it stopped.
  sys_.Range(rebuildClass(sys_, reachables_, e.id));
  sys_.Seek(e.pos);
}

void diagnoser::pushState(workTask& task) {
  // A new class starts at firing 0; RangeSwap exchanges storage with task, which leaves task
  // holding the storage of sys_'s previous class.
  stack_.push_back(entry{task.id, 0});
  sys_.RangeSwap(task);
}

bool diagnoser::checkStack(int64_t id) {
  // Only a class still on the search path (live) closes a cycle; a finished class gives false
  // here.
  if (!islive_[static_cast<size_t>(id)]) return false;
  loop = id;
  // Every class on the path can reach the cycle along that path, so all of them are marked.
  for (const entry& e : stack_) leadstocycle_[static_cast<size_t>(e.id)] = true;
  return true;
}

void diagnoser::popState(bool incycle) {
  for (;;) {
    // Clearing live makes later arrivals at this class count as a finished class, not as a cycle.
    islive_[static_cast<size_t>(stack_.back().id)] = false;
    stack_.pop_back();
    if (stack_.empty()) return;
    entry& parent = stack_.back();
    // A child that leads to a cycle marks its parent, and this carries the mark down the path as
    // classes pop.
    if (incycle) leadstocycle_[static_cast<size_t>(parent.id)] = true;
    resume(parent);
    // The parent's current firing is the one that led to the popped class; if it was a fault
    // firing, it leaves the path's fault count.
    if (sys_.IsFaulted()) faulted_--;
    // Moves the parent past that firing; a parent with no current firing is popped in the next
    // turn of the loop.
    if (sys_.HasNext()) {
      sys_.Next();
      parent.pos++;
      return;
    }
  }
}

Status diagnoser::Explore(Progress* progress, int64_t maxClasses) {
  const net& n = *twonet_->net;
  workTask w;
  w.marking = n.initialMarking;
  sys_.Enabled(w.marking, w.enabled);
  w.dbm = winitDBM(n, w.enabled);
  // The initial class is filed first, and each flag vector gets an entry for it, so both stay
  // indexed by class number.
  w.id = reachables_.addState(w).first;
  leadstocycle_.push_back(false);
  islive_.push_back(true);
  pushState(w);
  workTask succ;
  progressTicker ticker(progress);
  int64_t firings = 0;
  while (!stack_.empty()) {
    if (ticker.due()) {
      ticker.report({reachables_.states.size(), reachables_.markings.size(),
                     reachables_.dbms.size(), firings});
    }
    entry& top = stack_.back();
    // Every firing of the top class is done: pop it, passing on whether it leads to a cycle.
    if (!sys_.HasNext()) {
      popState(leadstocycle_[static_cast<size_t>(top.id)]);
      continue;
    }
    if (!sys_.FireInto(succ)) return tokenOverflow(sys_);
    firings++;
    auto [id, known] = reachables_.addState(succ);
    size_t uid = static_cast<size_t>(id);
    if (known) {
      // Reaching a class that is still on the path closes a cycle through it.
      if (checkStack(id)) leadstocycle_[uid] = true;
      // A counter-example needs a fault before the cycle, either one already on the path or the
      // firing just made; the search stops with stack_ as its path and loop set to the class
      // reached.
      if (leadstocycle_[uid] && (faulted_ > 0 || sys_.IsFaulted())) {
        isdiag = false;
        loop = id;
        return {};
      }
      // A finished class known to lead to a cycle makes its predecessor lead to one too.
      if (leadstocycle_[uid]) leadstocycle_[static_cast<size_t>(top.id)] = true;
      sys_.Next();
      top.pos++;
      continue;
    }
    // Checked after filing, so with maxClasses 100 the search fails when the 101st class is filed;
    // 0 means no bound.
    if (maxClasses > 0 && reachables_.states.size() > maxClasses) {
      return Error{classBoundText({reachables_.states.size(), reachables_.markings.size(),
                                   reachables_.dbms.size(), firings},
                                  maxClasses)};
    }
    succ.id = id;
    leadstocycle_.push_back(false);
    islive_.push_back(true);
    // Counted only for new classes; popState takes it off again when the search returns past this
    // firing.
    if (sys_.IsFaulted()) faulted_++;
    // succ now holds the storage of the class before, fired into again.
    pushState(succ);
  }
  return {};
}

void diagnoser::FprintNet(std::ostream& w) const { w << twonet_->net->String(); }

std::string diagnosisStatistics(bool diagnosable, int64_t length, const ProgressCounts& c) {
  std::string out;
  if (diagnosable) {
    out += "\n# net is diagnosable\n#";
  } else {
    out += "\n# net is not diagnosable\n# length:              ";
    appendInt(out, length);
    out += "\n#";
  }
  out += "\n# states (explored):   ";
  appendInt(out, c.classes);
  out += "\n# markings:            ";
  appendInt(out, c.markings);
  out += "\n# dbms:                ";
  appendInt(out, c.domains);
  out += '\n';
  return out;
}

void appendFiringArrow(std::string& out, const std::string& name) {
  out += "----[";
  out += name;
  out += ']';
  // Pads to a fixed width: the name "t1" gets 16 dashes, so every arrow whose name is under 18
  // characters ends in the same column.
  if (name.size() < 18) out.append(18 - name.size(), '-');
  out += "->\n";
}

void diagnoser::FprintStatistics(std::ostream& w) const {
  // The path length is the stack size; firings are not kept, so 0 is passed.
  const std::string out = diagnosisStatistics(
      isdiag, static_cast<int64_t>(stack_.size()),
      {reachables_.states.size(), reachables_.markings.size(), reachables_.dbms.size(), 0});
  w.write(out.data(), static_cast<std::streamsize>(out.size()));
}

void diagnoser::FprintV(std::ostream& w, bool uselt) const {
  std::string out;
  if (isdiag) {
    out += "# net is diagnosable\n";
  } else {
    out += "# net is not diagnosable\n# length: ";
    appendInt(out, static_cast<int64_t>(stack_.size()));
    out += '\n';
    const net& n = *twonet_->net;
    for (const entry& e : stack_) {
      // Marks the class at which the counter-example closes its loop.
      if (e.id == loop) out += "(*) ";
      // Each printed class is rebuilt and positioned at the firing taken from it, which leaves
      // sys_ on the last entry.
      resume(e);
      out += n.printWorkTask(sys_.CurrentClass());
      std::string ts = sys_.Name(uselt);
      if (sys_.IsRegenerative()) ts += " (*)";
      appendFiringArrow(out, ts);
    }
    out += "class ";
    appendInt(out, loop);
    out += '\n';
  }
  w.write(out.data(), static_cast<std::streamsize>(out.size()));
}

}  // namespace scg

namespace scg {

Status diagnoser::FprintScenario(std::ostream& w, bool uselt) const {
  if (isdiag) return std::nullopt;
  Result<std::string> text = scenarioText(*this, uselt);
  if (!text.ok()) return text.error();
  w.write(text.value().data(), static_cast<std::streamsize>(text.value().size()));
  return std::nullopt;
}

Status diagnoser::FprintLoopWarning(std::ostream& w) const {
  if (isdiag) return std::nullopt;
  Result<zenoLoop> z = counterExampleZeno(*this);
  if (!z.ok()) return z.error();
  const std::string text = zenoWarning(*twonet_->net, z.value());
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  return std::nullopt;
}

Status diagnoser::FprintDelay(std::ostream& w) const {
  // For a fault that is not diagnosable, found stays at its default and the text carries the loop
  // reason instead.
  detectionDelay found;
  std::string zeno;
  if (isdiag) {
    Result<detectionDelay> d = DetectionDelay(*twonet_);
    if (!d.ok()) return d.error();
    found = d.value();
  } else {
    Result<zenoLoop> z = counterExampleZeno(*this);
    if (!z.ok()) return z.error();
    zeno = zenoReason(*twonet_->net, z.value());
  }
  std::string text = delayText(found, isdiag, zeno);
  w.write(text.data(), static_cast<std::streamsize>(text.size()));
  return std::nullopt;
}

}  // namespace scg
