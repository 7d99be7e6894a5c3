#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "net/errors.hpp"

namespace aut2dot {

/// One line of an .aut file after its header: an edge from a state to a state with its label,
/// the quotes around the label removed.
struct edge {
  int64_t from = 0;
  std::string label;
  int64_t to = 0;
  bool operator==(const edge&) const = default;
};

/// A labelled transition system as an .aut file gives it: the initial state, the number of
/// states (numbered from 0) and the edges in the order of the file.
struct aut {
  int64_t initial = 0;
  int64_t states = 0;
  std::vector<edge> edges;
  bool operator==(const aut&) const = default;
};

/// Reads an .aut text: a header des(initial,edges,states), then one edge (from,"label",to) per
/// line; blanks around the numbers, blank lines and unquoted labels are accepted. A label runs
/// from the first comma to the last one of its line, so it may hold quotes and commas. Refuses
/// a header announcing more than limit states or edges before reading further. An error's text
/// is the line number and the message, "3: ...", or for a refusal a message starting with a
/// blank.
scg::Result<aut> readAut(std::istream& in, int64_t limit);

}  // namespace aut2dot
