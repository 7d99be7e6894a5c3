#include "lang/parsertpn.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lang/operationtpn.hpp"
#include "lang/scanner.hpp"
#include "net/net.hpp"
#include "net/text.hpp"

namespace scg {

namespace {

Error loadError(const std::string& file, const token& keyword, const std::string& reason) {
  return Error{" error loading file " + file + " at " + keyword.pos.String() + ": " + reason};
}

Error innerError(const std::string& file, const token& keyword, const Error& inner) {
  return Error{" error parsing file " + file + " at " + keyword.pos.String() + ": " + inner.text};
}

// The count after dup, merge or sync, or its error; count holds the token read.
Result<int64_t> readCount(parser& p, token& count, std::string_view integerMessage) {
  count = p.scan();
  if (count.tok != tokenKind::INT) return errorAt(" found ", count, integerMessage);
  int64_t n = 0;
  if (!parseInt(count.s, n)) return errorAt(" found ", count, ", expected a number at ");
  return n;
}

// The nets of merge N or sync N: the current net, then N-1 nets popped from the stack, the top
// first. count holds the token of N, whose position the messages quote.
Result<std::vector<std::shared_ptr<net>>> combination(parser& p, token& count,
                                                      std::string_view verb,
                                                      std::string_view integerMessage) {
  Result<int64_t> n = readCount(p, count, integerMessage);
  if (!n.ok()) return n.error();
  const int64_t available = std::ssize(p.tpnstack) + 1;
  if (n.value() > available) {
    return Error{" attempt to " + std::string(verb) + " " + itoa(n.value()) + " nets in tpn, at " +
                 count.pos.String() + ", only " + itoa(available) + " available"};
  }
  std::vector<std::shared_ptr<net>> ns{p.net};
  for (int64_t i = 1; i < n.value(); i++) {
    ns.push_back(std::move(p.tpnstack.back()));
    p.tpnstack.pop_back();
  }
  return ns;
}

std::vector<const net*> pointers(const std::vector<std::shared_ptr<net>>& ns) {
  std::vector<const net*> r;
  r.reserve(ns.size());
  for (const std::shared_ptr<net>& n : ns) r.push_back(n.get());
  return r;
}

void replaceNet(parser& p, net n) {
  p.net = std::make_shared<net>(std::move(n));
  p.resetNames();
}

}  // namespace

Result<pendingLoad> openLOAD(parser& p, const token& keyword, const std::vector<fileId>& chain) {
  std::string file;
  int32_t c = p.s.read();
  while (isWhitespace(c)) c = p.s.read();
  while (c != eof && c != 0 && !isWhitespace(c)) {
    appendRune(file, c);
    c = p.s.read();
  }
  // A NUL would cut the name short where the system reads it.
  if (c == 0) {
    appendRune(file, c);
    return Error{" found " + quote(file) + ", expected a file name at " + keyword.pos.String()};
  }
  // The end of the input ends a name as a blank does.
  if (file.empty()) {
    return Error{" found " + quote(file) + ", expected a file name at " + keyword.pos.String() +
                 " (path not supported yet)"};
  }
  // A relative name is looked for beside the file that holds the load, as #include "..." is,
  // then from the working directory, where files written for it have always found theirs.
  std::string path = file;
  struct stat st {};
  if (file.front() != '/' && !p.dir.empty()) {
    std::string beside = p.dir;
    if (beside.back() != '/') beside += '/';
    beside += file;
    if (::stat(beside.c_str(), &st) == 0) path = std::move(beside);
  }
  auto in = std::make_unique<std::ifstream>();
  errno = 0;
  in->open(path, std::ios::binary);
  if (!in->is_open()) return loadError(file, keyword, openError(file, errno));
  // Opening a directory succeeds, and reading it would give an empty net.
  if (::stat(path.c_str(), &st) != 0) return loadError(file, keyword, openError(file, errno));
  if (S_ISDIR(st.st_mode)) return loadError(file, keyword, openError(file, EISDIR));
  const fileId id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  if (std::find(chain.begin(), chain.end(), id) != chain.end()) {
    return loadError(file, keyword, "load cycle, the file is already being loaded");
  }
  std::string dir = loadDir(path);
  return pendingLoad{std::move(file), keyword, std::move(in), id, std::move(dir)};
}

Status finishLOAD(parser& p, const pendingLoad& load, parser& inner, const Status& parsed) {
  const std::string& file = load.file;
  const token& keyword = load.keyword;
  if (int err = inner.s.readError()) return loadError(file, keyword, readError(file, err));
  if (parsed) return innerError(file, keyword, *parsed);
  // A file that starts with load pushes its initial empty net; such empty nets are no result.
  if (std::any_of(inner.tpnstack.begin(), inner.tpnstack.end(),
                  [](const auto& n) { return n->nplaces() > 0 || n->ntrans() > 0; })) {
    return Error{" tpn file has too many results at " + keyword.pos.String()};
  }
  if (Status err = inner.net->prioclosure()) return innerError(file, keyword, *err);
  p.tpnstack.push_back(std::move(p.net));
  p.net = std::move(inner.net);
  // A chain of loads that each add to the net would otherwise index the whole net once per file.
  p.adoptNames(inner);
  return {};
}

Status parseDUP(parser& p) {
  token count;
  Result<int64_t> n = readCount(p, count, ", expected an integer at ");
  if (!n.ok()) return n.error();
  if (!fitsInMemory(n.value(), netBytes(*p.net))) {
    return errorAt(" found ", count, ", more copies than memory can hold at ");
  }
  for (int64_t i = 0; i < n.value(); i++)
    p.tpnstack.push_back(std::make_shared<net>(p.net->Clone()));
  return {};
}

Status parseREN(parser& p, const token& keyword) {
  std::vector<std::string> fresh, old;
  for (;;) {
    token k = p.scan();
    if (k.tok == tokenKind::IDENT) {
      (fresh.size() == old.size() ? fresh : old).push_back(k.s);
    } else if (k.tok == tokenKind::SLASH) {
      if (fresh.size() == old.size()) fresh.emplace_back();
    } else {
      p.unscan();
      break;
    }
  }
  if (fresh.empty()) return Error{" renaming list empty at " + keyword.pos.String()};
  if (fresh.size() != old.size()) {
    return Error{" problem with renaming list at " + keyword.pos.String()};
  }
  std::unordered_map<std::string, size_t> firstPair;
  for (size_t j = 0; j < old.size(); j++) firstPair.try_emplace(old[j], j);
  for (std::string& l : p.net->label) {
    auto it = firstPair.find(l);
    if (it != firstPair.end()) l = fresh[it->second];
  }
  return {};
}

Status parseMERGE(parser& p) {
  token count;
  auto ns = combination(p, count, "merge", ", expected an integer at ");
  if (!ns.ok()) return ns.error();
  replaceNet(p, mergeNet(pointers(ns.value())));
  return {};
}

Status parseSYNC(parser& p) {
  token count;
  auto ns = combination(p, count, "sync", ", expected an integer at ");
  if (!ns.ok()) {
    // The one message that differs from merge's.
    if (count.tok != tokenKind::INT) {
      return Error{ns.error().text + " (e.g. \"sync 2\")"};
    }
    return ns.error();
  }
  Result<net> r = syncNet(pointers(ns.value()));
  if (!r.ok()) {
    return Error{" problem syncing nets in tpn, at " + count.pos.String() + ": " + r.error().text};
  }
  replaceNet(p, std::move(r.value()));
  return {};
}

Status parseREMOVE(parser& p) {
  token label = p.scan();
  if (label.tok != tokenKind::IDENT)
    return errorAt(" found ", label, ", expected a label name at ");
  replaceNet(p, removeNet(*p.net, label.s));
  return {};
}

Status parseINTERSECT(parser& p, const token& keyword) {
  if (p.tpnstack.empty()) {
    return Error{"attempt to intersect two nets in tpn, at " + keyword.pos.String() +
                 ", only one available"};
  }
  std::vector<std::string> labs;
  for (token k = p.scan(); k.tok == tokenKind::IDENT; k = p.scan()) labs.push_back(k.s);
  p.unscan();
  std::shared_ptr<net> second = std::move(p.tpnstack.back());
  p.tpnstack.pop_back();
  Result<net> r = intersectNet(*p.net, *second, labs);
  if (!r.ok()) {
    return Error{" problem intersecting nets in tpn, at " + keyword.pos.String() + ": " +
                 r.error().text};
  }
  replaceNet(p, std::move(r.value()));
  return {};
}

}  // namespace scg
