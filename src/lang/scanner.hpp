#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "lang/token.hpp"

namespace scg {

/// The character value returned at the end of input: no code point, so a NUL character in the
/// input is an ordinary (illegal) character.
inline constexpr int32_t eof = -1;

/// Space, tab, carriage return and newline: the characters that separate tokens.
inline bool isWhitespace(int32_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
/// Appends the UTF-8 encoding of the code point c, as the scanner decoded it.
void appendRune(std::string& out, int32_t c);

/// The bytes of an input, read in order.
class byteSource {
 public:
  virtual ~byteSource() = default;
  /// Up to n bytes into out; 0 at the end of the input or after a failed read.
  virtual size_t Read(char* out, size_t n) = 0;
};

/// A buffered reader of UTF-8 characters with one character of push-back. A byte sequence that
/// is not valid UTF-8 reads as U+FFFD, one per byte. A read that fails ends the input too, and
/// the failure is kept (error()), so that it is never taken for the end of the text.
class runeReader final : public byteSource {
 public:
  explicit runeReader(std::istream& in);
  /// The bytes not read yet at the front of the input, as many as the buffer holds (all of a
  /// shorter input), without consuming them.
  std::string_view Peek();
  /// Up to n bytes of the input as they are, after the characters read so far; 0 at the end of
  /// input or on a read error (kept in error()). Meant for another reader of the whole input:
  /// mixed with ReadRune, a pushed-back character is lost.
  size_t Read(char* out, size_t n) override;
  /// The next character into c; false, with c set to eof, at the end of input or on a read error.
  bool ReadRune(int32_t& c);
  /// Pushes back the last character; refused (false) unless the previous operation was a
  /// successful ReadRune.
  bool UnreadRune();
  /// The error number of a read that failed, 0 when none did.
  int error() const { return error_; }

 private:
  // Tops the buffer up so that a whole UTF-8 sequence is available when the input has one.
  void fill();
  // Moves the unread bytes to the front and reads as many as the buffer takes.
  void refill();
  // Records the end of the input after a short read, and its error when the read failed.
  void noteShortRead(int err);

  std::istream& in_;
  std::vector<char> buf_;
  size_t r_ = 0;
  size_t w_ = 0;
  bool ended_ = false;
  int error_ = 0;
  int32_t last_ = eof;
  bool canUnread_ = false;
  bool pushedBack_ = false;
};

/// Cuts a net text into tokens. Positions count code points; every token carries the position
/// of its last character (see textPos). The scanner never fails: malformed input gives ILLEGAL
/// tokens, and after EOF every scan gives EOF again.
class scanner {
 public:
  explicit scanner(std::istream& in) : r_(in) {}

  /// The next character, with position bookkeeping; eof at the end of input (position unchanged).
  int32_t read();
  /// Pushes back the last character read. ahead grows even when the reader refuses, as it does
  /// at the end of input, so later positions are one column lower per refused push-back.
  void unread();
  /// The next token; EOF with text "EOF" at the end of input.
  token scan();
  /// The error number of a failed read of the input, 0 when none failed.
  int readError() const { return r_.error(); }
  /// The reader under the scanner, for a reader of another format that takes the whole input.
  runeReader& bytes() { return r_; }

  /// A token of that kind and text at the current position.
  token position(tokenKind kind, std::string text) const;
  /// c (unless c is eof) followed by every digit read next; the first non-digit is pushed back.
  std::string scanNumber(int32_t c);
  /// A keyword (text in lower case) or an IDENT; a braced identifier runs to the first '}'.
  token scanIdent();
  /// The label after ':'; ILLEGAL "EOF" when the input ends inside it.
  token scanLabel();
  /// The digits after '(' up to ')', or ILLEGAL with the character found instead of ')'.
  token scanMarking();
  /// The weight after r ('?' or '*'): READ, INHIBITOR (after "?-") or STAR, else ILLEGAL.
  token scanArc(int32_t r);
  /// A bracketed constraint normalised to fields separated by single blanks, e.g. "[ 2 5 ]".
  token scanTimingConstraint();

  textPos pos;

 private:
  runeReader r_;
};

}  // namespace scg
