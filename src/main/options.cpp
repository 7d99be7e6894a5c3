#include "main/options.hpp"

namespace driver {

void registerOptions(flags::FlagSet& fs, options& o) {
  fs.Bool(o.W, "W", false,
          "compute the Linear State Class Graph (LSCG) for one net, preserves LTL (DEFAULT)");
  fs.Bool(o.S, "S", false,
          "compute the Strong State Class Graph (SSCG) for one net, preserves LTL");
  fs.Bool(o.twin, "twin", false, "compute LSCG for the twin machine (see option --fault=label)");
  fs.Bool(o.diag, "diag", false,
          "test diagnosability for one fault and returns a counter-example if not (see option "
          "--fault=label)");
  fs.Bool(o.I, "I", false, "compute LSCG for the intersection of twin-nets");
  fs.Bool(o.P, "P", false,
          "use product-nets instead of twin-nets when used with options -I or -twin");
  fs.String(o.fault, "fault", "_", "label used in the twin machine construction");
  fs.Bool(o.aut, "aut", false, "transition system output (.aut format)");
  fs.Bool(o.v, "v", false, "textual output (full)");
  fs.Bool(o.lt, "lt", false, "prints labelled transition properties");
  fs.Bool(o.net, "net", false, "prints the net being evaluated");
  fs.Bool(o.kaut, "kaut", false,
          "transition system with state properties encoded, see option -sp 2 in quib (.aut "
          "format)");
  fs.Bool(o.parse, "parse", false, "just parses and check input");
  fs.Bool(o.scenario, "scenario", false,
          "with -diag, a fault that is not diagnosable: the counter-example as a dated run of "
          "the twin machine and of both copies of the net");
  fs.Bool(o.delay, "delay", false,
          "with -diag, the detection delay of the fault: how long after it the two copies of the "
          "net can still show the same");
  fs.Bool(o.exact, "exact", false,
          "exact classes for nets with strict interval ends: no class without firing times, every "
          "path dates");
  fs.String(o.path, "path", "",
            "after the output, a shortest firing sequence from class 0 to the class of this "
            "number, with firing dates");
  fs.Bool(o.iptpn, "iptpn", false, "output a net with IPTPN arcs then quit (set -p)");
  fs.Bool(o.pnml, "pnml", false, "prints the net being evaluated in PNML then quit");
}

std::string usage(const std::string& program, const flags::FlagSet& fs) {
  std::string out = "Usage of " + program + ":\n";
  out += fs.Defaults();
  out += "\nfiles:\n";
  out += "   infiles: input file is stdin when using -\n";
  out += "   outfile: output is always on stdout\n";
  out += "   errorfile: error are always printed on stderr\n";
  return out;
}

// The first combination check whose condition holds, as its message; may switch -W on.
std::optional<std::string> checkCombinations(options& o, size_t n) {
  if (o.scenario && !o.diag) return "flag -scenario needs option -diag";
  if (o.delay && !o.diag) return "flag -delay needs option -diag";
  if (!o.W && !o.S && !o.twin && !o.diag && !o.I) {
    o.W = true;
    if (n != 1) return "please provide an option\nusage is: marlo <file>.net. (Same as option -W)";
    return std::nullopt;
  }
  if (o.W && (o.twin || o.diag)) return "flag -W incompatible with options -twin or -diag";
  if (o.I && (o.twin || o.diag)) return "flag -I incompatible with options -twin or -diag";
  if (o.W && n != 1) {
    return "flag -W incompatible with options -I or -twin; usage is: marlo -W <file>.net";
  }
  if (o.twin && n != 1) {
    return "only one net file with option -twin; usage is: marlo -twin <file>.net";
  }
  if (o.diag && n != 1) {
    return "only one net file with option -diag; usage is: marlo -diag <file>.net";
  }
  if (o.I && n != 2) {
    return "need two net files with option -I; usage is: marlo -I <file1>.net <file2>.net";
  }
  if (o.iptpn && o.diag) return "flag -iptpn incompatible with option -diag";
  if (!o.path.empty() && o.diag) return "flag -path incompatible with option -diag";
  if (o.aut && o.kaut) return "flag -aut incompatible with option -kaut";
  if (o.net && o.iptpn) return "flag -net incompatible with option -iptpn";
  if (o.pnml && (o.net || o.iptpn)) return "flag -pnml incompatible with options -net or -iptpn";
  return std::nullopt;
}

}  // namespace driver
