/*
 * Parses the text of an .aut file into an aut. readAut skips blank lines up to the header, checks
 * its three counts against each other and against the limit, then reads exactly as many non-blank
 * edge lines as the header announces. Each line is trimmed and split at its first and last comma,
 * and its numbers are read by count, which accepts no sign. Errors found on a line carry that
 * line's number, formatted by at, and show the line through shown. The limit refusal carries no
 * line number.
 */
#include "aut2dot/aut.hpp"

#include <istream>
#include <optional>
#include <string_view>

#include "net/text.hpp"

namespace aut2dot {

namespace {

constexpr std::string_view headerForm = "des(initial,edges,states)";
constexpr std::string_view edgeForm = "(from,\"label\",to)";
// Longer lines are cut in messages.
constexpr size_t shownBytes = 60;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A carriage return is dropped only at the end, so lines ending in CRLF read like plain ones.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::optional<int64_t> count(std::string_view s) {
  s = trim(s);
  int64_t v = 0;
  // A leading sign is refused before parseInt, so no count is written with a sign and the state
  // checks below need test only the upper end.
  if (s.empty() || s.front() == '-' || s.front() == '+' || !scg::parseInt(s, v)) {
    return std::nullopt;
  }
  return v;
}

// The text between "(" and ")" of a trimmed line, when it has them.
std::optional<std::string_view> parenthesised(std::string_view s) {
  if (s.size() < 2 || s.front() != '(' || s.back() != ')') return std::nullopt;
  return s.substr(1, s.size() - 2);
}

std::string shown(std::string_view line) {
  if (line.size() <= shownBytes) return scg::quote(line);
  return scg::quote(line.substr(0, shownBytes)) + "...";
}

scg::Error at(int64_t line, const std::string& message) {
  return scg::Error{scg::itoa(line) + ": " + message};
}

}  // namespace

scg::Result<aut> readAut(std::istream& in, int64_t limit) {
  aut a;
  std::string text;
  int64_t line = 0;
  // The header is the first line that is not blank.
  std::string_view head;
  while (head.empty()) {
    if (!std::getline(in, text)) {
      return at(line + 1, "empty input; expected the header " + std::string(headerForm));
    }
    line++;
    head = trim(text);
  }
  std::optional<std::string_view> args;
  // Blanks may stand between des and the parenthesis, because the rest is trimmed before
  // parenthesised checks it.
  if (head.substr(0, 3) == "des") args = parenthesised(trim(head.substr(3)));
  std::optional<int64_t> numbers[3];
  if (args) {
    size_t c1 = args->find(','), c2 = args->rfind(',');
    // Two different commas are needed. Any text between them, including more commas, goes to the
    // middle count.
    if (c1 != std::string_view::npos && c2 != c1) {
      numbers[0] = count(args->substr(0, c1));
      numbers[1] = count(args->substr(c1 + 1, c2 - c1 - 1));
      numbers[2] = count(args->substr(c2 + 1));
    }
  }
  if (!numbers[0] || !numbers[1] || !numbers[2]) {
    return at(line, "expected the header " + std::string(headerForm) + ", found " + shown(head));
  }
  a.initial = *numbers[0];
  int64_t edges = *numbers[1];
  a.states = *numbers[2];
  // This also refuses a header with 0 states, as in des(0,0,0), since no initial state can exist
  // then.
  if (a.initial >= a.states) {
    return at(line, "the initial state " + scg::itoa(a.initial) + " is not one of the " +
                        scg::itoa(a.states) + " states");
  }
  // Checked before any edge line is read, so a graph that is too large is refused without reading
  // further.
  if (a.states > limit || edges > limit) {
    // The message starts with a blank and has no line number, because the caller prints it after
    // the file name and a colon.
    return scg::Error{" too large for a picture: " + scg::itoa(a.states) + " states and " +
                      scg::itoa(edges) + " edges, more than the limit " + scg::itoa(limit) +
                      "; -limit " + scg::itoa(a.states > edges ? a.states : edges) +
                      " draws it anyway"};
  }

  while (std::getline(in, text)) {
    line++;
    std::string_view s = trim(text);
    if (s.empty()) continue;
    // A non-blank line after all announced edges is an error, but trailing blank lines are still
    // accepted.
    if (std::ssize(a.edges) == edges) {
      return at(line, "more edges than the " + scg::itoa(edges) + " of the header");
    }
    std::optional<std::string_view> inner = parenthesised(s);
    std::optional<int64_t> from, to;
    std::string_view label;
    if (inner) {
      size_t c1 = inner->find(','), c2 = inner->rfind(',');
      // The label is everything between the first and the last comma, trimmed. For example,
      // (0,"a,b",1) gives "a,b" with its quotes still on.
      if (c1 != std::string_view::npos && c2 != c1) {
        from = count(inner->substr(0, c1));
        to = count(inner->substr(c2 + 1));
        label = trim(inner->substr(c1 + 1, c2 - c1 - 1));
      }
    }
    bool quoted = !label.empty() && label.front() == '"';
    // An opening quote without a closing one empties the label, so it is refused below. A quoted
    // "" passes and becomes an empty label when stripped, while an unquoted empty label is
    // refused.
    if (quoted && (label.size() < 2 || label.back() != '"')) label = {};
    if (!from || !to || label.empty()) {
      return at(line, "expected an edge " + std::string(edgeForm) + ", found " + shown(s));
    }
    for (int64_t st : {*from, *to}) {
      // Only the upper end is tested, because count already keeps out negative state numbers.
      if (st >= a.states) {
        return at(line, "the state " + scg::itoa(st) + " is not one of the " + scg::itoa(a.states) +
                            " states of the header");
      }
    }
    if (quoted) label = label.substr(1, label.size() - 2);
    a.edges.push_back(edge{*from, std::string(label), *to});
  }
  // Fewer edges than announced is reported at the last line read.
  if (std::ssize(a.edges) != edges) {
    return at(line, "the input ends after " + scg::itoa(std::ssize(a.edges)) +
                        " edges; the header announces " + scg::itoa(edges));
  }
  return a;
}

}  // namespace aut2dot
