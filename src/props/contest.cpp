/*
 * Reads an XML property set with expat into a list of properties over net n. Expat callbacks feed
 * a builder, which grows a tree of elements (local names, text, start position) and keeps only the
 * first error, at which it stops the parser. parseContest then walks each property under the
 * property-set root and hands its formula to a fresh converter. The converter sets the property's
 * kind (BOUND, EF, AG, LTL or CTL) and fills in its formula. A construct it cannot read makes the
 * property CANNOT but keeps it, while an unknown name or a bad constant fails the whole parse.
 */
#include "props/contest.hpp"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "net/text.hpp"
#include "props/language.hpp"

namespace props {

namespace {

using scg::Error;

// One element of the document: its name without prefix, its text, where it starts, its children.
struct element {
  std::string name;
  std::string text;
  int64_t line = 0, col = 0;
  std::vector<std::unique_ptr<element>> children;
};

// Drops any namespace prefix, up to the last colon: "pnml:place" gives "place".
std::string_view local(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// For "  p1\n", first is 2 and the last non-blank is 3, so the result is substr(2, 2), "p1"; an
// all-blank string gives an empty view.
std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Builds the element tree; the first error stops the parser.
class builder {
 public:
  explicit builder(XML_Parser p) : parser_(p) {}

  // Once an error is set, later elements are ignored, because the parser may still deliver
  // callbacks before it stops.
  void start(const char* name) {
    if (error) return;
    if (std::ssize(open_) >= maxDepth) {
      fail("elements nested deeper than " + scg::itoa(maxDepth));
      return;
    }
    auto e = std::make_unique<element>();
    e->name = std::string(local(name));
    e->line = static_cast<int64_t>(XML_GetCurrentLineNumber(parser_));
    // Expat counts columns from 0, and reported columns count from 1.
    e->col = static_cast<int64_t>(XML_GetCurrentColumnNumber(parser_)) + 1;
    // The raw pointer is taken before e is moved into the tree; open_ holds non-owning pointers,
    // and the tree is owned through root.
    element* raw = e.get();
    if (open_.empty()) {
      root = std::move(e);
    } else {
      open_.back()->children.push_back(std::move(e));
    }
    open_.push_back(raw);
  }
  void end() {
    if (!open_.empty()) open_.pop_back();
  }
  // Expat may split one run of text across several calls, so text is appended. It goes only to the
  // innermost open element.
  void characters(const char* s, int len) {
    if (!open_.empty()) open_.back()->text.append(s, static_cast<size_t>(len));
  }
  // Only the first reason is kept. Stopping the parser makes the pending XML_Parse call fail, and
  // parseContest then reports this error instead of expat's.
  void fail(std::string reason) {
    if (error) return;
    error = Error{std::move(reason) + " at line: " +
                  scg::itoa(static_cast<int64_t>(XML_GetCurrentLineNumber(parser_))) + " column: " +
                  scg::itoa(static_cast<int64_t>(XML_GetCurrentColumnNumber(parser_)) + 1)};
    XML_StopParser(parser_, XML_FALSE);
  }

  std::unique_ptr<element> root;
  std::optional<Error> error;

 private:
  XML_Parser parser_;
  std::vector<element*> open_;
};

// A formula that uses what marlo does not answer: the property is kept, answered CANNOT.
struct unsupported {};

// Turns the elements of one formula into a property; an unknown name is an error.
class converter {
 public:
  explicit converter(const scg::net& n) : n_(n) {}

  std::optional<Error> error;
  bool cannot = false;

  // Converts one formula element into p; on return, cannot or error says whether p is usable.
  void top(const element& e, property& p) {
    if (e.name == "place-bound") {
      p.k = kind::BOUND;
      for (const auto& c : e.children) {
        if (c->name != "place") {
          cannot = true;
          return;
        }
        p.places.push_back(place(*c));
      }
      // Duplicate places are removed, so p3, p1, p3 becomes p1, p3.
      std::sort(p.places.begin(), p.places.end());
      p.places.erase(std::unique(p.places.begin(), p.places.end()), p.places.end());
      if (p.places.empty()) cannot = true;
      return;
    }
    // EF and AG over a state formula are tried first, so they take their own kinds rather than LTL
    // or CTL.
    if (reachability(e, p)) return;
    // One all-paths over a formula without path quantifiers is read in linear time (it holds
    // for all runs); quantifiers before each temporal operator, in branching time.
    const bool all = e.name == "all-paths";
    // For example, all-paths over finally over a state formula is not EF or AG, so it falls here
    // and is read as LTL.
    if (all && e.children.size() == 1 && !hasQuantifier(*e.children[0])) {
      p.k = kind::LTL;
      temporalOf(*e.children[0], p.t, false);
    } else {
      p.k = kind::CTL;
      temporalOf(e, p.t, true);
    }
    // groupAtoms runs only on a formula converted without failure.
    if (!cannot && !error) p.t = groupAtoms(p.t);
  }

 private:
  // exists-path/finally and all-paths/globally over a state formula: EF and AG.
  bool reachability(const element& e, property& p) {
    const bool exists = e.name == "exists-path", all = e.name == "all-paths";
    // Exactly one quantifier child, exactly one temporal child under it, and a state formula under
    // that; anything else falls back to the general reading.
    if ((!exists && !all) || e.children.size() != 1) return false;
    const element& t = *e.children[0];
    if (!(exists && t.name == "finally") && !(all && t.name == "globally")) return false;
    if (t.children.size() != 1 || !isState(*t.children[0])) return false;
    p.k = exists ? kind::EF : kind::AG;
    state(*t.children[0], p.f);
    return true;
  }

  static bool isTemporal(const element& e) {
    return e.name == "next" || e.name == "finally" || e.name == "globally" || e.name == "until";
  }
  static bool isQuantifier(const element& e) {
    return e.name == "exists-path" || e.name == "all-paths";
  }
  static bool hasQuantifier(const element& e) {
    if (isQuantifier(e)) return true;
    return std::any_of(e.children.begin(), e.children.end(),
                       [](const auto& c) { return hasQuantifier(*c); });
  }
  // A subtree is a state formula when no temporal operator, quantifier, before or reach appears
  // anywhere in it.
  static bool isState(const element& e) {
    if (isTemporal(e) || isQuantifier(e) || e.name == "before" || e.name == "reach") return false;
    return std::all_of(e.children.begin(), e.children.end(),
                       [](const auto& c) { return isState(*c); });
  }

  // The temporal formula of e into t: in branching time each temporal operator stands under a
  // quantifier, in linear time there is none.
  int64_t temporalOf(const element& e, temporal& t, bool branching) {
    // The 0 returned on failure is only a placeholder; every caller checks cannot and error before
    // using the result.
    if (cannot || error) return 0;
    // Each largest state subformula becomes one atom of t.
    if (isState(e)) {
      formula f;
      state(e, f);
      return cannot || error ? 0 : t.addAtom(std::move(f));
    }
    temporalNode x{temporalOp::NOT, -1, {}};
    if (e.name == "negation" || e.name == "conjunction" || e.name == "disjunction") {
      x.kind = e.name == "negation"      ? temporalOp::NOT
               : e.name == "conjunction" ? temporalOp::AND
                                         : temporalOp::OR;
      // Negation needs exactly one operand; conjunction and disjunction need at least one.
      if (e.children.empty() || (x.kind == temporalOp::NOT && e.children.size() != 1)) {
        cannot = true;
        return 0;
      }
      for (const auto& c : e.children) x.args.push_back(temporalOf(*c, t, branching));
    } else if (branching && isQuantifier(e) && e.children.size() == 1 &&
               isTemporal(*e.children[0])) {
      const bool exists = e.name == "exists-path";
      const element& op = *e.children[0];
      if (op.name == "until") {
        x.kind = exists ? temporalOp::EU : temporalOp::AU;
        untilOf(op, x, t, branching);
      } else if (op.children.size() == 1) {
        // isTemporal has already excluded every other name, so anything that is not next or
        // finally here is globally.
        x.kind = op.name == "next"      ? (exists ? temporalOp::EX : temporalOp::AX)
                 : op.name == "finally" ? (exists ? temporalOp::EF : temporalOp::AF)
                                        : (exists ? temporalOp::EG : temporalOp::AG);
        x.args.push_back(temporalOf(*op.children[0], t, branching));
      } else {
        cannot = true;
      }
    } else if (!branching && isTemporal(e)) {
      if (e.name == "until") {
        x.kind = temporalOp::U;
        untilOf(e, x, t, branching);
      } else if (e.children.size() == 1) {
        x.kind = e.name == "next"      ? temporalOp::X
                 : e.name == "finally" ? temporalOp::F
                                       : temporalOp::G;
        x.args.push_back(temporalOf(*e.children[0], t, branching));
      } else {
        cannot = true;
      }
    } else {
      // Reached by a temporal operator without a quantifier in branching time, or by an unknown
      // element.
      cannot = true;
    }
    if (cannot || error) return 0;
    return t.add(std::move(x));
  }

  // until's before and reach, each over one formula: the left and right of x.
  void untilOf(const element& e, temporalNode& x, temporal& t, bool branching) {
    // Exactly two children in the order before, reach, each over one formula; before becomes the
    // left argument and reach the right.
    if (e.children.size() != 2 || e.children[0]->name != "before" ||
        e.children[1]->name != "reach" || e.children[0]->children.size() != 1 ||
        e.children[1]->children.size() != 1) {
      cannot = true;
      return;
    }
    x.args.push_back(temporalOf(*e.children[0]->children[0], t, branching));
    x.args.push_back(temporalOf(*e.children[1]->children[0], t, branching));
  }

  int64_t state(const element& e, formula& f) {
    if (cannot || error) return 0;
    node x{op::TRUE_, {}, {}, {}, {}};
    if (e.name == "negation" || e.name == "conjunction" || e.name == "disjunction") {
      x.kind = e.name == "negation" ? op::NOT : e.name == "conjunction" ? op::AND : op::OR;
      // Even after cannot is set, the children are still walked, so their names are still looked
      // up and may still raise an error.
      if (e.children.empty() || (x.kind == op::NOT && e.children.size() != 1)) cannot = true;
      for (const auto& c : e.children) x.args.push_back(state(*c, f));
    } else if (e.name == "is-fireable") {
      x.kind = op::FIREABLE;
      if (e.children.empty()) cannot = true;
      for (const auto& c : e.children) {
        if (c->name != "transition") cannot = true;
        x.transitions.push_back(transition(*c));
      }
    } else if (e.name == "integer-le") {
      x.kind = op::LE;
      if (e.children.size() != 2) {
        cannot = true;
      } else {
        x.left = integer(*e.children[0]);
        x.right = integer(*e.children[1]);
      }
    } else if (e.name == "deadlock" && e.children.empty()) {
      x.kind = op::DEADLOCK;
    } else {
      cannot = true;
    }
    if (cannot || error) return 0;
    return f.add(std::move(x));
  }

  // A bad constant is an error that fails the parse, while an unsupported shape only sets cannot.
  linear integer(const element& e) {
    linear l;
    if (e.name == "integer-constant" && e.children.empty()) {
      std::string_view digits = trim(e.text);
      // The digit test rejects signs and spaces, so "-3" and "+3" both fail. Constants above 2^62
      // are refused even when they fit in 64 bits.
      if (digits.empty() ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          !scg::parseInt(digits, l.constant) || l.constant > (int64_t{1} << 62)) {
        fail("integer-constant " + scg::quote(digits) + " is not a count", e);
      }
    } else if (e.name == "tokens-count" && !e.children.empty()) {
      for (const auto& c : e.children) {
        if (c->name != "place") cannot = true;
        l.places.push_back(place(*c));
      }
    } else {
      cannot = true;
    }
    return l;
  }

  int64_t place(const element& e) { return named(e, false); }
  int64_t transition(const element& e) { return named(e, true); }

  // An unknown place or transition is an error, not cannot; the 0 returned is a placeholder that
  // is never used once error is set.
  int64_t named(const element& e, bool ofTransition) {
    const std::string_view id = trim(e.text);
    const int64_t k = ofTransition ? transitionIndex(n_, id) : placeIndex(n_, id);
    if (k < 0) {
      fail(std::string("unknown ") + (ofTransition ? "transition " : "place ") + scg::quote(id), e);
      return 0;
    }
    return k;
  }

  // Uses the element's recorded start, because parsing has already finished when conversion runs.
  void fail(std::string reason, const element& e) {
    if (error) return;
    error = Error{std::move(reason) + " at line: " + scg::itoa(e.line) +
                  " column: " + scg::itoa(e.col)};
  }

  const scg::net& n_;
};

// Like every error parseContest returns, the message starts with a space.
Error at(const std::string& reason, const element& e) {
  return Error{" " + reason + " at line: " + scg::itoa(e.line) + " column: " + scg::itoa(e.col)};
}

}  // namespace

scg::Result<std::vector<property>> parseContest(std::string_view text, const scg::net& n) {
  // The deleter frees the parser on every return path.
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                 XML_ParserFree);
  if (!parser) return Error{" out of memory while reading properties"};
  XML_Parser p = parser.get();
  builder b(p);
  XML_SetUserData(p, &b);
  // Parameter entities, and with them external DTD subsets, are never read.
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetElementHandler(
      p, [](void* d, const XML_Char* el, const XML_Char**) { static_cast<builder*>(d)->start(el); },
      [](void* d, const XML_Char*) { static_cast<builder*>(d)->end(); });
  XML_SetCharacterDataHandler(
      p, [](void* d, const XML_Char* s, int len) { static_cast<builder*>(d)->characters(s, len); });
  // A DTD is refused at its first line, before any of its declarations is read.
  XML_SetStartDoctypeDeclHandler(
      p, [](void* d, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<builder*>(d)->fail("document type declarations (DTD) are refused");
      });
  // expat takes at most INT_MAX bytes a call.
  constexpr size_t chunk = 1 << 20;
  for (size_t at = 0;;) {
    const size_t len = std::min(chunk, text.size() - at);
    const bool last = at + len == text.size();
    if (XML_Parse(p, text.data() + at, static_cast<int>(len), last) != XML_STATUS_OK) {
      // A builder error comes first, because its XML_StopParser is what made this call fail.
      if (b.error) return Error{" " + b.error->text};
      return Error{
          " malformed XML (" + std::string(XML_ErrorString(XML_GetErrorCode(p))) +
          ") at line: " + scg::itoa(static_cast<int64_t>(XML_GetCurrentLineNumber(p))) +
          " column: " + scg::itoa(static_cast<int64_t>(XML_GetCurrentColumnNumber(p)) + 1)};
    }
    // Also checked after a successful call, so that a recorded builder error is still returned.
    if (b.error) return Error{" " + b.error->text};
    at += len;
    if (last) break;
  }
  // A final parse that succeeded means expat saw a root element, so root is set.
  const element& root = *b.root;
  if (root.name != "property-set") {
    return at("found element " + scg::quote(root.name) + "; expected property-set", root);
  }
  std::vector<property> out;
  for (const auto& e : root.children) {
    // Children other than property are skipped.
    if (e->name != "property") continue;
    const element* id = nullptr;
    const element* f = nullptr;
    for (const auto& c : e->children) {
      // Only the first id and the first formula count; later ones are ignored.
      if (c->name == "id" && id == nullptr) id = c.get();
      if (c->name == "formula" && f == nullptr) f = c.get();
    }
    if (id == nullptr || trim(id->text).empty()) return at("property without an id", *e);
    if (f == nullptr) return at("property without a formula", *e);
    property prop;
    prop.id = std::string(trim(id->text));
    converter conv(n);
    // A formula with no child or several children is answered CANNOT.
    if (f->children.size() == 1) {
      conv.top(*f->children[0], prop);
    } else {
      conv.cannot = true;
    }
    // A converter error fails the whole set, not just this property.
    if (conv.error) return Error{" " + conv.error->text};
    // Whatever was partly filled in is dropped, and only the id remains, with kind CANNOT.
    if (conv.cannot) prop = property{prop.id, kind::CANNOT, {}, {}, {}};
    out.push_back(std::move(prop));
  }
  // A property-set without any property element is an error.
  if (out.empty()) return at("no property", root);
  return out;
}

}  // namespace props
