/*
 * Reads the line-oriented property language. Each line is cut into tokens with 1-based character
 * columns, and a recursive-descent lineParser turns each nonblank line into one property, named by
 * an optional "id :" prefix or given a default id. A line holds a global property, bound over
 * places, an LTL formula after A, an EF or AG reachability formula, or a CTL formula. Temporal
 * formulas get one atom per leaf, and groupAtoms then regroups them. Names resolve against the
 * places and transitions of the net, with braced and unbraced spellings matching, and the first
 * error stops the parse with its line and column.
 */
#include "props/language.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "net/naming.hpp"
#include "net/text.hpp"

namespace props {

namespace {

using scg::Error;

// ASCII only: a byte of any other letter cannot start a name.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Once a name has started with a letter, it may also hold digits, underscores, quotes, dots and
// braces.
bool isNameChar(char c) {
  return isLetter(c) || isDigit(c) || c == '_' || c == '\'' || c == '.' || c == '{' || c == '}';
}

enum class tk : uint8_t {
  NAME,
  INT,
  LPAREN,
  RPAREN,
  LBRACKET,
  RBRACKET,
  COMMA,
  PLUS,
  COLON,
  CMP,
  END,
  BAD
};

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
  // Columns count characters rather than bytes, so error columns match what is seen in UTF-8 text;
  // advance moves i and col together.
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
    // This is reached only outside a brace token: braced names are consumed whole below, so a '#'
    // inside them is never seen here.
    if (c == '#') break;
    const int64_t at = col;
    size_t end = i + 1;
    tk kind = tk::BAD;
    // A braced name runs to the first '}' and may hold any character, spaces and '#' included.
    if (c == '{') {
      end = line.find('}', i);
      if (end == std::string_view::npos) {
        // With no closing brace, the rest of the line becomes one BAD token and reading stops
        // there.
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
    } else if (c == '[') {
      kind = tk::LBRACKET;
    } else if (c == ']') {
      kind = tk::RBRACKET;
    } else if (c == ',') {
      kind = tk::COMMA;
    } else if (c == '+') {
      kind = tk::PLUS;
    } else if (c == ':') {
      kind = tk::COLON;
    } else if (c == '<' || c == '>' || c == '!') {
      // '<' and '>' are comparisons alone or with '=', while '!' is one only when '=' follows; so
      // "<=", ">=" and "!=" are single tokens, and "==" gives two '=' tokens.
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
  // END follows the last token, so looking one token past a NAME stays in range.
  out.push_back({tk::END, "", col});
  return out;
}

// Words with a meaning in the grammar, which are never read as a place or transition name.
// Operator words left out of this list, such as F, X or AF, may still name places, and isOperator
// tells the two uses apart.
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

// An exact spelling wins over a braced or unbraced equivalent; the second loop compares the braced
// side through nameCore with the other side. The result is -1 when neither loop finds a match.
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
    // At position 0, a NAME is always followed by another token, at least END, so toks_[1] exists.
    // Example: "q: EF p > 0" takes q as its id.
    if (peek().kind == tk::NAME && toks_[1].kind == tk::COLON) {
      p.id = next().text;
      next();
    }
    const tok& t = peek();
    bool global = false;
    // A global property name replaces any formula; t stays bound to the matched token after
    // next(), and the global names all differ, so at most one kind matches.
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
      // rank counts every property already read, named or not, so an unnamed third property is q3.
      if (p.id.empty()) p.id = "q" + scg::itoa(rank);
      if (isWord("bound")) {
        next();
        p.k = kind::BOUND;
        // Places are kept sorted and each listed once, as property requires: "bound (q, p, q)"
        // gives the two indices in increasing order.
        if (scg::Status err = names(false, p.places)) return err;
        std::sort(p.places.begin(), p.places.end());
        p.places.erase(std::unique(p.places.begin(), p.places.end()), p.places.end());
      } else if (isOperator("A") && toks_[pos_ + 1].kind != tk::LBRACKET) {
        next();
        p.k = kind::LTL;
        int64_t root = 0;
        if (scg::Status err = path(p.t, root)) return err;
        // The parser makes one atom per leaf, and groupAtoms merges the boolean subtrees over
        // them.
        p.t = groupAtoms(p.t);
      } else if (startsBranching()) {
        if (scg::Status err = branchingProperty(p)) return err;
      } else {
        return expected("EF, AG, another CTL operator, A, bound or a global property");
      }
    }
    // Whatever form was read, any token left before the end is an error.
    if (peek().kind != tk::END) return expected("the end of the line");
    return {};
  }

 private:
  const tok& peek() const { return toks_[pos_]; }
  // Stays at END instead of moving past it, so peek always returns a real token.
  const tok& next() {
    const tok& t = toks_[pos_];
    if (t.kind != tk::END) pos_++;
    return t;
  }
  bool isWord(const char* w) const { return peek().kind == tk::NAME && peek().text == w; }
  // A temporal operator's word, unless it names a place compared or summed (a place may be
  // called F or AF).
  bool isOperator(const char* w) const {
    if (!isWord(w)) return false;
    // pos_ + 1 is in range because the current token is a NAME, never the final END.
    const tk after = toks_[pos_ + 1].kind;
    return after != tk::CMP && after != tk::PLUS;
  }
  bool startsBranching() const {
    for (const char* w : {"EF", "AG", "EX", "AX", "AF", "EG"}) {
      if (isOperator(w)) return true;
    }
    if (isWord("not") || peek().kind == tk::LPAREN) return true;
    return (isWord("E") || isWord("A")) && toks_[pos_ + 1].kind == tk::LBRACKET;
  }

  // A line that starts as a branching-time formula: EF or AG over a state formula is a
  // reachability property, read as such; anything else is a CTL property. When neither reading
  // gets through, the error is the one of the reading that got further.
  scg::Status branchingProperty(property& p) {
    // The saved position lets the CTL reading start again from the same operator.
    const size_t start = pos_;
    const bool reach = isWord("EF") || isWord("AG");
    scg::Status stateErr;
    size_t stateAt = 0;
    if (reach) {
      p.k = next().text == "EF" ? kind::EF : kind::AG;
      int64_t root = 0;
      stateErr = stateFormula(p.f, root);
      // The state reading is taken only if it reaches the end of the line: "EF p > 0" is a
      // reachability property, while "EF EG p > 0" fails at EG as an unknown place (unless a place
      // is called EG) and is then read as CTL.
      if (!stateErr && peek().kind == tk::END) return {};
      stateAt = pos_;
      // Clears the nodes added by the failed reading, so a CTL property carries no leftover state
      // formula.
      p.f = formula{};
      pos_ = start;
    }
    p.k = kind::CTL;
    int64_t root = 0;
    scg::Status ctlErr = branching(p.t, root);
    if (!ctlErr && peek().kind != tk::END) ctlErr = expected("the end of the line");
    if (!ctlErr) {
      p.t = groupAtoms(p.t);
      return {};
    }
    // A tie goes to the state reading. Example: in "EF p > 0 )" both readings stop at ")", and the
    // state reading has no error of its own, so the report is the expected end of the line at the
    // column of ")".
    if (reach && stateAt >= pos_) {
      if (stateErr) return stateErr;
      pos_ = stateAt;
      return expected("the end of the line");
    }
    return ctlErr;
  }

  // Linear time: or over and over until/release over the unary operators, atoms as leaves.
  scg::Status path(temporal& t, int64_t& root) {
    // Precedence, loosest first: or, then and, then U and R, then the unary operators; "not a U b
    // or c" reads as ((not a) U b) or c.
    return chain(t, root, "or", temporalOp::OR, [&](int64_t& a) {
      return chain(t, a, "and", temporalOp::AND, [&](int64_t& b) { return until(t, b); });
    });
  }

  scg::Status until(temporal& t, int64_t& root) {
    if (scg::Status err = pathUnary(t, root)) return err;
    if (!isWord("U") && !isWord("R")) return {};
    const temporalOp kind = next().text == "U" ? temporalOp::U : temporalOp::R;
    int64_t right = 0;
    // Recursing on the right side makes U and R right-associative: "a U b R c" is a U (b R c).
    if (scg::Status err = until(t, right)) return err;
    root = t.add(temporalNode{kind, -1, {root, right}});
    return {};
  }

  scg::Status pathUnary(temporal& t, int64_t& root) {
    for (auto [word, kind] : {std::pair{"not", temporalOp::NOT}, std::pair{"X", temporalOp::X},
                              std::pair{"F", temporalOp::F}, std::pair{"G", temporalOp::G}}) {
      // not is a keyword and cannot name a place, so the word alone decides; X, F and G may be
      // places, as in "F > 2", so isOperator checks the next token.
      if (kind == temporalOp::NOT ? isWord(word) : isOperator(word)) {
        next();
        int64_t a = 0;
        if (scg::Status err = pathUnary(t, a)) return err;
        root = t.add(temporalNode{kind, -1, {a}});
        return {};
      }
    }
    if (peek().kind == tk::LPAREN) {
      next();
      if (scg::Status err = path(t, root)) return err;
      return punct(tk::RPAREN, ")");
    }
    return temporalAtom(t, root);
  }

  // Branching time: or over and over the unary operators, atoms as leaves.
  scg::Status branching(temporal& t, int64_t& root) {
    return chain(t, root, "or", temporalOp::OR, [&](int64_t& a) {
      return chain(t, a, "and", temporalOp::AND, [&](int64_t& b) { return branchingUnary(t, b); });
    });
  }

  scg::Status branchingUnary(temporal& t, int64_t& root) {
    if (isWord("not")) {
      next();
      int64_t a = 0;
      if (scg::Status err = branchingUnary(t, a)) return err;
      root = t.add(temporalNode{temporalOp::NOT, -1, {a}});
      return {};
    }
    for (auto [word, kind] : {std::pair{"EX", temporalOp::EX}, std::pair{"AX", temporalOp::AX},
                              std::pair{"EF", temporalOp::EF}, std::pair{"AF", temporalOp::AF},
                              std::pair{"EG", temporalOp::EG}, std::pair{"AG", temporalOp::AG}}) {
      if (isOperator(word)) {
        next();
        int64_t a = 0;
        if (scg::Status err = branchingUnary(t, a)) return err;
        root = t.add(temporalNode{kind, -1, {a}});
        return {};
      }
    }
    // Each side inside the brackets is a full branching formula, so in "E[ a or b U c ]" the left
    // side is a or b.
    if ((isWord("E") || isWord("A")) && toks_[pos_ + 1].kind == tk::LBRACKET) {
      const temporalOp kind = next().text == "E" ? temporalOp::EU : temporalOp::AU;
      next();
      int64_t left = 0, right = 0;
      if (scg::Status err = branching(t, left)) return err;
      if (!isWord("U")) return expected("\"U\"");
      next();
      if (scg::Status err = branching(t, right)) return err;
      if (scg::Status err = punct(tk::RBRACKET, "]")) return err;
      root = t.add(temporalNode{kind, -1, {left, right}});
      return {};
    }
    if (peek().kind == tk::LPAREN) {
      next();
      if (scg::Status err = branching(t, root)) return err;
      return punct(tk::RPAREN, ")");
    }
    return temporalAtom(t, root);
  }

  // operand {word operand}, joined by one node of kind when there are several.
  template <typename Operand>
  scg::Status chain(temporal& t, int64_t& root, const char* word, temporalOp kind,
                    const Operand& operand) {
    temporalNode all{kind, -1, {}};
    for (;;) {
      int64_t a = 0;
      if (scg::Status err = operand(a)) return err;
      all.args.push_back(a);
      if (!isWord(word)) break;
      next();
    }
    // A lone operand is returned as it is, so no one-argument node is made; "a and b and c" gives
    // one AND with three args.
    root = all.args.size() == 1 ? all.args[0] : t.add(std::move(all));
    return {};
  }

  // atom adds exactly one node to f, so each leaf becomes its own one-node atom; the boolean
  // structure above it stays in t until groupAtoms folds it in.
  scg::Status temporalAtom(temporal& t, int64_t& root) {
    formula f;
    int64_t a = 0;
    if (scg::Status err = atom(f, a)) return err;
    root = t.addAtom(std::move(f));
    return {};
  }

  std::string at(int64_t col) const {
    return " at line: " + scg::itoa(line_) + " column: " + scg::itoa(col);
  }
  // Reports the token where parsing stopped, at its column; the column of END is one past the last
  // character of the line.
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
    // Keywords are refused before any lookup, so they keep their meaning in the grammar even if
    // the net has a node spelled the same.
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
    // Same shape as chain, but over a state formula: a lone conjunction is returned without an OR
    // node.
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
    return atom(f, root);
  }

  // true, false, deadlock, enabled(...), fireable(...) or a comparison of sums.
  scg::Status atom(formula& f, int64_t& root) {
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
    // Only a number or a name that is not a keyword can start a sum, so anything else is reported
    // as a missing state formula rather than a missing place.
    if (peek().kind != tk::INT && (peek().kind != tk::NAME || isKeyword(peek().text))) {
      return expected("a state formula");
    }
    // LT only fills the slot until the comparison is read; the six CMP texts map one to one, with
    // ">" falling to GT.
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
        // The constant of a sum never passes 2^62: a number is refused when adding it would go
        // beyond that, and a failed parseInt is reported the same way. Example: "3 + 4 + p" gives
        // constant 7 and places {p}.
        if (!scg::parseInt(t.text, v) || v > (int64_t{1} << 62) - l.constant) {
          return Error{" number " + t.text + " too large" + at(t.col)};
        }
        l.constant += v;
        next();
      } else {
        if (t.kind != tk::NAME || isKeyword(t.text)) return expected("a place or a number");
        int64_t p = 0;
        if (scg::Status err = name(false, p)) return err;
        // Repeats are kept, so "p + p" counts p twice.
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

// -1 when no place matches.
int64_t placeIndex(const scg::net& n, std::string_view name) { return indexOf(n.places, name); }

int64_t transitionIndex(const scg::net& n, std::string_view name) { return indexOf(n.trans, name); }

scg::Result<std::vector<property>> parseProperties(std::string_view text, const scg::net& n) {
  std::vector<property> out;
  int64_t line = 0;
  size_t start = 0;
  // <= makes the text after the last newline, even empty, count as a line; line numbers start at 1
  // and are the ones errors report.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    line++;
    std::vector<tok> toks = tokens(text.substr(start, end - start));
    start = end + 1;
    // A lone END token means a blank or comment-only line, which takes no rank.
    if (toks.size() == 1) continue;
    property p;
    lineParser lp(std::move(toks), line, n);
    // The first error ends the whole parse, and the properties read before it are dropped.
    if (scg::Status err = lp.parse(p, std::ssize(out) + 1)) return *err;
    out.push_back(std::move(p));
  }
  // A text with only blank or comment lines is an error.
  if (out.empty()) return Error{" no property"};
  return out;
}

// Skips a UTF-8 byte-order mark and leading whitespace, then checks whether the first remaining
// character is '<'.
bool isXML(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n')) {
    text.remove_prefix(1);
  }
  return !text.empty() && text.front() == '<';
}

}  // namespace props
