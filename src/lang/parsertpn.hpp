#pragma once

#include <vector>

#include "lang/parser.hpp"
#include "lang/token.hpp"
#include "net/errors.hpp"

namespace scg {

// The composition commands, called by parse right after their keyword. They work on the
// parser's current net and its stack: new, load and dup push; merge, sync and intersect pop. In
// a combination the current net comes first, then the popped nets, the top of the stack first.
// Every command that replaces the current net has the name maps rebuilt from the new net.

/// load FILE, first half: reads the file name and opens the file, named relative to the working
/// directory. Fails when the name is cut by the end of the input or holds a NUL, when the file
/// cannot be opened, is a directory or is in chain (the files being loaded: a cycle). Messages
/// quote the keyword's position.
[[nodiscard]] Result<pendingLoad> openLOAD(parser& p, const token& keyword,
                                           const std::vector<fileId>& chain);

/// load FILE, second half, once inner has parsed the file of load with the result parsed: the
/// loaded net becomes p's current net and the old one is pushed. Fails when the file could not
/// be read or parsed, leaves a net with places or transitions on its stack or has cyclic
/// priorities. The caller closes the file.
[[nodiscard]] Status finishLOAD(parser& p, const pendingLoad& load, parser& inner,
                                const Status& parsed);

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
