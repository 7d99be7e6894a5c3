/*
 * Turns the bytes of a net text into tokens. runeReader buffers the stream and decodes UTF-8 into
 * code points. scanner::read adds position bookkeeping, and scan dispatches on the first non-blank
 * character to the scan helpers. Push-back is one character deep: runeReader keeps the last
 * decoded character to deliver again, and pos.ahead counts pending push-backs so that a character
 * read twice moves the position once. A helper that stops on a character outside its token pushes
 * it back for the next scan.
 */
#include "lang/scanner.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <istream>
#include <string_view>
#include <utility>

namespace scg {

namespace {

// fill reads again only when fewer than 4 bytes (the longest UTF-8 sequence) are left, so most
// characters decode without a read.
constexpr size_t bufferSize = 4096;
constexpr int32_t nul = 0;
constexpr int32_t replacementChar = 0xFFFD;

bool isLetter(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }
bool isIdentChar(int32_t c) { return c == '_' || c == '\'' || c == '.' || c == '{' || c == '}'; }

// Decodes the UTF-8 sequence at the front of p. The ranges of the second byte exclude overlong
// forms, surrogates and values beyond U+10FFFF; anything else, a sequence cut short included,
// reads as U+FFFD of length 1.
std::pair<int32_t, size_t> decode(const unsigned char* p, size_t n) {
  unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1};
  size_t len = 0;
  int32_t r = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // Leads 0xC0 and 0xC1 fall to the U+FFFD case.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    r = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {replacementChar, 1};
  }
  // n is checked before p[1] is read, so a sequence cut by the end of the buffered bytes never
  // reads past it. Returning length 1 makes each following continuation byte its own U+FFFD.
  if (n < len || p[1] < lo || p[1] > hi) return {replacementChar, 1};
  for (size_t k = 1; k < len; k++) {
    if (p[k] < 0x80 || p[k] > 0xBF) return {replacementChar, 1};
    // E2 82 AC: r starts at 2, becomes (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C = 0x20AC, length 3.
    r = (r << 6) | (p[k] & 0x3F);
  }
  return {r, len};
}

}  // namespace

// Characters come from the decoder, so c is a valid code point.
void appendRune(std::string& out, int32_t c) {
  // The reverse of decode: 0x20AC is at least 0x800 and below 0x10000, so it gives E2 82 AC.
  auto u = static_cast<uint32_t>(c);
  auto byte = [&](uint32_t b) { out += static_cast<char>(static_cast<unsigned char>(b)); };
  if (u < 0x80) {
    byte(u);
  } else if (u < 0x800) {
    byte(0xC0 | (u >> 6));
    byte(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    byte(0xE0 | (u >> 12));
    byte(0x80 | ((u >> 6) & 0x3F));
    byte(0x80 | (u & 0x3F));
  } else {
    byte(0xF0 | (u >> 18));
    byte(0x80 | ((u >> 12) & 0x3F));
    byte(0x80 | ((u >> 6) & 0x3F));
    byte(0x80 | (u & 0x3F));
  }
}

namespace {

// The text of an ILLEGAL token: the character, or "EOF" at the end of input.
std::string runeText(int32_t c) {
  if (c == eof) return "EOF";
  std::string s;
  appendRune(s, c);
  return s;
}

struct keyword {
  std::string_view upper;
  tokenKind kind;
  std::string_view text;
};

// upper is matched against the identifier in upper case; text becomes the token text, so a keyword
// always reads back in lower case.
constexpr std::array<keyword, 14> keywords = {{
    {"TR", tokenKind::TR, "tr"},
    {"PL", tokenKind::PL, "pl"},
    {"NT", tokenKind::NOTE, "nt"},
    {"PR", tokenKind::PRIO, "pr"},
    {"NET", tokenKind::NET, "net"},
    {"NEW", tokenKind::NEW, "new"},
    {"PXL", tokenKind::PXL, "pxl"},
    {"DUP", tokenKind::DUP, "dup"},
    {"REN", tokenKind::REN, "ren"},
    {"LOAD", tokenKind::LOAD, "load"},
    {"SYNC", tokenKind::SYNC, "sync"},
    {"MERGE", tokenKind::MERGE, "merge"},
    {"REMOVE", tokenKind::REMOVE, "remove"},
    {"INTERSECT", tokenKind::INTERSECT, "intersect"},
}};

}  // namespace

runeReader::runeReader(std::istream& in) : in_(in), buf_(bufferSize) {}

void runeReader::fill() {
  // ended_ stops reads once a short read was seen; the buffered bytes are still served.
  if (ended_ || w_ - r_ >= 4) return;
  refill();
}

void runeReader::refill() {
  // Moving the unread tail to the front keeps a partial sequence next to the rest of its bytes
  // read after it.
  std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(r_),
            buf_.begin() + static_cast<std::ptrdiff_t>(w_), buf_.begin());
  w_ -= r_;
  r_ = 0;
  // errno is cleared so that err reflects only this read.
  errno = 0;
  in_.read(buf_.data() + w_, static_cast<std::streamsize>(buf_.size() - w_));
  const int err = errno;
  auto n = in_.gcount();
  if (n > 0) w_ += static_cast<size_t>(n);
  noteShortRead(err);
}

void runeReader::noteShortRead(int err) {
  // A short read means end of input or an error; either way nothing more will come.
  if (!in_) {
    ended_ = true;
    // A failed read that left errno at 0 is kept as EIO, so error() is nonzero for every failure.
    if (in_.bad()) error_ = err != 0 ? err : EIO;
  }
}

std::string_view runeReader::Peek() {
  if (!ended_ && w_ < buf_.size()) refill();
  return {buf_.data() + r_, w_ - r_};
}

size_t runeReader::Read(char* out, size_t n) {
  canUnread_ = false;
  pushedBack_ = false;
  // Buffered bytes are served first; only once they are used up does the stream fill out directly,
  // bypassing buffer_.
  if (r_ < w_) {
    size_t k = std::min(n, w_ - r_);
    std::copy_n(buf_.data() + r_, k, out);
    r_ += k;
    return k;
  }
  if (ended_ || n == 0) return 0;
  errno = 0;
  in_.read(out, static_cast<std::streamsize>(n));
  const int err = errno;
  auto k = in_.gcount();
  noteShortRead(err);
  return k > 0 ? static_cast<size_t>(k) : 0;
}

bool runeReader::ReadRune(int32_t& c) {
  // The pushed-back character comes from last_, not the buffer, and may be pushed back again.
  if (pushedBack_) {
    pushedBack_ = false;
    canUnread_ = true;
    c = last_;
    return true;
  }
  canUnread_ = false;
  c = eof;
  fill();
  // An empty buffer after fill means the input ended or a read failed.
  if (r_ == w_) return false;
  auto [rune, len] = decode(reinterpret_cast<const unsigned char*>(buf_.data()) + r_, w_ - r_);
  r_ += len;
  last_ = rune;
  canUnread_ = true;
  c = rune;
  return true;
}

bool runeReader::UnreadRune() {
  if (!canUnread_) return false;
  canUnread_ = false;
  pushedBack_ = true;
  return true;
}

int32_t scanner::read() {
  int32_t c = eof;
  if (!r_.ReadRune(c)) return eof;
  // A pushed-back character was already counted, so reading it again leaves the position alone; a
  // newline moves to the next line at column 0.
  if (pos.ahead > 0) {
    pos.ahead--;
  } else if (c == '\n') {
    pos.line++;
    pos.col = 0;
  } else {
    pos.col++;
  }
  return c;
}

void scanner::unread() {
  (void)r_.UnreadRune();
  pos.ahead++;
}

token scanner::position(tokenKind kind, std::string text) const {
  return token{kind, pos, std::move(text)};
}

token scanner::scan() {
  for (;;) {
    int32_t c = read();
    while (isWhitespace(c)) c = read();
    // The first character is pushed back so that scanIdent can tell a braced identifier from a
    // plain one.
    if (isLetter(c) || c == '{' || c == '}') {
      unread();
      return scanIdent();
    }
    if (isDigit(c)) {
      std::string digits = scanNumber(c);
      return position(tokenKind::INT, std::move(digits));
    }
    switch (c) {
      case eof:
        return position(tokenKind::EOF_, "EOF");
      case ':':
        return scanLabel();
      case '?':
      case '*':
        return scanArc(c);
      case '-':
        if (read() == '>') return position(tokenKind::ARROW, "->");
        return position(tokenKind::ILLEGAL, "-");
      case '(':
        return scanMarking();
      case '[':
      case ']':
        // The bracket is pushed back so that scanTimingConstraint reads it as its first field,
        // since either bracket may open.
        unread();
        return scanTimingConstraint();
      case '>':
        return position(tokenKind::GT, ">");
      case '<':
        return position(tokenKind::LT, "<");
      case '/':
        return position(tokenKind::SLASH, "/");
      case '#':
        do {
          c = read();
        } while (c != '\n' && c != '\r' && c != eof && c != nul);
        // A NUL character has no place in a net text, not even in a comment.
        if (c == nul) return position(tokenKind::ILLEGAL, runeText(c));
        // The newline or return ending the comment is pushed back and then skipped as a blank by
        // the next loop.
        unread();
        continue;
      default:
        return position(tokenKind::ILLEGAL, runeText(c));
    }
  }
}

std::string scanner::scanNumber(int32_t c) {
  std::string digits;
  // eof is passed by scanArc after "?-", where the digits start empty.
  if (c != eof) appendRune(digits, c);
  for (;;) {
    int32_t d = read();
    if (!isDigit(d)) {
      unread();
      return digits;
    }
    digits += static_cast<char>(d);
  }
}

token scanner::scanIdent() {
  int32_t c = read();
  std::string text;
  // A braced identifier takes any character, blanks included, up to the first '}', and is never a
  // keyword.
  if (c == '{') {
    text += '{';
    for (;;) {
      c = read();
      if (c == eof || c == nul) return position(tokenKind::ILLEGAL, runeText(c));
      appendRune(text, c);
      if (c == '}') return position(tokenKind::IDENT, std::move(text));
    }
  }
  appendRune(text, c);
  for (;;) {
    c = read();
    if (!isLetter(c) && !isDigit(c) && !isIdentChar(c)) {
      unread();
      break;
    }
    text += static_cast<char>(c);
  }
  // Keywords ignore case: "Load" and "LOAD" both give LOAD with text "load".
  std::string upper = text;
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  for (const keyword& k : keywords) {
    if (upper == k.upper) return position(k.kind, std::string(k.text));
  }
  return position(tokenKind::IDENT, std::move(text));
}

token scanner::scanLabel() {
  int32_t c = read();
  while (isWhitespace(c)) c = read();
  // Blanks after ':' are skipped. A plain label ends only at a blank, so a label at the very end
  // of the input is ILLEGAL "EOF".
  if (c == eof || c == nul) return position(tokenKind::ILLEGAL, runeText(c));
  std::string text;
  appendRune(text, c);
  if (c == '{') {
    for (;;) {
      c = read();
      if (c == eof || c == nul) return position(tokenKind::ILLEGAL, runeText(c));
      appendRune(text, c);
      if (c == '}') return position(tokenKind::LABEL, std::move(text));
    }
  }
  for (;;) {
    c = read();
    if (c == eof || c == nul) return position(tokenKind::ILLEGAL, runeText(c));
    if (isWhitespace(c)) {
      unread();
      return position(tokenKind::LABEL, std::move(text));
    }
    appendRune(text, c);
  }
}

token scanner::scanMarking() {
  std::string digits;
  int32_t c = read();
  while (isDigit(c)) {
    digits += static_cast<char>(c);
    c = read();
  }
  // "(12)" gives MARKING "12" and "()" gives MARKING with empty text.
  if (c == ')') return position(tokenKind::MARKING, std::move(digits));
  return position(tokenKind::ILLEGAL, runeText(c));
}

token scanner::scanArc(int32_t r) {
  int32_t c = read();
  tokenKind kind = r == '?' ? tokenKind::READ : tokenKind::STAR;
  // "?-3" gives INHIBITOR "3", "*2" gives STAR "2", and "?x" gives ILLEGAL "x"; after "?-" no
  // digit is required.
  if (r == '?' && c == '-') {
    kind = tokenKind::INHIBITOR;
    c = eof;
  } else if (!isDigit(c)) {
    return position(tokenKind::ILLEGAL, runeText(c));
  }
  std::string digits = scanNumber(c);
  return position(kind, std::move(digits));
}

token scanner::scanTimingConstraint() {
  // "[2, 5]" gives "[ 2 5 ]": blanks are dropped, a comma and the closing bracket each add one
  // blank, and "[10,w[" gives "[ 10 w [".
  std::string text = runeText(read());
  text += ' ';
  for (;;) {
    int32_t c = read();
    if (isWhitespace(c)) continue;
    if (isDigit(c) || c == 'w') {
      text += static_cast<char>(c);
    } else if (c == ',') {
      text += ' ';
    } else if (c == '[' || c == ']') {
      text += ' ';
      text += static_cast<char>(c);
      return position(tokenKind::TIMINGC, std::move(text));
    } else {
      return position(tokenKind::ILLEGAL, runeText(c));
    }
  }
}

}  // namespace scg
