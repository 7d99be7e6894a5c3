#pragma once

#include "scg/errors.hpp"
#include "scg/parser.hpp"
#include "scg/token.hpp"

namespace scg {

// The composition commands, called by parse right after their keyword. They work on the
// parser's current net and its stack: new, load and dup push; merge, sync and intersect pop. In
// a combination the current net comes first, then the popped nets, the top of the stack first.
// Every command that replaces the current net has the name maps rebuilt from the new net.

/// load FILE: the file, named relative to the working directory and read by a parser of its
/// own, becomes the current net; the old one is pushed. Fails when the file cannot be opened or
/// parsed, is a directory, is already being loaded (a cycle), leaves a net with places or
/// transitions on its stack or has cyclic priorities. The file is closed on every path. Messages
/// quote the keyword's position.
[[nodiscard]] Status parseLOAD(parser& p, const token& keyword);

/// dup N: pushes N deep copies of the current net.
[[nodiscard]] Status parseDUP(parser& p);

/// ren NEW/OLD ...: relabels the current net's transitions in place, each label at most once
/// (the first pair naming it wins). Pushes back the token that ends the list.
[[nodiscard]] Status parseREN(parser& p, const token& keyword);

/// merge N: the current net becomes mergeNet of itself and N-1 nets popped from the stack.
[[nodiscard]] Status parseMERGE(parser& p);

/// sync N: the current net becomes syncNet of itself and N-1 nets popped from the stack.
[[nodiscard]] Status parseSYNC(parser& p);

/// remove LABEL: the current net loses its transitions labelled LABEL.
[[nodiscard]] Status parseREMOVE(parser& p);

/// intersect [LABEL ...]: the current net becomes intersectNet of itself and the net popped
/// from the stack. Pushes back the token that ends the list.
[[nodiscard]] Status parseINTERSECT(parser& p, const token& keyword);

}  // namespace scg
