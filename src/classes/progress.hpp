#pragma once

#include <cstdint>

namespace scg {

/// The sizes an exploration has reached: classes, markings and domains filed so far, and the
/// edges (firings) computed.
struct ProgressCounts {
  int64_t classes = 0;
  int64_t markings = 0;
  int64_t domains = 0;
  int64_t edges = 0;
  bool operator==(const ProgressCounts&) const = default;
};

/// Watches a long exploration from outside the engine. The exploration calls Report after
/// firstStride steps, then after as many steps as the previous Report returned (at least 1).
/// Report sees the counts only; it must not touch the exploration.
class Progress {
 public:
  static constexpr int64_t firstStride = 1024;
  virtual ~Progress() = default;
  virtual int64_t Report(const ProgressCounts& counts) = 0;
};

/// The countdown of an exploration loop to its next Report: one decrement per step, and no
/// call at all when nothing watches.
class progressTicker {
 public:
  explicit progressTicker(Progress* p) : p_(p) {}
  bool due() { return p_ != nullptr && --left_ == 0; }
  void report(const ProgressCounts& c) {
    int64_t next = p_->Report(c);
    left_ = next < 1 ? 1 : next;
  }

 private:
  Progress* p_;
  int64_t left_ = Progress::firstStride;
};

}  // namespace scg
