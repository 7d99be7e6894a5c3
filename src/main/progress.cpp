/*
 * Draws a progress line on a terminal during a long run. statusLine::Report first adapts the
 * stride it hands back from the gap since the previous report. After a quiet first second, and at
 * most every quarter second, it builds a line with lineText and shortCount, using the injected
 * memory and column functions. It then overwrites the old line through a carriage return. Erase
 * wipes that line, and residentBytes and terminalColumns are the system queries the callers can
 * inject.
 */
#include "main/progress.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <utility>

#include "net/text.hpp"

namespace progress {

namespace {

// Nanoseconds per millisecond, since every clock value here is in monotonic nanoseconds.
constexpr int64_t millisecond = 1000000;
constexpr int64_t quiet = 1000 * millisecond;  // nothing is shown before
constexpr int64_t redraw = 250 * millisecond;  // shortest time between two lines
constexpr int64_t tooSoon = 2 * millisecond;   // reports closer than this widen the stride
constexpr int64_t tooLate = 20 * millisecond;  // reports further apart narrow it
constexpr int64_t widestStride = int64_t{1} << 24;

}  // namespace

std::string shortCount(int64_t n) {
  if (n < 10000) {
    std::string s;
    scg::appendInt(s, n);
    return s;
  }
  static constexpr const char units[] = "kMGTPE";
  double x = static_cast<double>(n);
  size_t u = 0;
  // The loop stops at 999.5 so that rounding never shows 1000 of a unit, and it stops at the last
  // unit, E. For example, 999600 gives x = 999.6, which is divided again to 0.9996 and shown as
  // "1.00M"; 12345 gives "12.3k".
  for (x /= 1000; x >= 999.5 && u + 1 < sizeof units - 1; u++) x /= 1000;
  char buf[32];
  // These bounds apply rounding before choosing the precision: 9.996 fails the first test and
  // prints as "10.0", not "10.00".
  if (x < 9.995) {
    std::snprintf(buf, sizeof buf, "%.2f", x);
  } else if (x < 99.95) {
    std::snprintf(buf, sizeof buf, "%.1f", x);
  } else {
    std::snprintf(buf, sizeof buf, "%.0f", x);
  }
  return std::string(buf) + units[u];
}

std::string lineText(const scg::ProgressCounts& c, int64_t elapsedNs, int64_t classesPerSecond,
                     int64_t residentBytes) {
  std::string s;
  // Elapsed time is truncated to whole seconds.
  scg::appendInt(s, elapsedNs / (1000 * millisecond));
  s += "s: ";
  s += shortCount(c.classes);
  s += " classes (";
  s += shortCount(classesPerSecond);
  s += "/s), ";
  s += shortCount(c.markings);
  s += " markings, ";
  s += shortCount(c.domains);
  s += " domains, ";
  s += shortCount(c.edges);
  s += " edges";
  if (residentBytes >= 0) {
    s += ", ";
    // Shifting by 20 truncates bytes to whole MiB.
    scg::appendInt(s, residentBytes >> 20);
    s += " MiB";
  }
  return s;
}

int64_t residentBytes() {
#if defined(__linux__)
  // The second field of statm is the resident set, in pages.
  int fd = ::open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return -1;
  char buf[128];
  ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return -1;
  buf[n] = '\0';
  long long size = 0, resident = 0;
  if (std::sscanf(buf, "%lld %lld", &size, &resident) != 2) return -1;
  return static_cast<int64_t>(resident) * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
#else
  // Elsewhere only the peak is known.
  struct rusage ru {};
  if (::getrusage(RUSAGE_SELF, &ru) != 0) return -1;
#if defined(__APPLE__)
  // ru_maxrss is in bytes on Apple systems and in kibibytes elsewhere, hence the factor below.
  return static_cast<int64_t>(ru.ru_maxrss);
#else
  return static_cast<int64_t>(ru.ru_maxrss) * 1024;
#endif
#endif
}

int64_t terminalColumns(int fd) {
#if defined(TIOCGWINSZ)
  struct winsize ws {};
  // A zero width counts as unknown and falls back to 80.
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
#else
  (void)fd;
#endif
  return 80;
}

statusLine::statusLine(std::ostream& out, std::function<int64_t()> now,
                       std::function<int64_t()> memory, std::function<int64_t()> columns)
    : out_(out), now_(std::move(now)), memory_(std::move(memory)), columns_(std::move(columns)) {
  start_ = lastReport_ = lastDraw_ = now_();
}

int64_t statusLine::Report(const scg::ProgressCounts& counts) {
  int64_t t = now_();
  int64_t gap = t - lastReport_;
  lastReport_ = t;
  // Gaps under 2 ms double the stride up to 2^24, and gaps over 20 ms halve it down to 1; gaps in
  // between leave it unchanged.
  if (gap < tooSoon && stride_ < widestStride) {
    stride_ *= 2;
  } else if (gap > tooLate && stride_ > 1) {
    stride_ /= 2;
  }
  if (t - start_ < quiet || t - lastDraw_ < redraw) return stride_;

  // The rate covers only the time since the last drawn line. The first line therefore averages
  // over at least the quiet second.
  double seconds = static_cast<double>(t - lastDraw_) / static_cast<double>(1000 * millisecond);
  auto rate = static_cast<int64_t>(static_cast<double>(counts.classes - lastClasses_) / seconds);
  lastDraw_ = t;
  lastClasses_ = counts.classes;
  std::string text = lineText(counts, t - start_, rate, memory_());
  // A line as wide as the terminal would wrap, and the carriage return could not take it back.
  int64_t columns = columns_();
  // For 80 columns the room is 79; a width of 1 or less leaves no room, so the line is empty.
  size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
  if (text.size() > room) text.resize(room);
  std::string frame = "\r" + text;
  // Spaces cover the tail of a longer previous line. For example, 60 shown and 55 new gives 5
  // spaces.
  if (text.size() < shown_) frame.append(shown_ - text.size(), ' ');
  shown_ = text.size();
  out_.write(frame.data(), static_cast<std::streamsize>(frame.size()));
  out_.flush();
  return stride_;
}

void statusLine::Erase() {
  if (shown_ == 0) return;
  // The frame is a return, shown_ spaces, then a return, leaving the cursor at column 0.
  std::string frame(shown_ + 2, ' ');
  frame.front() = frame.back() = '\r';
  shown_ = 0;
  out_.write(frame.data(), static_cast<std::streamsize>(frame.size()));
  out_.flush();
}

}  // namespace progress
