#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lang/scanner.hpp"
#include "lang/token.hpp"
#include "net/errors.hpp"
#include "net/net.hpp"
#include "set/set.hpp"

namespace scg {

/// A file by identity (device and inode), whatever name reached it.
struct fileId {
  uint64_t dev = 0;
  uint64_t ino = 0;
  bool operator==(const fileId&) const = default;
};

/// A load command whose file is open and waits to be parsed: its name as written, its keyword
/// (whose position the messages quote), the stream, the file's identity and the directory that
/// its own relative loads start from.
struct pendingLoad {
  std::string file;
  token keyword;
  std::unique_ptr<std::ifstream> in;
  fileId id;
  std::string dir;
};

/// The directory part of the path file, where the relative loads of that file are looked for
/// first: all before its last "/" ("/" for a file of the root), "" when it has none.
std::string loadDir(const std::string& file);

/// A reader of nets written in another format than the net language, handed every input whose
/// first bytes it claims: the file given to marlo and each loaded file.
class netReader {
 public:
  virtual ~netReader() = default;
  /// Whether an input that starts with head (its first bytes, a few thousand at most) is in
  /// this format.
  virtual bool Claims(std::string_view head) const = 0;
  /// Reads the whole of in into n, an empty net, through the net builder. name, when not empty,
  /// names the input in the messages (a loaded file is named by the load message instead).
  [[nodiscard]] virtual Status Read(byteSource& in, const std::string& name, net& n) const = 0;
};

/// How an input is read besides the net language: the reader of another format (none: the net
/// language only) and the name of the input in that reader's messages.
struct inputFormat {
  const netReader* foreign = nullptr;
  std::string name;
  /// Where the relative loads of the input are looked for first (see loadDir).
  std::string dir{};
};

/// before + the quoted token text + after + the token's position: the form of most messages.
Error errorAt(std::string_view before, const token& t, std::string_view after);

/// Reads one net file into a net. Declarations fill the current net; new pushes it on tpnstack
/// and starts an empty one. A parser serves one input and is used once.
class parser {
 public:
  /// A parser over source with an empty current net, an empty stack and empty name maps. An
  /// input that format's reader claims is read by it instead, and so is each loaded file.
  explicit parser(std::istream& source, inputFormat format = {});

  /// Reads the whole input; on success the result is net. The first error ends parsing and
  /// leaves net partly built. A read of the input that fails is an error, never its end. Files
  /// loaded within files are parsed without recursion, however deep the chain of loads.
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
  /// The net of inner became the current net: its name maps, which describe it (or are marked
  /// for rebuilding), become this parser's, instead of a rebuild from the whole net.
  void adoptNames(parser& inner);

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
  /// The files being loaded around this parser's input, outermost first: a load of one of them
  /// is a cycle. Empty for the file given to marlo.
  std::vector<fileId> loading;
  /// The directory of the input (loadDir), where a relative load path is looked for before the
  /// working directory; "" for the working directory alone.
  std::string dir;

 private:
  // Parses statements up to the end of the input or the first error, or up to a load whose file
  // it opened, which it then leaves in load; chain lists the files being loaded.
  Status parseAll(const std::vector<fileId>& chain, std::optional<pendingLoad>& load);
  // The index of a known transition, or -1.
  int64_t lookupTR(const std::string& name);
  // Rebuilds the name maps when resetNames asked for it.
  void indexNames();

  bool namesStale_ = false;
  inputFormat format_;
  bool begun_ = false;
};

}  // namespace scg
