/*
 * Serialises a net to a PNML place/transition document held in one string. Every name is first
 * checked to be writable as XML text. A single idMaker then gives each place, transition, arc, the
 * net and the page an id, so no two elements share one. Places, then transitions, then arcs go
 * inside one page. Whatever the standard grammar has no room for goes into toolspecific elements
 * between marloOpen and marloClose: names that nameOf does not give back from their id, intervals,
 * labels, read and inhibitor arcs, priorities and firing sets.
 */
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "net/interval.hpp"
#include "net/naming.hpp"
#include "net/text.hpp"
#include "pnml/names.hpp"
#include "pnml/pnml.hpp"

namespace pnml {

namespace {

constexpr std::string_view marloOpen = "<toolspecific tool=\"marlo\" version=\"1\">";
constexpr std::string_view marloClose = "</toolspecific>";

// Appends s with XML's special characters written as entities. A quote is escaped only inside
// attributes, where it would end the value, and a carriage return is escaped in both places. For
// example a"b becomes a&quot;b in an attribute but stays a"b in element text.
void escape(std::string& out, std::string_view s, bool attribute) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      // Blanks other than the space are kept as they are only outside attributes.
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

// An id most tools take: a letter or "_", then letters, digits, "_", "-" and ".".
bool isPlainId(std::string_view s) {
  // Here "_" counts as a letter, so "_x" passes; digits, "-" and "." are accepted, but never as
  // the first character.
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (s.empty() || !letter(s[0])) return false;
  for (char c : s) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

// Ids for names: the name without braces when nothing else has it, else prefix and a number.
class idMaker {
 public:
  // The id of name when it can be its own, else empty.
  std::string own(const std::string& name) {
    // The first caller with a given core keeps it. A second name with the same core, or a core
    // that is not a plain id, gets the empty string and must then take a fresh id.
    std::string id(scg::nameCore(name));
    if (!isPlainId(id) || !used_.insert(id).second) return "";
    return id;
  }
  std::string fresh(const std::string& prefix) {
    // Each prefix keeps its own counter across calls and skips numbers already taken. For example,
    // with p2 claimed by own, the first call gives p1 and the second goes to p2, finds it taken
    // and returns p3.
    int64_t& counter = counters_[prefix];
    for (;;) {
      std::string id(prefix);
      scg::appendInt(id, ++counter);
      if (used_.insert(id).second) return id;
    }
  }
  std::string named(std::string_view wanted) {
    // Returns the wanted id while it is still free; otherwise it returns the wanted id followed by
    // the next number of its own counter, e.g. "net" and then "net1".
    std::string id(wanted);
    return used_.insert(id).second ? id : fresh(id);
  }

 private:
  std::unordered_set<std::string> used_;
  std::map<std::string, int64_t> counters_;
};

// The ids of a list of names: their own where they can, then fresh ones.
std::vector<std::string> idsOf(idMaker& ids, const std::vector<std::string>& names,
                               const std::string& prefix) {
  std::vector<std::string> out;
  out.reserve(names.size());
  // Works in two passes: every name that can keep its own id claims it before any fresh id is
  // drawn. This way a fresh p1 can never take the id that a later place named p1 would have kept.
  for (const std::string& name : names) out.push_back(ids.own(name));
  for (std::string& id : out) {
    if (id.empty()) id = ids.fresh(prefix);
  }
  return out;
}

// Appends <tag>text</tag>, with the text escaped as element content; the tag itself is written
// unescaped.
void element(std::string& out, std::string_view tag, std::string_view text) {
  out += '<';
  out += tag;
  out += '>';
  escape(out, text, false);
  out += "</";
  out += tag;
  out += '>';
}

// Writes the PNML form of a labelled value: <tag><text>…</text></tag>.
void textElement(std::string& out, std::string_view tag, std::string_view text) {
  out += '<';
  out += tag;
  out += '>';
  element(out, "text", text);
  out += "</";
  out += tag;
  out += '>';
}

void attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  escape(out, value, true);
  out += '"';
}

void arc(std::string& out, idMaker& ids, const std::string& source, const std::string& target,
         int64_t weight, std::string_view type) {
  out += "      <arc";
  // Arc ids come from the "a" counter, so arcs are numbered in the order they are written.
  attr(out, "id", ids.fresh("a"));
  attr(out, "source", source);
  attr(out, "target", target);
  // An arc of weight 1 with no type is PNML's default and becomes an empty element. Any other
  // weight goes into an inscription, and a type such as read or inhibitor goes into a toolspecific
  // element.
  if (weight == 1 && type.empty()) {
    out += "/>\n";
    return;
  }
  out += '>';
  if (weight != 1) {
    std::string w;
    scg::appendInt(w, weight);
    textElement(out, "inscription", w);
  }
  if (!type.empty()) {
    out += marloOpen;
    element(out, "type", type);
    out += marloClose;
  }
  out += "</arc>\n";
}

// Consumes the next entry of the sorted marking m when that entry is for place p. present tells
// whether it was, and the result is its count, or 0 when there is no entry. next moves only on a
// match, so each entry is read exactly once as p rises.
int64_t valueAt(const scg::marking& m, size_t& next, int64_t p, bool& present) {
  present = next < m.size() && m[next].value == p;
  return present ? m[next++].mult : 0;
}

}  // namespace

scg::Result<std::string> String(const scg::net& n) {
  auto bad = [](std::string_view what, const std::string& s) {
    return scg::Error{std::string(what) + " " + scg::quote(s) + " cannot be written in XML"};
  };
  // All names are checked before anything is written, so an error never comes with a partial
  // document.
  if (!isXMLText(n.name)) return bad("net name", n.name);
  for (const std::string& p : n.places) {
    if (!isXMLText(p)) return bad("place", p);
  }
  for (size_t t = 0; t < n.trans.size(); t++) {
    if (!isXMLText(n.trans[t])) return bad("transition", n.trans[t]);
    if (!isXMLText(n.label[t])) return bad("label", n.label[t]);
  }
  idMaker ids;
  // Places claim their ids before transitions, so a transition whose name equals a place's id gets
  // a fresh t-number. The net and page ids are drawn last.
  const std::vector<std::string> pid = idsOf(ids, n.places, "p");
  const std::vector<std::string> tid = idsOf(ids, n.trans, "t");
  const std::string core(scg::nameCore(n.name));
  // The net id is the core of the net's name when that core is a plain id, else "net"; named
  // numbers it when a place or transition already holds it.
  std::string netId = isPlainId(core) ? ids.named(core) : ids.named("net");
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<pnml xmlns=\"http://www.pnml.org/version-2009/grammar/pnml\">\n  <net";
  attr(out, "id", netId);
  attr(out, "type", ptnetType);
  out += ">\n";
  if (!n.name.empty()) {
    out += "    ";
    textElement(out, "name", core);
    out += '\n';
  }
  out += "    <page";
  attr(out, "id", ids.named("page"));
  out += ">\n";
  size_t marked = 0;
  for (size_t p = 0; p < n.places.size(); p++) {
    out += "      <place";
    attr(out, "id", pid[p]);
    // initialMarking is walked with a cursor that only moves forward, which relies on its entries
    // being sorted by place. For example, entries for places 0 and 3 give those places their
    // counts and give places 1 and 2 zero tokens.
    const auto pi = static_cast<int64_t>(p);
    while (marked < n.initialMarking.size() && n.initialMarking[marked].value < pi) marked++;
    const int64_t tokens = marked < n.initialMarking.size() && n.initialMarking[marked].value == pi
                               ? n.initialMarking[marked].mult
                               : 0;
    // When nameOf does not give back the place's name from its id, the full name is kept in a
    // toolspecific element.
    const bool renamed = nameOf(pid[p]) != n.places[p];
    if (tokens == 0 && !renamed) {
      out += "/>\n";
      continue;
    }
    out += '>';
    if (renamed) {
      out += marloOpen;
      element(out, "name", n.places[p]);
      out += marloClose;
    }
    if (tokens != 0) {
      std::string k;
      scg::appendInt(k, tokens);
      textElement(out, "initialMarking", k);
    }
    out += "</place>\n";
  }
  for (size_t t = 0; t < n.trans.size(); t++) {
    out += "      <transition";
    attr(out, "id", tid[t]);
    const bool renamed = nameOf(tid[t]) != n.trans[t];
    // A transition gets a body only for a renamed id, a non-default static interval or a label;
    // all three share one toolspecific element.
    const bool timed = n.staticInterval[t] != scg::defaultInterval();
    if (!renamed && !timed && n.label[t].empty()) {
      out += "/>\n";
      continue;
    }
    out += '>';
    out += marloOpen;
    if (renamed) element(out, "name", n.trans[t]);
    if (timed) element(out, "interval", n.staticInterval[t].String());
    if (!n.label[t].empty()) element(out, "label", n.label[t]);
    out += marloClose;
    out += "</transition>\n";
  }
  for (size_t t = 0; t < n.trans.size(); t++) {
    // The four markings list their places in increasing order: one walk over them all.
    const scg::marking& inpt = n.inpt[t];
    const scg::marking& delta = n.delta[t];
    const scg::marking& inhib = n.inhibcond[t];
    const scg::marking& cond = n.cond[t];
    size_t next[4] = {0, 0, 0, 0};
    for (;;) {
      // p is the smallest place still unread in any of the four lists. It stays -1 once all four
      // are consumed, which ends the walk for this transition.
      int64_t p = -1;
      const scg::marking* lists[] = {&inpt, &delta, &inhib, &cond};
      for (size_t k = 0; k < 4; k++) {
        if (next[k] < lists[k]->size()) {
          int64_t v = (*lists[k])[next[k]].value;
          if (p < 0 || v < p) p = v;
        }
      }
      if (p < 0) break;
      bool present = false, inhibited = false;
      // Input counts are negated back here, and the output weight is delta plus the input. For
      // example, input -2 and delta 1 give in=2 and o=3: an arc of weight 2 in and one of weight 3
      // out.
      const int64_t in = scg::negate(valueAt(inpt, next[0], p, present));
      const int64_t d = valueAt(delta, next[1], p, present);
      const int64_t threshold = valueAt(inhib, next[2], p, inhibited);
      const int64_t c = valueAt(cond, next[3], p, present);
      const std::string& place = pid[static_cast<size_t>(p)];
      if (in > 0) arc(out, ids, place, tid[t], in, "");
      const int64_t o = scg::detail::satAdd(d, in);
      if (o > 0) arc(out, ids, tid[t], place, o, "");
      // A read arc is written only when the condition asks for more than the input arc already
      // takes, and it carries the condition's count. An inhibitor arc is written whenever
      // inhibcond has an entry for the place, with that entry as threshold.
      if (c > in) arc(out, ids, place, tid[t], c, "read");
      if (inhibited) arc(out, ids, place, tid[t], threshold, "inhibitor");
    }
  }
  out += "    </page>\n";
  // The net-level toolspecific element is written only when it has something to hold: a name that
  // nameOf does not give back, priorities or firing sets.
  const bool renamed = !n.name.empty() && nameOf(core) != n.name;
  if (renamed || n.hasprio || n.rel.present()) {
    out += "    ";
    out += marloOpen;
    out += '\n';
    if (renamed) {
      out += "      ";
      element(out, "name", n.name);
      out += '\n';
    }
    if (n.hasprio) {
      out += "      <priorities>\n";
      // Transitions with an empty prio list get no priority element; each other transition lists
      // its prio entries as over elements, by id.
      for (size_t t = 0; t < n.prio.size(); t++) {
        if (n.prio[t].empty()) continue;
        out += "        <priority";
        attr(out, "transition", tid[t]);
        out += '>';
        for (int64_t u : n.prio[t]) {
          out += "<over";
          attr(out, "transition", tid[static_cast<size_t>(u)]);
          out += "/>";
        }
        out += "</priority>\n";
      }
      out += "      </priorities>\n";
    }
    if (n.rel.present()) {
      out += "      <firingsets>\n";
      // Each firing set becomes one set element with a member per transition, in the set's own
      // order.
      for (const set::Set& group : *n.rel.sets) {
        out += "        <set>";
        for (int64_t t : group) {
          out += "<member";
          attr(out, "transition", tid[static_cast<size_t>(t)]);
          out += "/>";
        }
        out += "</set>\n";
      }
      out += "      </firingsets>\n";
    }
    out += "    ";
    out += marloClose;
    out += '\n';
  }
  out += "  </net>\n</pnml>\n";
  return out;
}

}  // namespace pnml
