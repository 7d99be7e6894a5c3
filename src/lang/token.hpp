#pragma once

#include <cstdint>
#include <string>

namespace scg {

/// The kind of a token of the net description language. The numbers are part of the debugging
/// form of tokens and must not change.
enum class tokenKind : int64_t {
  TR = 0,
  EOF_ = 1,
  PL,
  NET,
  ARROW,
  IDENT,
  TIMINGC,
  INHIBITOR,
  READ,
  LABEL,
  ILLEGAL,
  MARKING,
  PRIO,
  GT,
  LT,
  STAR,
  PXL,
  NEW,
  DUP,
  LOAD,
  REN,
  SLASH,
  MERGE,
  SYNC,
  REMOVE,
  INTERSECT,
  INT,
  NOTE,
};

/// A scanner position: newlines consumed (line), characters since the last newline (col) and
/// characters pushed back and not yet read again (ahead).
struct textPos {
  int64_t line = 0;
  int64_t col = 0;
  int64_t ahead = 0;
  /// "line: L column: C" with L = line + 1 and C = col - ahead.
  std::string String() const;
  bool operator==(const textPos&) const = default;
};

/// One token: its kind, the scanner position when it was complete, and its UTF-8 text.
struct token {
  tokenKind tok = tokenKind::EOF_;
  textPos pos;
  std::string s;
  /// Debugging form "token (K) TEXT line: L column: C \n".
  std::string String() const;
  bool operator==(const token&) const = default;
};

}  // namespace scg
