#include "props/language.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "net/naming.hpp"
#include "net/text.hpp"

namespace props {

namespace {

using scg::Error;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) {
  return isLetter(c) || isDigit(c) || c == '_' || c == '\'' || c == '.' || c == '{' || c == '}';
}

enum class tk : uint8_t { NAME, INT, LPAREN, RPAREN, COMMA, PLUS, COLON, CMP, END, BAD };

struct tok {
  tk kind;
  std::string text;
  int64_t col;  // of its first character, from 1
};

// Cuts one line into tokens; a "#" outside braces ends it.
std::vector<tok> tokens(std::string_view line) {
  std::vector<tok> out;
  int64_t col = 1;
  size_t i = 0;
  auto advance = [&](size_t to) {
    for (; i < to; i++) {
      // A character counts once: UTF-8 continuation bytes add no column.
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) col++;
    }
  };
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      advance(i + 1);
      continue;
    }
    if (c == '#') break;
    const int64_t at = col;
    size_t end = i + 1;
    tk kind = tk::BAD;
    if (c == '{') {
      end = line.find('}', i);
      if (end == std::string_view::npos) {
        out.push_back({tk::BAD, std::string(line.substr(i)), at});
        return out;
      }
      end++;
      kind = tk::NAME;
    } else if (isLetter(c)) {
      while (end < line.size() && isNameChar(line[end])) end++;
      kind = tk::NAME;
    } else if (isDigit(c)) {
      while (end < line.size() && isDigit(line[end])) end++;
      kind = tk::INT;
    } else if (c == '(') {
      kind = tk::LPAREN;
    } else if (c == ')') {
      kind = tk::RPAREN;
    } else if (c == ',') {
      kind = tk::COMMA;
    } else if (c == '+') {
      kind = tk::PLUS;
    } else if (c == ':') {
      kind = tk::COLON;
    } else if (c == '<' || c == '>' || c == '!') {
      kind = c == '!' ? tk::BAD : tk::CMP;
      if (end < line.size() && line[end] == '=') {
        end++;
        kind = tk::CMP;
      }
    } else if (c == '=') {
      kind = tk::CMP;
    } else {
      // One whole character, however many bytes it takes.
      while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) end++;
    }
    out.push_back({kind, std::string(line.substr(i, end - i)), at});
    advance(end);
  }
  out.push_back({tk::END, "", col});
  return out;
}

const char* const keywords[] = {"EF",
                                "AG",
                                "bound",
                                "not",
                                "and",
                                "or",
                                "true",
                                "false",
                                "deadlock",
                                "enabled",
                                "fireable",
                                "ReachabilityDeadlock",
                                "OneSafe",
                                "QuasiLiveness",
                                "StableMarking",
                                "Liveness"};

bool isKeyword(const std::string& s) {
  return std::any_of(std::begin(keywords), std::end(keywords),
                     [&](const char* k) { return s == k; });
}

int64_t indexOf(const std::vector<std::string>& names, std::string_view name) {
  for (size_t k = 0; k < names.size(); k++) {
    if (names[k] == name) return static_cast<int64_t>(k);
  }
  // {p} and p name the same node.
  const bool braced = name.size() >= 2 && name.front() == '{' && name.back() == '}';
  for (size_t k = 0; k < names.size(); k++) {
    const std::string& other = names[k];
    if (braced ? other == scg::nameCore(name)
               : other.size() == name.size() + 2 && scg::nameCore(other) == name &&
                     other.front() == '{') {
      return static_cast<int64_t>(k);
    }
  }
  return -1;
}

// The parser of one line: recursive descent over its tokens.
class lineParser {
 public:
  lineParser(std::vector<tok> toks, int64_t line, const scg::net& n)
      : toks_(std::move(toks)), line_(line), n_(n) {}

  // The property of the line, numbered rank when it has no name.
  scg::Status parse(property& p, int64_t rank) {
    if (peek().kind == tk::NAME && toks_[1].kind == tk::COLON) {
      p.id = next().text;
      next();
    }
    const tok& t = peek();
    bool global = false;
    for (kind k : {kind::DEADLOCK, kind::ONESAFE, kind::QUASILIVE, kind::STABLE, kind::LIVE}) {
      if (t.kind == tk::NAME && t.text == globalName(k)) {
        next();
        p.k = k;
        global = true;
      }
    }
    if (global) {
      if (p.id.empty()) p.id = globalName(p.k);
    } else {
      if (p.id.empty()) p.id = "q" + scg::itoa(rank);
      if (isWord("EF") || isWord("AG")) {
        p.k = next().text == "EF" ? kind::EF : kind::AG;
        int64_t root = 0;
        if (scg::Status err = stateFormula(p.f, root)) return err;
      } else if (isWord("bound")) {
        next();
        p.k = kind::BOUND;
        if (scg::Status err = names(false, p.places)) return err;
        std::sort(p.places.begin(), p.places.end());
        p.places.erase(std::unique(p.places.begin(), p.places.end()), p.places.end());
      } else {
        return expected("EF, AG, bound or a global property");
      }
    }
    if (peek().kind != tk::END) return expected("the end of the line");
    return {};
  }

 private:
  const tok& peek() const { return toks_[pos_]; }
  const tok& next() {
    const tok& t = toks_[pos_];
    if (t.kind != tk::END) pos_++;
    return t;
  }
  bool isWord(const char* w) const { return peek().kind == tk::NAME && peek().text == w; }

  std::string at(int64_t col) const {
    return " at line: " + scg::itoa(line_) + " column: " + scg::itoa(col);
  }
  Error expected(const std::string& what) const {
    const tok& t = peek();
    std::string found = t.kind == tk::END ? "the end of the line" : scg::quote(t.text);
    return Error{" found " + found + "; expected " + what + at(t.col)};
  }
  scg::Status punct(tk kind, const char* text) {
    if (peek().kind != kind) return expected(scg::quote(text));
    next();
    return {};
  }

  // "(" name, ... ")": places, or transitions when of transitions.
  scg::Status names(bool ofTransitions, std::vector<int64_t>& out) {
    if (scg::Status err = punct(tk::LPAREN, "(")) return err;
    for (;;) {
      int64_t k = 0;
      if (scg::Status err = name(ofTransitions, k)) return err;
      out.push_back(k);
      if (peek().kind == tk::RPAREN) break;
      if (scg::Status err = punct(tk::COMMA, ",")) return err;
    }
    next();
    return {};
  }

  scg::Status name(bool ofTransition, int64_t& k) {
    const tok& t = peek();
    if (t.kind != tk::NAME || isKeyword(t.text)) {
      return expected(ofTransition ? "a transition" : "a place");
    }
    k = ofTransition ? transitionIndex(n_, t.text) : placeIndex(n_, t.text);
    if (k < 0) {
      return Error{std::string(" unknown ") + (ofTransition ? "transition " : "place ") +
                   scg::quote(t.text) + at(t.col)};
    }
    next();
    return {};
  }

  scg::Status stateFormula(formula& f, int64_t& root) {
    node any{op::OR, {}, {}, {}, {}};
    for (;;) {
      int64_t a = 0;
      if (scg::Status err = conjunction(f, a)) return err;
      any.args.push_back(a);
      if (!isWord("or")) break;
      next();
    }
    root = any.args.size() == 1 ? any.args[0] : f.add(std::move(any));
    return {};
  }

  scg::Status conjunction(formula& f, int64_t& root) {
    node all{op::AND, {}, {}, {}, {}};
    for (;;) {
      int64_t a = 0;
      if (scg::Status err = unary(f, a)) return err;
      all.args.push_back(a);
      if (!isWord("and")) break;
      next();
    }
    root = all.args.size() == 1 ? all.args[0] : f.add(std::move(all));
    return {};
  }

  scg::Status unary(formula& f, int64_t& root) {
    if (isWord("not")) {
      next();
      int64_t a = 0;
      if (scg::Status err = unary(f, a)) return err;
      root = f.add(node{op::NOT, {}, {}, {}, {a}});
      return {};
    }
    if (peek().kind == tk::LPAREN) {
      next();
      if (scg::Status err = stateFormula(f, root)) return err;
      return punct(tk::RPAREN, ")");
    }
    for (auto [word, kind] : {std::pair{"true", op::TRUE_}, std::pair{"false", op::FALSE_},
                              std::pair{"deadlock", op::DEADLOCK}}) {
      if (isWord(word)) {
        next();
        root = f.add(node{kind, {}, {}, {}, {}});
        return {};
      }
    }
    if (isWord("enabled") || isWord("fireable")) {
      node x{next().text == "enabled" ? op::ENABLED : op::FIREABLE, {}, {}, {}, {}};
      if (scg::Status err = names(true, x.transitions)) return err;
      root = f.add(std::move(x));
      return {};
    }
    if (peek().kind != tk::INT && (peek().kind != tk::NAME || isKeyword(peek().text))) {
      return expected("a state formula");
    }
    node x{op::LT, {}, {}, {}, {}};
    if (scg::Status err = sum(x.left)) return err;
    if (peek().kind != tk::CMP) return expected("a comparison");
    const std::string& c = next().text;
    x.kind = c == "<"    ? op::LT
             : c == "<=" ? op::LE
             : c == "="  ? op::EQ
             : c == "!=" ? op::NE
             : c == ">=" ? op::GE
                         : op::GT;
    if (scg::Status err = sum(x.right)) return err;
    root = f.add(std::move(x));
    return {};
  }

  scg::Status sum(linear& l) {
    for (;;) {
      const tok& t = peek();
      if (t.kind == tk::INT) {
        int64_t v = 0;
        if (!scg::parseInt(t.text, v) || v > (int64_t{1} << 62) - l.constant) {
          return Error{" number " + t.text + " too large" + at(t.col)};
        }
        l.constant += v;
        next();
      } else {
        if (t.kind != tk::NAME || isKeyword(t.text)) return expected("a place or a number");
        int64_t p = 0;
        if (scg::Status err = name(false, p)) return err;
        l.places.push_back(p);
      }
      if (peek().kind != tk::PLUS) return {};
      next();
    }
  }

  std::vector<tok> toks_;
  size_t pos_ = 0;
  int64_t line_;
  const scg::net& n_;
};

}  // namespace

int64_t placeIndex(const scg::net& n, std::string_view name) { return indexOf(n.places, name); }

int64_t transitionIndex(const scg::net& n, std::string_view name) { return indexOf(n.trans, name); }

scg::Result<std::vector<property>> parseProperties(std::string_view text, const scg::net& n) {
  std::vector<property> out;
  int64_t line = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    line++;
    std::vector<tok> toks = tokens(text.substr(start, end - start));
    start = end + 1;
    if (toks.size() == 1) continue;
    property p;
    lineParser lp(std::move(toks), line, n);
    if (scg::Status err = lp.parse(p, std::ssize(out) + 1)) return *err;
    out.push_back(std::move(p));
  }
  if (out.empty()) return Error{" no property"};
  return out;
}

bool isXML(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n')) {
    text.remove_prefix(1);
  }
  return !text.empty() && text.front() == '<';
}

}  // namespace props
