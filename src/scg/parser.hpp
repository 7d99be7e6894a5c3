#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scg/errors.hpp"
#include "scg/net.hpp"
#include "scg/scanner.hpp"
#include "scg/token.hpp"
#include "set/set.hpp"

namespace scg {

/// A file by identity (device and inode), whatever name reached it.
struct fileId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool operator==(const fileId&) const = default;
};

/// before + the quoted token text + after + the token's position: the form of most messages.
Error errorAt(std::string_view before, const token& t, std::string_view after);

/// Reads one net file into a net. Declarations fill the current net; new pushes it on tpnstack
/// and starts an empty one. A parser serves one input and is used once.
class parser {
 public:
  /// A parser over source with an empty current net, an empty stack and empty name maps.
  explicit parser(std::istream& source);

  /// Reads the whole input; on success the result is net. The first error ends parsing and
  /// leaves net partly built. A read of the input that fails is an error, never its end.
  [[nodiscard]] Status parse();

  /// The next token: tok again when it was pushed back, else the scanner's next token.
  token scan();
  /// Pushes tok back: the next scan delivers it again. One token of push-back.
  void unscan();

  /// The index of the transition named name, created (empty label, void interval, empty
  /// markings and prio set) when the name is new.
  int64_t checkTR(const std::string& name);
  /// The index of the place named name, appended to places when the name is new.
  int64_t checkPL(const std::string& name);
  /// The index of the existing transition named by an IDENT token.
  Result<int64_t> testTR(const token& t);
  /// Adds a class of transitions to rel, which starts as the singletons of the transitions
  /// declared so far when it is absent.
  void checkPXL(const set::Set& cls);

  /// The current net was replaced (new and the composition commands): the name maps are
  /// rebuilt from its lists, first index of a name winning, before a declaration next uses them.
  void resetNames();

  /// One declaration each, called once its keyword has been read; the token that ends it is
  /// pushed back.
  [[nodiscard]] Status parseTR();
  [[nodiscard]] Status parsePL();
  [[nodiscard]] Status parseNOTE();
  [[nodiscard]] Status parsePRIO();
  [[nodiscard]] Status parsePXL();

  scanner s;
  std::shared_ptr<scg::net> net;
  /// Nets set aside by new; the top is the last element.
  std::vector<std::shared_ptr<scg::net>> tpnstack;
  /// Name to index of the places and transitions of the current net. An entry is trusted only
  /// when the net's list holds that name at that index, so stale entries never index past it.
  std::unordered_map<std::string, int64_t> pl;
  std::unordered_map<std::string, int64_t> tr;
  token tok;
  bool ahead = false;
  /// The files being loaded, outermost first, down to the one this parser reads: a load of one
  /// of them is a cycle.
  std::vector<fileId> loading;

 private:
  // parse, without the check of the reads.
  Status parseAll();
  // The index of a known transition, or -1.
  int64_t lookupTR(const std::string& name);
  // Rebuilds the name maps when resetNames asked for it.
  void indexNames();

  bool namesStale_ = false;
};

}  // namespace scg
