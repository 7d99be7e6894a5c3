/*
 * Reads the textual net format into a net, one token at a time with a single token of lookahead
 * (scan/unscan), and hands each keyword to its parse routine. Places and transitions are found or
 * created through the name maps pl and tr. When marked stale, these maps are rebuilt from the
 * current net on the next lookup. LOAD is handled in parse without recursion: each opened file
 * gets its own inner parser on a stack of frames, and finishLOAD passes its outcome to the parser
 * below it. Arcs are accumulated with 64-bit overflow checks, and intervals that hold no instant
 * are refused.
 */
#include "lang/parser.hpp"

#include <string_view>
#include <utility>

#include "lang/parsertpn.hpp"
#include "net/errors.hpp"
#include "net/interval.hpp"
#include "net/marking.hpp"
#include "net/text.hpp"
#include "relation/relation.hpp"

namespace scg {

namespace {

size_t at(int64_t i) { return static_cast<size_t>(i); }

Error overflowAt(const token& t) {
  return errorAt(" found ", t, ", marking overflows 64 bits at ");
}

// Whether m(p) + k fits 64 bits.
bool fits(const marking& m, int64_t p, int64_t k) {
  int64_t sum = 0;
  // k may be negative, since input arcs subtract their weight.
  return !__builtin_add_overflow(get(m, p), k, &sum);
}

// The interval of a normalised constraint text such as "[ 2 5 ]" or "] 0 w [".
bool parseInterval(std::string_view text, TimeInterval& out) {
  // Fields are left bracket, lower bound, upper bound or w for no bound, and right bracket. "[ 2 5
  // ]" is closed 2 to closed 5, and "] 0 w [" is open 0 with no upper bound. A right "[" means
  // open.
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      i++;
      continue;
    }
    size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    fields.push_back(text.substr(i, j - i));
    i = j;
  }
  if (fields.size() != 4) return false;
  Bound left{fields[0] == "[" ? BCLOSED : BOPEN, 0};
  if (!parseInt(fields[1], left.value)) return false;
  Bound right{BINF, 0};
  if (fields[2] != "w") {
    if (!parseInt(fields[2], right.value) || right.value < left.value) return false;
    right.kind = fields[3] == "[" ? BOPEN : BCLOSED;
    // ]a,a], [a,a[ and ]a,a[ hold no instant: a transition could never fire in them.
    if (right.value == left.value && (left.kind == BOPEN || right.kind == BOPEN)) return false;
  }
  out = TimeInterval{left, right};
  return true;
}

}  // namespace

Error errorAt(std::string_view before, const token& t, std::string_view after) {
  std::string text(before);
  text += quote(t.s);
  text += after;
  text += t.pos.String();
  return Error{std::move(text)};
}

std::string loadDir(const std::string& file) {
  // "a/b/c.net" gives "a/b", "/c.net" gives "/", and "c.net" gives "".
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : file.substr(0, slash);
}

parser::parser(std::istream& source, inputFormat format)
    : s(source), net(std::make_shared<scg::net>()), format_(std::move(format)) {
  dir = format_.dir;
}

token parser::scan() {
  // Only one token can be pushed back: calling unscan twice still re-delivers just the last
  // scanned token.
  if (ahead) {
    ahead = false;
    return tok;
  }
  tok = s.scan();
  return tok;
}

void parser::unscan() { ahead = true; }

Status parser::parse() {
  // The parsers of the files being loaded, innermost last: a chain of loads as long as the
  // number of open files allows takes no stack.
  struct frame {
    pendingLoad load;
    std::unique_ptr<parser> inner;
  };
  std::vector<frame> frames;
  // chain lists the files on the current path of loads and is handed to openLOAD with each LOAD.
  std::vector<fileId> chain = loading;
  parser* cur = this;
  for (;;) {
    std::optional<pendingLoad> load;
    Status st = cur->parseAll(chain, load);
    // A LOAD ends parseAll successfully with load set. cur is suspended and a new inner parser
    // reads the opened file.
    if (!st && load) {
      chain.push_back(load->id);
      // A loaded file is named by the load's own message.
      auto inner = std::make_unique<parser>(*load->in, inputFormat{format_.foreign, "", load->dir});
      cur = inner.get();
      frames.push_back(frame{std::move(*load), std::move(inner)});
      continue;
    }
    // cur has ended with st: its load ends in the parser below it, which goes on or, on an
    // error, ends too.
    for (;;) {
      if (frames.empty()) {
        // A failed read ends the input early: whatever was parsed up to it is no result.
        if (int err = s.readError()) {
          return Error{" read error at " + s.pos.String() + ": " + systemReason(err)};
        }
        return st;
      }
      frame done = std::move(frames.back());
      frames.pop_back();
      chain.pop_back();
      cur = frames.empty() ? this : frames.back().inner.get();
      // If finishLOAD succeeds, the outer loop resumes cur just after its LOAD. If it fails, the
      // error is passed down frame by frame.
      st = finishLOAD(*cur, done.load, *done.inner, st);
      if (!st) break;
    }
  }
}

Status parser::parseAll(const std::vector<fileId>& chain, std::optional<pendingLoad>& load) {
  if (!begun_) {
    begun_ = true;
    // The foreign reader is tried once, before the first token, on the raw bytes. If it claims the
    // input, it reads the whole net.
    if (format_.foreign != nullptr && format_.foreign->Claims(s.bytes().Peek())) {
      return format_.foreign->Read(s.bytes(), format_.name, *net);
    }
  }
  for (;;) {
    token k = scan();
    Status st;
    switch (k.tok) {
      case tokenKind::EOF_:
        return {};
      case tokenKind::TR:
        st = parseTR();
        break;
      case tokenKind::PL:
        st = parsePL();
        break;
      case tokenKind::NOTE:
        st = parseNOTE();
        break;
      case tokenKind::PRIO:
        st = parsePRIO();
        break;
      case tokenKind::PXL:
        st = parsePXL();
        break;
      case tokenKind::NET: {
        token name = scan();
        if (name.tok != tokenKind::IDENT) {
          return errorAt(" found ", name, "; expected identifier after NET at ");
        }
        net->name = name.s;
        break;
      }
      case tokenKind::NEW:
        // NEW shelves the current net on tpnstack and starts an empty one. Because the name maps
        // are cleared, names from then on refer to the new net.
        tpnstack.push_back(std::move(net));
        net = std::make_shared<scg::net>();
        resetNames();
        break;
      case tokenKind::LOAD: {
        Result<pendingLoad> opened = openLOAD(*this, k, chain);
        if (!opened.ok()) return opened.error();
        // The rest of this file is read only after the loaded file has finished.
        load = std::move(opened.value());
        return {};
      }
      case tokenKind::REN:
        st = parseREN(*this, k);
        break;
      case tokenKind::INTERSECT:
        st = parseINTERSECT(*this, k);
        break;
      case tokenKind::DUP:
        st = parseDUP(*this);
        break;
      case tokenKind::MERGE:
        st = parseMERGE(*this);
        break;
      case tokenKind::SYNC:
        st = parseSYNC(*this);
        break;
      case tokenKind::REMOVE:
        st = parseREMOVE(*this);
        break;
      default:
        return errorAt(" found ", k, "; expected keywords, ");
    }
    if (st) return st;
  }
}

void parser::resetNames() {
  pl.clear();
  tr.clear();
  // Marking the maps stale makes the next lookup re-index them from the current net.
  namesStale_ = true;
}

void parser::adoptNames(parser& inner) {
  pl = std::move(inner.pl);
  tr = std::move(inner.tr);
  namesStale_ = inner.namesStale_;
}

void parser::indexNames() {
  if (!namesStale_) return;
  namesStale_ = false;
  // try_emplace keeps an existing entry, so for a duplicated name the first index wins. Stale
  // entries are caught by the checks in the lookups.
  for (int64_t p = 0; p < net->nplaces(); p++) pl.try_emplace(net->places[at(p)], p);
  for (int64_t t = 0; t < net->ntrans(); t++) tr.try_emplace(net->trans[at(t)], t);
}

int64_t parser::lookupTR(const std::string& name) {
  indexNames();
  auto it = tr.find(name);
  if (it == tr.end()) return -1;
  int64_t t = it->second;
  // An entry counts only if it still names a transition with that name in the current net.
  // Otherwise the name is treated as unknown.
  return t >= 0 && t < net->ntrans() && net->trans[at(t)] == name ? t : -1;
}

int64_t parser::checkTR(const std::string& name) {
  int64_t t = lookupTR(name);
  if (t >= 0) return t;
  // An unknown transition is created unlabelled with voidInterval. parseTR then gives it the
  // default interval.
  t = net->addTransition(name, "", voidInterval());
  tr[name] = t;
  return t;
}

int64_t parser::checkPL(const std::string& name) {
  indexNames();
  auto it = pl.find(name);
  if (it != pl.end() && it->second >= 0 && it->second < net->nplaces() &&
      net->places[at(it->second)] == name) {
    return it->second;
  }
  int64_t p = net->addPlace(name);
  pl[name] = p;
  return p;
}

Result<int64_t> parser::testTR(const token& t) {
  if (t.tok != tokenKind::IDENT) return errorAt(" found ", t, ", expected identifier at ");
  int64_t i = lookupTR(t.s);
  if (i < 0) return errorAt(" found ", t, ", expected valid transition name at ");
  return i;
}

void parser::checkPXL(const set::Set& cls) {
  if (!net->rel.present()) net->rel = relation::New(net->ntrans());
  net->rel = relation::AddL(net->rel, cls);
}

Status parser::parseTR() {
  token name = scan();
  if (name.tok != tokenKind::IDENT) {
    return errorAt(" found ", name, ", expected valid transition name at ");
  }
  size_t t = at(checkTR(name.s));
  // Each TR statement resets the interval to the default, even for an existing transition, unless
  // a timing constraint follows.
  net->staticInterval[t] = defaultInterval();
  bool afterArrow = false;
  for (;;) {
    token k = scan();
    switch (k.tok) {
      case tokenKind::ARROW:
        afterArrow = true;
        break;
      case tokenKind::IDENT: {
        int64_t p = checkPL(k.s);
        // After a place comes an inhibitor or read marker, a STAR weight, or nothing. With nothing
        // the weight is 1 and the token is pushed back.
        token weight = scan();
        if (weight.tok == tokenKind::INHIBITOR) {
          net->inhibcond[t] =
              setiflower(std::move(net->inhibcond[t]), p, saturatedDigits(weight.s));
          break;
        }
        if (weight.tok == tokenKind::READ) {
          net->cond[t] = setifbigger(std::move(net->cond[t]), p, saturatedDigits(weight.s));
          break;
        }
        int64_t m = 1;
        if (weight.tok == tokenKind::STAR) {
          m = saturatedDigits(weight.s);
        } else {
          unscan();
          // With no explicit weight, an overflow error points at the place name instead.
          weight = k;
        }
        // For "t a*2 -> b": delta gets a -2 and b +1, inpt gets a -2, and cond gets a 2.
        if (afterArrow) {
          if (!fits(net->delta[t], p, m)) return overflowAt(weight);
          net->delta[t] = add(std::move(net->delta[t]), p, m);
        } else {
          // All three additions are checked before any is made, so a failure leaves the
          // transition's arcs as they were.
          if (!fits(net->delta[t], p, -m) || !fits(net->inpt[t], p, -m) ||
              !fits(net->cond[t], p, m)) {
            return overflowAt(weight);
          }
          net->delta[t] = add(std::move(net->delta[t]), p, -m);
          net->inpt[t] = add(std::move(net->inpt[t]), p, -m);
          net->cond[t] = add(std::move(net->cond[t]), p, m);
        }
        break;
      }
      case tokenKind::TIMINGC: {
        TimeInterval interval;
        if (!parseInterval(k.s, interval)) {
          return Error{" in timing interval, " + k.s + " at " + k.pos.String()};
        }
        net->staticInterval[t] = interval;
        break;
      }
      case tokenKind::LABEL:
        net->label[t] = k.s;
        break;
      default:
        // Any other token ends the statement and is left for parseAll.
        unscan();
        return {};
    }
  }
}

Status parser::parsePL() {
  token name = scan();
  if (name.tok != tokenKind::IDENT) {
    return errorAt(" found ", name, ", expected valid place name at ");
  }
  int64_t p = checkPL(name.s);
  token k = scan();
  // The label, if present, is skipped. Without a marking the place is declared with no tokens, and
  // the token is pushed back.
  if (k.tok == tokenKind::LABEL) k = scan();
  if (k.tok != tokenKind::MARKING) {
    unscan();
    return {};
  }
  int64_t m = saturatedDigits(k.s);
  if (!fits(net->initialMarking, p, m)) return overflowAt(k);
  net->initialMarking = add(std::move(net->initialMarking), p, m);
  return {};
}

Status parser::parseNOTE() {
  token k = scan();
  // A note is checked for its shape and then discarded.
  if (k.tok != tokenKind::IDENT) return errorAt(" found ", k, ", expected a note identifier at ");
  k = scan();
  if (k.tok != tokenKind::INT) return errorAt(" found ", k, ", expected a note index at ");
  k = scan();
  if (k.tok != tokenKind::IDENT) return errorAt(" found ", k, ", expected a note body at ");
  return {};
}

Status parser::parsePRIO() {
  set::Set left, right;
  token k;
  for (;;) {
    k = scan();
    if (k.tok == tokenKind::GT || k.tok == tokenKind::LT) break;
    if (k.tok != tokenKind::IDENT) return errorAt("found ", k, ", expected priority > or < at ");
    int64_t t = lookupTR(k.s);
    if (t < 0) return errorAt("found ", k, ", expected valid transition identifier at ");
    left = set::Add(std::move(left), t);
  }
  // "a b > c d" adds {c,d} to the sets of a and b, while "<" reverses the roles. Every name must
  // already be a known transition.
  bool greater = k.tok == tokenKind::GT;
  for (;;) {
    k = scan();
    if (k.tok != tokenKind::IDENT) break;
    int64_t t = lookupTR(k.s);
    if (t < 0) return errorAt("found ", k, ", expected valid transition identifier at ");
    right = set::Add(std::move(right), t);
  }
  net->hasprio = true;
  // prio is grown so that every transition has a set. Transitions added later may lie past its
  // end, which the users of prio check for.
  if (std::ssize(net->prio) < net->ntrans()) net->prio.resize(at(net->ntrans()));
  const set::Set& over = greater ? right : left;
  for (int64_t t : greater ? left : right) net->prio[at(t)] = set::Union(net->prio[at(t)], over);
  // The token that ended the right-hand list is pushed back.
  unscan();
  return {};
}

Status parser::parsePXL() {
  Result<int64_t> first = testTR(scan());
  if (!first.ok()) return first.error();
  set::Set cls{first.value()};
  // Every transition of a class must carry the label of the first transition in it.
  const std::string reference = net->label[at(first.value())];
  for (;;) {
    token k = scan();
    if (k.tok != tokenKind::IDENT) break;
    Result<int64_t> t = testTR(k);
    if (!t.ok()) return t.error();
    if (net->label[at(t.value())] != reference) {
      return Error{" transition " + quote(k.s) + " has not the expected label at " +
                   k.pos.String()};
    }
    cls = set::Add(std::move(cls), t.value());
  }
  // Without a partition, the net first gets the singleton one, and then the class is added with
  // AddL.
  checkPXL(cls);
  unscan();
  return {};
}

}  // namespace scg
