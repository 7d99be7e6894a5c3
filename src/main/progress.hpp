#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "classes/progress.hpp"

namespace progress {

/// A count in at most four characters and a unit: 9999, 12.3k, 123k, 1.23M, 45.6G.
std::string shortCount(int64_t n);

/// The text of the progress line: elapsed whole seconds, the classes with their rate per second,
/// the other counts and the memory in use (left out when unknown, below 0).
std::string lineText(const scg::ProgressCounts& c, int64_t elapsedNs, int64_t classesPerSecond,
                     int64_t residentBytes);

/// The resident memory of the process in bytes, or -1 when the system does not say.
int64_t residentBytes();

/// The number of columns of the terminal on fd, or 80 when it does not say.
int64_t terminalColumns(int fd);

/// One self-overwriting line on a terminal: nothing during the first second, then the counts
/// redrawn at most every quarter of a second, each line cut to fit the columns. It reads the
/// clock only in Report and asks for strides that keep Report a few milliseconds apart.
class statusLine final : public scg::Progress {
 public:
  /// now gives monotonic nanoseconds, memory the bytes in use and columns the width of the
  /// terminal, asked at each line since it may change; the first second counts from the
  /// construction.
  statusLine(std::ostream& out, std::function<int64_t()> now, std::function<int64_t()> memory,
             std::function<int64_t()> columns);
  int64_t Report(const scg::ProgressCounts& counts) override;
  /// Wipes the line shown, if any, and puts the cursor back at the start of the line.
  void Erase();

 private:
  std::ostream& out_;
  std::function<int64_t()> now_, memory_, columns_;
  int64_t start_, lastReport_, lastDraw_;
  int64_t lastClasses_ = 0;
  int64_t stride_ = scg::Progress::firstStride;
  size_t shown_ = 0;  // width of the line on screen, 0 when none
};

}  // namespace progress
