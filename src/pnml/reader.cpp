/*
 * Reads one PNML place/transition net into a scg::net through expat's callbacks. Read feeds the
 * input to expat in chunks, and expat's start, end and character callbacks drive a single document
 * object. start gives each element a ctx from its parent's ctx and its own name, and end acts on
 * text, fields and arcs when their element closes. Nodes and arcs are first gathered into records,
 * and arcs whose ends cannot yet be resolved are deferred. The first failure is kept in
 * document::error and stops the parser. finish, called once after the last chunk, resolves what is
 * left and checks priorities, firing sets and names before it fills the net.
 */
#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "net/interval.hpp"
#include "net/marking.hpp"
#include "net/text.hpp"
#include "pnml/names.hpp"
#include "pnml/pnml.hpp"
#include "relation/relation.hpp"
#include "set/set.hpp"

namespace pnml {

namespace {

using scg::Error;
using scg::quote;
using scg::Status;

// Turns a non-negative record index into a vector subscript.
size_t at(int64_t i) { return static_cast<size_t>(i); }

bool isXMLBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isXMLBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isXMLBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The element name without its namespace prefix.
std::string_view local(const char* name) {
  std::string_view s(name);
  size_t colon = s.rfind(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// Expat passes attributes as a null-terminated array of name and value pairs. The value of the
// first matching name is returned, or null when there is none.
const char* attribute(const char** atts, std::string_view name) {
  for (; *atts != nullptr; atts += 2) {
    if (name == atts[0]) return atts[1];
  }
  return nullptr;
}

// A place in the input as given by document::here, with columns counted from 1.
struct position {
  int64_t line = 0;
  int64_t col = 0;
  std::string String() const { return "line: " + scg::itoa(line) + " column: " + scg::itoa(col); }
};

// Where an element is: each opened element gets one, from its parent's and its own name.
enum class ctx : uint8_t {
  skip,
  doc,
  pnml,
  net,
  page,
  place,
  transition,
  arc,
  reference,
  netName,
  placeMarking,
  arcInscription,
  arcType,
  text,
  marloNet,
  marloPlace,
  marloTransition,
  marloArc,
  fieldName,
  fieldInterval,
  fieldLabel,
  fieldType,
  priorities,
  priority,
  over,
  firingsets,
  firingset,
  member,
};

// Only these contexts gather character data into text_, which is cleared each time one of them
// opens.
bool collectsText(ctx c) {
  return c == ctx::text || c == ctx::fieldName || c == ctx::fieldInterval || c == ctx::fieldLabel ||
         c == ctx::fieldType;
}

enum class nodeKind : uint8_t { place, transition, referencePlace, referenceTransition };
enum class arcKind : uint8_t { normal, read, inhibitor };

struct nodeRef {
  nodeKind kind;
  int64_t index;  // into places, transitions or references
};

struct placeRec {
  std::string id;
  std::string name;
  int64_t tokens = 0;
};

struct transitionRec {
  std::string id;
  std::string name;
  std::string label;
  scg::TimeInterval interval = scg::defaultInterval();
  // apply keeps each marking sorted by place index, with one atom per place holding the written
  // weight.
  scg::marking in, out, read, inhibit;
};

struct referenceRec {
  std::string id;
  std::string target;
  nodeKind kind;
  position pos;
};

// weighted becomes true as soon as an inscription element opens. foreignType comes from the type
// attribute or a standard type element, and kind is set only by marlo's toolspecific type.
struct arcRec {
  std::string id, source, target;
  std::string weightText;
  bool weighted = false;
  std::string foreignType;
  std::optional<arcKind> kind;
  position pos;
};

struct transitionUse {
  std::string id;
  position pos;
};

// A node whose name came from marlo's own data rather than from its id.
struct renamed {
  nodeKind kind;
  int64_t index;
  position pos;
};

enum class resolution : uint8_t { found, unknown, cycle, mismatch };

// This is a binary search, so the marking must be sorted by place index, as apply keeps it when
// inserting.
bool has(const scg::marking& m, int64_t p) {
  auto it = std::lower_bound(m.begin(), m.end(), p,
                             [](const scg::atom& a, int64_t v) { return a.value < v; });
  return it != m.end() && it->value == p;
}

// The interval written in the net language's notation, "[2,5]", "]0,w[".
std::optional<scg::TimeInterval> parseInterval(std::string_view text) {
  text = trim(text);
  if (text.size() < 5) return std::nullopt;
  char open = text.front(), close = text.back();
  if ((open != '[' && open != ']') || (close != '[' && close != ']')) return std::nullopt;
  std::string_view inner = text.substr(1, text.size() - 2);
  size_t comma = inner.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view a = trim(inner.substr(0, comma)), b = trim(inner.substr(comma + 1));
  auto digits = [](std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  scg::Bound left{open == '[' ? scg::BCLOSED : scg::BOPEN, 0};
  // The digit check comes before parseInt to keep out a sign, which parseInt alone would accept.
  if (!digits(a) || !scg::parseInt(a, left.value)) return std::nullopt;
  scg::Bound right{scg::BINF, 0};
  if (b != "w") {
    if (!digits(b) || !scg::parseInt(b, right.value) || right.value < left.value) {
      return std::nullopt;
    }
    right.kind = close == '[' ? scg::BOPEN : scg::BCLOSED;
    if (right.value == left.value && (left.kind == scg::BOPEN || right.kind == scg::BOPEN)) {
      return std::nullopt;
    }
  }
  return scg::TimeInterval{left, right};
}

// The state of one reading: the elements open, the nodes and arcs met so far, the first error.
class document {
 public:
  explicit document(XML_Parser parser) : parser_(parser) {}

  void start(const char* rawName, const char** atts);
  void end();
  // Text inside a child of a collecting element is not gathered, because that child is skip and is
  // on top of the stack.
  void characters(const char* s, int len) {
    if (!stack_.empty() && collectsText(stack_.back())) text_.append(s, static_cast<size_t>(len));
  }
  void refuseDTD() { fail("document type declarations (DTD) are refused", here()); }

  /// After the whole document: the checks that need all of it, then the net.
  Status finish(scg::net& n);

  std::optional<Error> error;

 private:
  position here() const {
    return {static_cast<int64_t>(XML_GetCurrentLineNumber(parser_)),
            static_cast<int64_t>(XML_GetCurrentColumnNumber(parser_)) + 1};
  }
  // Only the first failure is kept. Stopping the parser makes expat return an error from the
  // current parse call, and Read then reports this reason instead.
  void fail(std::string reason, position pos) {
    if (error) return;
    error = Error{std::move(reason) + " at " + pos.String()};
    XML_StopParser(parser_, XML_FALSE);
  }
  bool isMarlo(const char** atts);
  ctx startNet(const char** atts);
  ctx startNode(std::string_view name, const char** atts);
  void addId(const char* id, nodeRef node);
  void endText(ctx parent);
  void endField(ctx c, ctx parent);
  void endArc();
  std::optional<int64_t> number(std::string_view what, std::string_view owner, bool positive,
                                position pos);
  resolution resolve(const std::string& id, nodeRef& node, std::string& via) const;
  void apply(const arcRec& a, nodeRef source, nodeRef target);
  std::optional<int64_t> transitionOf(const transitionUse& u);

  XML_Parser parser_;
  // Holds one ctx for each open element that was accepted, skip included. An element refused by
  // fail is never pushed.
  std::vector<ctx> stack_;
  std::string text_;
  // Holds the id of every net element, or "" when it has none. Only the first net is read; the
  // others are listed in finish's error.
  std::vector<std::string> nets_;
  position secondNet_;
  std::string netName_;
  std::optional<std::string> netRename_;
  position netRenamePos_;
  std::vector<placeRec> places_;
  std::vector<transitionRec> transitions_;
  std::vector<referenceRec> references_;
  // Place, transition and reference ids share this one map, so an id may name only one of them.
  std::unordered_map<std::string, nodeRef> ids_;
  std::vector<renamed> renamed_;
  arcRec arc_;
  // Arcs whose ends could not be resolved when they closed, because a reference may name a node
  // that comes later in the document.
  std::vector<arcRec> deferred_;
  bool hasprio_ = false;
  // Each pair is a higher and a lower transition as written, resolved in finish. higher_ holds the
  // transition of the priority element that is open.
  std::vector<std::pair<transitionUse, transitionUse>> prio_;
  transitionUse higher_;
  bool relPresent_ = false;
  // One list of member uses for each set element, in document order.
  std::vector<std::vector<transitionUse>> sets_;
};

// A toolspecific element of another tool gives false and is skipped. Marlo's data of a version
// other than "1" fails, although true is still returned.
bool document::isMarlo(const char** atts) {
  const char* tool = attribute(atts, "tool");
  if (tool == nullptr || std::string_view(tool) != "marlo") return false;
  const char* version = attribute(atts, "version");
  if (version == nullptr || std::string_view(version) != "1") {
    fail("marlo's toolspecific data of version " + quote(version == nullptr ? "" : version) +
             " is not read (version \"1\" is)",
         here());
  }
  return true;
}

// Every net after the first is skipped. The second one's position is kept because finish reports
// all the net ids there.
ctx document::startNet(const char** atts) {
  const char* id = attribute(atts, "id");
  nets_.emplace_back(id == nullptr ? "" : id);
  if (nets_.size() > 1) {
    if (nets_.size() == 2) secondNet_ = here();
    return ctx::skip;
  }
  const char* type = attribute(atts, "type");
  if (type == nullptr || std::string_view(type) != ptnetType) {
    fail("net " + quote(nets_.back()) + " is of type " + quote(type == nullptr ? "" : type) +
             ", not supported: marlo reads place/transition nets (" + std::string(ptnetType) + ")",
         here());
  }
  return ctx::net;
}

void document::addId(const char* id, nodeRef node) {
  if (!ids_.try_emplace(id, node).second) {
    fail("id " + quote(id) + " is given to two nodes", here());
  }
}

// Arcs need id, source and target here, but their ends are resolved later. A reference's target is
// checked only in finish. A place or transition id must have a name through nameOf.
ctx document::startNode(std::string_view name, const char** atts) {
  const char* id = attribute(atts, "id");
  if (name == "arc") {
    arc_ = arcRec{};
    arc_.pos = here();
    const char* source = attribute(atts, "source");
    const char* target = attribute(atts, "target");
    if (id == nullptr || source == nullptr || target == nullptr) {
      fail("arc without id, source or target", here());
      return ctx::skip;
    }
    arc_.id = id;
    arc_.source = source;
    arc_.target = target;
    if (const char* type = attribute(atts, "type")) arc_.foreignType = type;
    return ctx::arc;
  }
  if (id == nullptr) {
    fail(std::string(name) + " without id", here());
    return ctx::skip;
  }
  if (name == "referencePlace" || name == "referenceTransition") {
    const char* ref = attribute(atts, "ref");
    if (ref == nullptr) {
      fail(std::string(name) + " " + quote(id) + " without ref", here());
      return ctx::skip;
    }
    nodeKind kind =
        name == "referencePlace" ? nodeKind::referencePlace : nodeKind::referenceTransition;
    addId(id, {kind, std::ssize(references_)});
    references_.push_back(referenceRec{id, ref, kind, here()});
    return ctx::reference;
  }
  std::optional<std::string> mapped = nameOf(id);
  if (!mapped || !isXMLText(id)) {
    fail("id " + quote(id) + " cannot be written as a name, even braced", here());
    return ctx::skip;
  }
  if (name == "place") {
    addId(id, {nodeKind::place, std::ssize(places_)});
    places_.push_back(placeRec{id, std::move(*mapped), 0});
    return ctx::place;
  }
  // Any other name that reaches this point is "transition", since start calls this method only for
  // the five node and arc names.
  addId(id, {nodeKind::transition, std::ssize(transitions_)});
  transitions_.push_back(transitionRec{});
  transitions_.back().id = id;
  transitions_.back().name = std::move(*mapped);
  return ctx::transition;
}

void document::start(const char* rawName, const char** atts) {
  if (error) return;
  // This limit keeps stack_ at no more than maxDepth entries, whatever the input's nesting.
  if (std::ssize(stack_) >= maxDepth) {
    fail("elements nested deeper than " + scg::itoa(maxDepth), here());
    return;
  }
  std::string_view name = local(rawName);
  const ctx parent = stack_.empty() ? ctx::doc : stack_.back();
  ctx c = ctx::skip;
  auto marloField = [&](std::string_view kind) {
    fail("element " + quote(name) + " is not part of marlo's toolspecific data of " +
             std::string(kind),
         here());
  };
  switch (parent) {
    case ctx::doc:
      // Even under a wrong root the ctx becomes pnml, but fail has set error, so nothing is
      // pushed.
      if (name != "pnml") fail("root element " + quote(name) + " is not pnml", here());
      c = ctx::pnml;
      break;
    case ctx::pnml:
      if (name == "net") c = startNet(atts);
      break;
    case ctx::net:
    case ctx::page:
      if (name == "page") {
        c = ctx::page;
      } else if (name == "place" || name == "transition" || name == "arc" ||
                 name == "referencePlace" || name == "referenceTransition") {
        c = startNode(name, atts);
      } else if (name == "name" && parent == ctx::net) {
        c = ctx::netName;
      } else if (name == "toolspecific" && parent == ctx::net && isMarlo(atts)) {
        c = ctx::marloNet;
      }
      break;
    case ctx::place:
      if (name == "initialMarking") {
        c = ctx::placeMarking;
      } else if (name == "toolspecific" && isMarlo(atts)) {
        c = ctx::marloPlace;
      }
      break;
    case ctx::transition:
      if (name == "toolspecific" && isMarlo(atts)) c = ctx::marloTransition;
      break;
    case ctx::arc:
      if (name == "inscription") {
        c = ctx::arcInscription;
        // weighted is set when the element opens, so an inscription with no text child still gets
        // its weight checked, and it fails as not a number.
        arc_.weighted = true;
      } else if (name == "type") {
        c = ctx::arcType;
        // The value attribute sets foreignType, and a text child of the type element replaces it
        // in endText.
        if (const char* value = attribute(atts, "value")) arc_.foreignType = value;
      } else if (name == "toolspecific" && isMarlo(atts)) {
        c = ctx::marloArc;
      }
      break;
    case ctx::netName:
    case ctx::placeMarking:
    case ctx::arcInscription:
    case ctx::arcType:
      if (name == "text") c = ctx::text;
      break;
    case ctx::marloNet:
      if (name == "name") {
        c = ctx::fieldName;
      } else if (name == "priorities") {
        c = ctx::priorities;
        hasprio_ = true;
      } else if (name == "firingsets") {
        c = ctx::firingsets;
        relPresent_ = true;
      } else {
        marloField("a net");
      }
      break;
    case ctx::marloPlace:
      // Any child of a marlo place other than name fails. The ctx is still set, but nothing is
      // pushed once error is set.
      if (name != "name") marloField("a place");
      c = ctx::fieldName;
      break;
    case ctx::marloTransition:
      if (name == "name") {
        c = ctx::fieldName;
      } else if (name == "interval") {
        c = ctx::fieldInterval;
      } else if (name == "label") {
        c = ctx::fieldLabel;
      } else {
        marloField("a transition");
      }
      break;
    case ctx::marloArc:
      if (name != "type") marloField("an arc");
      c = ctx::fieldType;
      break;
    case ctx::priorities:
    case ctx::priority:
    case ctx::firingsets:
    case ctx::firingset: {
      // Each parent allows one child name: priorities holds priority, priority holds over,
      // firingsets holds set, and set holds member.
      static constexpr std::string_view expected[] = {"priority", "over", "set", "member"};
      const size_t k = parent == ctx::priorities   ? 0
                       : parent == ctx::priority   ? 1
                       : parent == ctx::firingsets ? 2
                                                   : 3;
      if (name != expected[k]) {
        marloField("a net");
        break;
      }
      if (k == 2) {
        sets_.emplace_back();
        c = ctx::firingset;
        break;
      }
      const char* t = attribute(atts, "transition");
      if (t == nullptr) {
        fail("element " + quote(name) + " without transition", here());
        break;
      }
      transitionUse use{t, here()};
      if (k == 0) {
        // Each over element is paired with the priority element around it. For example, priority
        // t1 with over t2 and over t3 gives the pairs (t1,t2) and (t1,t3).
        higher_ = std::move(use);
        c = ctx::priority;
      } else if (k == 1) {
        prio_.emplace_back(higher_, std::move(use));
        c = ctx::over;
      } else {
        sets_.back().push_back(std::move(use));
        c = ctx::member;
      }
      break;
    }
    default:
      break;
  }
  // After a failure the element is not pushed, and end returns at once once error is set, so the
  // stack never has to balance again.
  if (error) return;
  stack_.push_back(c);
  if (collectsText(c)) text_.clear();
}

// Reads text_ as a non-negative decimal. For example, " 3 " gives 3 and "-0" gives 0, while "-2"
// fails as negative and "2x" as not a number. With positive set, "0" fails as zero. Only digits
// reach parseInt, so that call fails only on overflow.
std::optional<int64_t> document::number(std::string_view what, std::string_view owner,
                                        bool positive, position pos) {
  std::string_view s = trim(text_);
  const std::string head = std::string(what) + " " + quote(s) + " of " + std::string(owner);
  bool negative = !s.empty() && s.front() == '-';
  std::string_view digits = negative ? s.substr(1) : s;
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    fail(head + " is not a number", pos);
    return std::nullopt;
  }
  int64_t v = 0;
  if (!scg::parseInt(digits, v)) {
    fail(head + " is too large (more than 64 bits)", pos);
    return std::nullopt;
  }
  if (negative && v != 0) {
    fail(head + " is negative", pos);
    return std::nullopt;
  }
  if (positive && v == 0) {
    fail(head + " is zero", pos);
    return std::nullopt;
  }
  return v;
}

void document::endText(ctx parent) {
  switch (parent) {
    case ctx::netName:
      // netName_ is mapped through nameOf only in finish, and only when marlo's data gives no net
      // name.
      netName_ = std::string(trim(text_));
      break;
    case ctx::placeMarking: {
      placeRec& p = places_.back();
      if (std::optional<int64_t> v =
              number("initial marking", "place " + quote(p.id), false, here())) {
        p.tokens = *v;
      }
      break;
    }
    case ctx::arcInscription:
      // The raw text is moved out and checked as a number when the arc closes, once marlo's type,
      // which decides whether 0 is allowed, is known.
      arc_.weightText = std::move(text_);
      break;
    case ctx::arcType:
      arc_.foreignType = std::string(trim(text_));
      break;
    default:
      break;
  }
}

void document::endField(ctx c, ctx parent) {
  // Names are taken as written: the compositions make names that no declaration could.
  const std::string text(c == ctx::fieldName ? std::string_view(text_) : trim(text_));
  switch (c) {
    case ctx::fieldName:
      if (text.empty()) {
        fail("empty name in marlo's toolspecific data", here());
        return;
      }
      if (parent == ctx::marloNet) {
        netRename_ = text;
        netRenamePos_ = here();
      } else if (parent == ctx::marloPlace) {
        // places_.back() is the place being read, since marloPlace opens only inside a place.
        // Transitions work the same way.
        places_.back().name = text;
        renamed_.push_back({nodeKind::place, std::ssize(places_) - 1, here()});
      } else {
        transitions_.back().name = text;
        renamed_.push_back({nodeKind::transition, std::ssize(transitions_) - 1, here()});
      }
      break;
    case ctx::fieldInterval: {
      std::optional<scg::TimeInterval> iv = parseInterval(text);
      if (!iv) {
        fail("interval " + quote(text) + " of transition " + quote(transitions_.back().id) +
                 " is no interval of the net language",
             here());
        return;
      }
      transitions_.back().interval = *iv;
      break;
    }
    case ctx::fieldLabel:
      if (!isLabel(text)) {
        fail("label " + quote(text) + " of transition " + quote(transitions_.back().id) +
                 " is no label of the net language",
             here());
        return;
      }
      transitions_.back().label = text;
      break;
    case ctx::fieldType:
      if (text == "normal") {
        arc_.kind = arcKind::normal;
      } else if (text == "read") {
        arc_.kind = arcKind::read;
      } else if (text == "inhibitor") {
        arc_.kind = arcKind::inhibitor;
      } else {
        fail("arc type " + quote(text) + " of arc " + quote(arc_.id) +
                 " is not normal, read or inhibitor",
             here());
      }
      break;
    default:
      break;
  }
}

// Follows references from id until a place or transition is reached. Every reference on the chain
// must be of one kind, and the node reached must match it: a place for referencePlace, a
// transition for referenceTransition. A chain longer than the number of references must revisit
// one, so after references_.size()+1 lookups the result is a cycle. via receives the id that was
// unknown or of the wrong kind.
resolution document::resolve(const std::string& id, nodeRef& node, std::string& via) const {
  const std::string* cur = &id;
  std::optional<nodeKind> family;
  for (size_t steps = 0; steps <= references_.size(); steps++) {
    auto it = ids_.find(*cur);
    if (it == ids_.end()) {
      via = *cur;
      return resolution::unknown;
    }
    node = it->second;
    if (node.kind == nodeKind::place || node.kind == nodeKind::transition) {
      bool wanted =
          !family || (*family == nodeKind::referencePlace) == (node.kind == nodeKind::place);
      if (!wanted) via = *cur;
      return wanted ? resolution::found : resolution::mismatch;
    }
    if (family && *family != node.kind) {
      via = *cur;
      return resolution::mismatch;
    }
    family = node.kind;
    cur = &references_[at(node.index)].target;
  }
  return resolution::cycle;
}

// Both ends are already places or transitions. An arc from a place goes into in, read or inhibit
// by its kind, and an arc into a place goes into out, keyed by the place's index. A second arc
// between the same pair in the same marking fails.
void document::apply(const arcRec& a, nodeRef source, nodeRef target) {
  if (source.kind == target.kind) {
    fail("arc " + quote(a.id) + " joins two " +
             (source.kind == nodeKind::place ? "places" : "transitions"),
         a.pos);
    return;
  }
  const arcKind kind = a.kind.value_or(arcKind::normal);
  const bool input = source.kind == nodeKind::place;
  if (!input && kind != arcKind::normal) {
    fail(std::string(kind == arcKind::read ? "read" : "inhibitor") + " arc " + quote(a.id) +
             " goes from a transition to a place",
         a.pos);
    return;
  }
  // The weight was checked when the arc ended.
  int64_t w = 1;
  // An arc without an inscription weighs 1.
  if (a.weighted) (void)scg::parseInt(trim(a.weightText), w);
  const int64_t p = input ? source.index : target.index;
  transitionRec& t = transitions_[at(input ? target.index : source.index)];
  scg::marking& m = !input                    ? t.out
                    : kind == arcKind::normal ? t.in
                    : kind == arcKind::read   ? t.read
                                              : t.inhibit;
  if (has(m, p)) {
    fail(
        "arc " + quote(a.id) + " repeats an arc from " + quote(a.source) + " to " + quote(a.target),
        a.pos);
    return;
  }
  auto it = std::lower_bound(m.begin(), m.end(), p,
                             [](const scg::atom& x, int64_t v) { return x.value < v; });
  // Inserting at the lower bound keeps the marking sorted for has and later lookups.
  m.insert(it, scg::atom{p, w});
}

void document::endArc() {
  // A standard type other than "normal" is refused only when marlo's data gives no kind. When it
  // does, marlo's kind is used.
  if (!arc_.kind && !arc_.foreignType.empty() && arc_.foreignType != "normal") {
    fail("arc " + quote(arc_.id) + " is of type " + quote(arc_.foreignType) +
             ": only normal arcs are read, and the arcs described by marlo's toolspecific data",
         arc_.pos);
    return;
  }
  if (arc_.weighted) {
    // number reads text_, so the inscription is swapped in and then swapped back, leaving both
    // buffers as they were.
    std::swap(text_, arc_.weightText);
    // An inhibitor arc of weight 0 is a transition that never fires: it is kept.
    std::optional<int64_t> w =
        number("inscription", "arc " + quote(arc_.id), arc_.kind != arcKind::inhibitor, arc_.pos);
    std::swap(text_, arc_.weightText);
    if (!w) return;
  }
  nodeRef source{}, target{};
  std::string via;
  // An end that does not resolve yet does not fail here: the arc waits for finish, after the
  // references have been checked.
  if (resolve(arc_.source, source, via) != resolution::found ||
      resolve(arc_.target, target, via) != resolution::found) {
    deferred_.push_back(std::move(arc_));
    return;
  }
  apply(arc_, source, target);
}

// Every pop matches a push in start, skip included. The parent is read after the pop, so endText
// and endField learn what the closed element belonged to.
void document::end() {
  if (error || stack_.empty()) return;
  const ctx c = stack_.back();
  stack_.pop_back();
  const ctx parent = stack_.empty() ? ctx::doc : stack_.back();
  switch (c) {
    case ctx::text:
      endText(parent);
      break;
    case ctx::fieldName:
    case ctx::fieldInterval:
    case ctx::fieldLabel:
    case ctx::fieldType:
      endField(c, parent);
      break;
    case ctx::arc:
      endArc();
      break;
    default:
      break;
  }
}

// Resolves through references. An unknown id, a place or a broken reference chain fails at the
// position where the transition was named.
std::optional<int64_t> document::transitionOf(const transitionUse& u) {
  nodeRef node{};
  std::string via;
  if (resolve(u.id, node, via) != resolution::found || node.kind != nodeKind::transition) {
    fail(quote(u.id) + " is no transition", u.pos);
    return std::nullopt;
  }
  return node.index;
}

Status document::finish(scg::net& n) {
  const position end = here();
  if (nets_.empty()) {
    fail("no net in the document", end);
    return error;
  }
  if (nets_.size() > 1) {
    std::string names;
    for (const std::string& id : nets_) names += (names.empty() ? "" : ", ") + quote(id);
    fail("several nets in one file (" + names + "); marlo reads one net per file", secondNet_);
    return error;
  }
  // References are checked before the deferred arcs. After that every known id resolves, so a
  // deferred arc can fail only on an unknown id.
  for (const referenceRec& r : references_) {
    nodeRef node{};
    std::string via;
    const bool wantPlace = r.kind == nodeKind::referencePlace;
    const std::string what = wantPlace ? "referencePlace " : "referenceTransition ";
    switch (resolve(r.id, node, via)) {
      case resolution::found:
        break;
      case resolution::unknown:
        fail(what + quote(r.id) + " refers to the unknown id " + quote(via), r.pos);
        return error;
      case resolution::cycle:
        fail(what + quote(r.id) + " is on a cycle of references", r.pos);
        return error;
      case resolution::mismatch:
        fail(what + quote(r.id) + " refers to " + quote(via) + ", which is not a " +
                 (wantPlace ? "place" : "transition"),
             r.pos);
        return error;
    }
  }
  for (const arcRec& a : deferred_) {
    nodeRef source{}, target{};
    std::string via;
    if (resolve(a.source, source, via) != resolution::found ||
        resolve(a.target, target, via) != resolution::found) {
      fail("arc " + quote(a.id) + " refers to the unknown id " + quote(via), a.pos);
      return error;
    }
    apply(a, source, target);
    if (error) return error;
  }
  // prio is indexed by transition and collects, for each transition, those that it is written
  // over.
  std::vector<set::Set> prio(transitions_.size());
  for (const auto& [hi, lo] : prio_) {
    std::optional<int64_t> h = transitionOf(hi), l = transitionOf(lo);
    if (!h || !l) return error;
    prio[at(*h)] = set::Add(std::move(prio[at(*h)]), *l);
  }
  relation::Relation rel;
  // A firingsets element makes rel.sets present even when it lists no set.
  if (relPresent_) rel.sets.emplace();
  for (const std::vector<transitionUse>& members : sets_) {
    if (members.empty()) {
      fail("empty firing set", end);
      return error;
    }
    set::Set s;
    std::optional<int64_t> first = transitionOf(members.front());
    if (!first) return error;
    for (const transitionUse& u : members) {
      std::optional<int64_t> t = transitionOf(u);
      if (!t) return error;
      // Every member must have the label of the first. For example, a set of t1 and t2 with labels
      // a and b fails at t2.
      if (transitions_[at(*t)].label != transitions_[at(*first)].label) {
        fail("transition " + quote(u.id) + " has not the label of the first of its firing set",
             u.pos);
        return error;
      }
      s = set::Add(std::move(s), *t);
    }
    rel = relation::insert(std::move(rel), s);
  }
  // Only nodes named by marlo's data are checked. Names are counted over all places and over all
  // transitions apart, so a renamed place may share a transition's name but not another place's.
  if (!renamed_.empty()) {
    std::unordered_map<std::string_view, int64_t> placeNames, transitionNames;
    for (const placeRec& p : places_) placeNames[p.name]++;
    for (const transitionRec& t : transitions_) transitionNames[t.name]++;
    for (const renamed& r : renamed_) {
      const bool isPlace = r.kind == nodeKind::place;
      const std::string& name =
          isPlace ? places_[at(r.index)].name : transitions_[at(r.index)].name;
      if ((isPlace ? placeNames : transitionNames)[name] > 1) {
        fail(std::string(isPlace ? "two places" : "two transitions") + " named " + quote(name),
             r.pos);
        return error;
      }
    }
  }
  // Marlo's net name is taken as written, while the standard name goes through nameOf like an id.
  if (netRename_) {
    n.name = *netRename_;
  } else if (!netName_.empty()) {
    std::optional<std::string> mapped = nameOf(netName_);
    if (!mapped || !isXMLText(netName_)) {
      fail("net name " + quote(netName_) + " cannot be written as a name, even braced", end);
      return error;
    }
    n.name = std::move(*mapped);
  }
  for (size_t p = 0; p < places_.size(); p++) {
    const int64_t i = n.addPlace(std::move(places_[p].name));
    // A place with no tokens gets no atom in the initial marking.
    if (places_[p].tokens != 0) n.initialMarking.push_back(scg::atom{i, places_[p].tokens});
  }
  for (transitionRec& t : transitions_) {
    // cond starts as the input weights and takes the read weights through setifbigger. inpt holds
    // the input weights negated. delta starts as the outputs and gets each input weight negated
    // through add.
    scg::marking cond = t.in, inpt, delta = t.out;
    inpt.reserve(t.in.size());
    for (const scg::atom& a : t.in) {
      inpt.push_back(scg::atom{a.value, -a.mult});
      delta = scg::add(std::move(delta), a.value, -a.mult);
    }
    for (const scg::atom& a : t.read) cond = scg::setifbigger(std::move(cond), a.value, a.mult);
    n.addTransition(std::move(t.name), std::move(t.label), t.interval, std::move(cond),
                    std::move(t.inhibit), std::move(inpt), std::move(delta));
  }
  n.hasprio = hasprio_;
  for (size_t t = 0; t < prio.size(); t++) n.prio[t] = std::move(prio[t]);
  n.rel = std::move(rel);
  return {};
}

bool hasPrefix(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool reader::Claims(std::string_view head) const {
  // A UTF-8 byte order mark is skipped before the blanks.
  if (hasPrefix(head, "\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty() && isXMLBlank(head.front())) head.remove_prefix(1);
  return !head.empty() && head.front() == '<';
}

// Parameter entities are never parsed and any doctype start fails, so no DTD declaration is acted
// on. Input is read into expat's own buffer in 64 KiB chunks.
Status reader::Read(scg::byteSource& in, const std::string& name, scg::net& n) const {
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                 XML_ParserFree);
  if (!parser) return Error{" out of memory while reading PNML"};
  XML_Parser p = parser.get();
  document doc(p);
  XML_SetUserData(p, &doc);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetElementHandler(
      p,
      [](void* d, const XML_Char* el, const XML_Char** atts) {
        static_cast<document*>(d)->start(el, atts);
      },
      [](void* d, const XML_Char*) { static_cast<document*>(d)->end(); });
  XML_SetCharacterDataHandler(p, [](void* d, const XML_Char* s, int len) {
    static_cast<document*>(d)->characters(s, len);
  });
  // A DTD is refused at its first line, before any of its declarations is read.
  XML_SetStartDoctypeDeclHandler(p, [](void* d, const XML_Char*, const XML_Char*, const XML_Char*,
                                       int) { static_cast<document*>(d)->refuseDTD(); });
  const std::string prefix = name.empty() ? " " : " " + name + ": ";
  constexpr int chunk = 1 << 16;
  for (;;) {
    void* buf = XML_GetBuffer(p, chunk);
    if (buf == nullptr) return Error{prefix + "out of memory while reading PNML"};
    const size_t got = in.Read(static_cast<char*>(buf), chunk);
    // A read of zero bytes is passed as the final call, which lets expat report a document that
    // ends too early.
    if (XML_ParseBuffer(p, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
      // A reason recorded by fail comes before expat's error code, because stopping the parser
      // also makes expat report an error.
      if (doc.error) return Error{prefix + doc.error->text};
      return Error{
          prefix + "malformed XML (" + XML_ErrorString(XML_GetErrorCode(p)) +
          ") at line: " + scg::itoa(static_cast<int64_t>(XML_GetCurrentLineNumber(p))) +
          " column: " + scg::itoa(static_cast<int64_t>(XML_GetCurrentColumnNumber(p)) + 1)};
    }
    if (doc.error) return Error{prefix + doc.error->text};
    if (got == 0) break;
  }
  // finish returns an empty Status on success and the recorded error otherwise.
  if (doc.finish(n)) return Error{prefix + doc.error->text};
  return {};
}

}  // namespace pnml
