/*
 * Registers marlo's command-line options, builds the usage text, and decides which option
 * combinations are accepted before any input is opened. registerOptions binds each option to a
 * field of options and stores its default there, so it runs before FlagSet::Parse.
 * checkCombinations then runs on the parsed values and the number of file arguments. Its checks
 * run in a fixed order, and only the first failing message is returned. It may also change
 * options: -q or -qf switch exact on, and a run without a mode option gets -W.
 */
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
  // The default "_" is the value the driver compares against to reject -fault with -I.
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
  // The zero default shows no default in the help. The driver tells an omitted option from a given
  // 0 through Given: when omitted, defaultMemoryBound applies; when 0 is given, there is no bound.
  fs.Int(o.maxMemory, "max-memory", 0,
         "stops the run once it needs more than this memory, in MiB, 0 for no bound (default: "
         "half the physical memory)");
  fs.Int(o.maxClasses, "max-classes", 0,
         "stops the exploration once it has filed more than this number of classes, 0 for no "
         "bound");
  fs.String(o.q, "q", "",
            "check a property written in marlo's property language: one answer line, then the "
            "dated run that shows it when there is one");
  fs.String(o.qf, "qf", "",
            "check every property of a file: a property file of the Model Checking Contest (XML) "
            "or properties in marlo's language, one a line");
}

// Half, rounded down: 16 GiB of physical memory gives an 8 GiB bound. An unknown size, reported as
// 0, stays 0 and sets no bound.
int64_t defaultMemoryBound(int64_t physical) { return physical / 2; }

std::string usage(const std::string& program, const flags::FlagSet& fs) {
  std::string out = "Usage of " + program + ":\n";
  out += fs.Defaults();
  out += "\nfiles:\n";
  out += "   infiles: input file is stdin when using -\n";
  out += "   outfile: output is always on stdout\n";
  out += "   errorfile: error are always printed on stderr\n";
  return out;
}

namespace {

// Options that stop before the exploration leave nothing for those that print after it; made
// with or without a mode option.
std::optional<std::string> checkStops(const options& o) {
  // -pnml returns before -net or -iptpn would print, so a combination with them is refused.
  if (o.pnml && (o.net || o.iptpn)) return "flag -pnml incompatible with options -net or -iptpn";
  // -path prints after the exploration, which -parse, -iptpn (it switches -parse on) and -pnml
  // never reach.
  if (!o.path.empty() && (o.parse || o.iptpn || o.pnml)) {
    return "flag -path incompatible with options -parse, -iptpn or -pnml";
  }
  // When both -scenario and -delay are given, the message names -scenario.
  if ((o.scenario || o.delay) && (o.parse || o.pnml)) {
    return std::string("flag ") + (o.scenario ? "-scenario" : "-delay") +
           " incompatible with options -parse or -pnml";
  }
  return std::nullopt;
}

}  // namespace

// The first combination check whose condition holds, as its message; may switch -W on.
std::optional<std::string> checkCombinations(options& o, size_t n) {
  // Checked first, so -q and -qf get their own message even without a mode option.
  if (!o.q.empty() || !o.qf.empty()) {
    // Names the option actually given, for the message on the following check.
    const char* flag = o.q.empty() ? "flag -qf" : "flag -q";
    if (!o.q.empty() && !o.qf.empty()) return "flag -q incompatible with option -qf";
    if (o.twin || o.I || o.diag || o.aut || o.kaut || o.v || !o.path.empty()) {
      return std::string(flag) +
             " incompatible with options -twin, -I, -diag, -aut, -kaut, -v or -path";
    }
    // Properties are answered on the graph that keeps strict interval ends exactly.
    o.exact = true;
  }
  if (o.scenario && !o.diag) return "flag -scenario needs option -diag";
  if (o.delay && !o.diag) return "flag -delay needs option -diag";
  // With no mode option, -W becomes the mode and exactly one file is needed: "marlo a.net b.net"
  // fails here.
  if (!o.W && !o.S && !o.twin && !o.diag && !o.I) {
    o.W = true;
    if (n != 1) return "please provide an option\nusage is: marlo <file>.net. (Same as option -W)";
    // The pairs of the older checks below stay accepted here, as they always were.
    return checkStops(o);
  }
  // From here on, at least one mode option was given explicitly.
  if (o.W && (o.twin || o.diag)) return "flag -W incompatible with options -twin or -diag";
  if (o.I && (o.twin || o.diag)) return "flag -I incompatible with options -twin or -diag";
  // n counts the file arguments left after the options, so -W with zero or two files fails here.
  if (o.W && n != 1) {
    return "flag -W incompatible with options -I or -twin; usage is: marlo -W <file>.net";
  }
  if (o.twin && n != 1) {
    return "only one net file with option -twin; usage is: marlo -twin <file>.net";
  }
  if (o.diag && n != 1) {
    return "only one net file with option -diag; usage is: marlo -diag <file>.net";
  }
  // The driver opens files[0] and files[1] for -I, so exactly two are needed.
  if (o.I && n != 2) {
    return "need two net files with option -I; usage is: marlo -I <file1>.net <file2>.net";
  }
  // These pair checks apply only when a mode option was given; without one, the earlier return
  // skips them, so -aut with -kaut passes there.
  if (o.iptpn && o.diag) return "flag -iptpn incompatible with option -diag";
  if (!o.path.empty() && o.diag) return "flag -path incompatible with option -diag";
  if (o.aut && o.kaut) return "flag -aut incompatible with option -kaut";
  if (o.net && o.iptpn) return "flag -net incompatible with option -iptpn";
  // Runs last, so a mode or file-count error is reported before a stop conflict.
  return checkStops(o);
}

}  // namespace driver
