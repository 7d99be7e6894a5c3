/*
 * Checks the PNML reader and writer. Reading goes from text through scg::parser, with an
 * inputFormat that holds the reader, to a net that is compared by its printed text or by the
 * error. The tests cover how ids map to names, which texts the reader claims, hand-written
 * documents, and refusals with their file, line and column. They also cover DTD refusal, timed
 * against entity expansion, and a random round trip: a net written to PNML and read back must give
 * the same net, state graph and automaton outputs in both semantics, and writing it again must
 * give the same document.
 */
#include "pnml/pnml.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classes/scg.hpp"
#include "classes/types.hpp"
#include "lang/parser.hpp"
#include "net/fixture.hpp"
#include "pnml/names.hpp"

namespace pnml {
namespace {

// The net of a PNML text as -net prints it, or the error of reading it.
std::string netOrError(const std::string& text) {
  std::istringstream in(text);
  const reader r;
  // The file name "f.pnml" given here is the one every refusal message starts with.
  scg::parser p(in, scg::inputFormat{&r, "f.pnml"});
  // A non-empty Status is a failure; its text is returned behind "error:" so that successes and
  // failures compare as plain strings.
  if (scg::Status st = p.parse()) return "error:" + st->text;
  return p.net->String();
}

// A document of one net whose body starts on line 2.
std::string doc(const std::string& body) {
  return "<pnml><net id=\"n\" type=\"http://www.pnml.org/version-2009/grammar/ptnet\">\n" + body +
         "\n</net></pnml>\n";
}

std::string written(const std::string& netText) {
  // The net-language text is parsed by the fixture and written as PNML; a failure is recorded, and
  // an empty string is returned so the caller can go on.
  scg::Result<std::string> out = String(*scg::fixture::parseNet(netText));
  EXPECT_TRUE(out.ok()) << netText;
  return out.ok() ? out.value() : "";
}

TEST(Names, IdsMapToBareOrBracedNames) {
  struct Case {
    std::string id;
    std::optional<std::string> name;
  };
  // Ids usable as names stay bare, others are braced: "tr" and "LOAD" are braced while "w" stays
  // bare. An id that is already braced, contains a blank and a closing brace, or is empty has no
  // name at all.
  for (const Case& c :
       {Case{"p1", "p1"}, Case{"t'.{x}", "t'.{x}"}, Case{"P-b_0_true", "{P-b_0_true}"},
        Case{"2go", "{2go}"}, Case{"tr", "{tr}"}, Case{"LOAD", "{LOAD}"}, Case{"w", "w"},
        Case{"été", "{été}"}, Case{"a b", "{a b}"}, Case{"{a}", std::nullopt}, Case{"x}", "x}"},
        Case{"a b}", std::nullopt}, Case{"", std::nullopt}}) {
    SCOPED_TRACE(c.id);
    // std::nullopt means the id cannot be written as a name.
    EXPECT_EQ(nameOf(c.id), c.name);
  }
}

TEST(Reader, ClaimsXMLOnly) {
  const reader r;
  // An XML declaration, a byte order mark followed by whitespace, and a leading comment are all
  // claimed; net text, a '#' line even if it holds <pnml>, and an empty string are not.
  EXPECT_TRUE(r.Claims("<?xml version=\"1.0\"?><pnml/>"));
  EXPECT_TRUE(r.Claims("\xEF\xBB\xBF\n  <pnml>"));
  EXPECT_TRUE(r.Claims("<!-- a comment --><pnml/>"));
  EXPECT_FALSE(r.Claims("net n\npl p (1)\n"));
  EXPECT_FALSE(r.Claims("  # <pnml>\n"));
  EXPECT_FALSE(r.Claims(""));
}

// Hand-written documents and the net each gives, as -net prints it.
TEST(Reader, Documents) {
  struct Case {
    std::string what, text, net;
  };
  const std::string header = "#\n# net ";
  // The first case mixes in positions, other tools' data and nested pages, which must not change
  // the net; the second resolves reference chains and arcs that appear before their nodes; the
  // others braced ids and the reader's own toolspecific data.
  for (const Case& c : std::vector<Case>{
           {"nested pages, defaults, other tools' data and graphics ignored",
            doc(R"(<name><text>demo</text></name>
<page id="g1">
 <place id="a"><initialMarking><text> 2 </text></initialMarking><graphics><position x="1" y="2"/></graphics></place>
 <page id="g2"><page id="g3">
  <place id="b"/>
  <transition id="t"><toolspecific tool="other" version="9"><interval>x</interval></toolspecific></transition>
 </page></page>
 <arc id="x1" source="a" target="t"><inscription><text>2</text></inscription></arc>
 <arc id="x2" source="t" target="b"><graphics/></arc>
</page>)"),
            header + "demo\n# 2 places, 1 transitions\n#\n\npl a (2)\npl b\ntr t [0,w[ a*2 -> b\n"},
           {"references, chains, and arcs before the nodes they join", doc(R"(<page id="g">
 <arc id="a1" source="r1" target="rt"/><arc id="a2" source="rt" target="q"/>
 <referencePlace id="r1" ref="r2"/><referencePlace id="r2" ref="p"/>
 <referenceTransition id="rt" ref="t"/>
</page>
<page id="h"><place id="p"><initialMarking><text>1</text></initialMarking></place>
<transition id="t"/><place id="q"/></page>)"),
            header + "\n# 2 places, 1 transitions\n#\n\npl p (1)\npl q\ntr t [0,w[ p -> q\n"},
           {"ids that need braces, and a place and a transition with one name",
            doc(R"(<page id="g"><place id="P-b_0_true"/><place id="tr"/><place id="x"/>
<transition id="2go"/><transition id="t'"/>
<arc id="a" source="P-b_0_true" target="2go"/><arc id="b" source="2go" target="tr"/>
<arc id="c" source="tr" target="t'"/></page>
<toolspecific tool="marlo" version="1"><name>{x}</name></toolspecific>)"),
            header + "{x}\n# 3 places, 2 transitions\n#\n\npl {P-b_0_true}\npl {tr}\npl x\n" +
                "tr {2go} [0,w[ {P-b_0_true} -> {tr}\ntr t' [0,w[ {tr} ->\n"},
           {"marlo's data: intervals, labels, special arcs, priorities, firing sets, names",
            doc(R"(<name><text>a b</text></name><page id="g">
<place id="p"><initialMarking><text>3</text></initialMarking></place><place id="q"/>
<place id="pq"><toolspecific tool="marlo" version="1"><name>{p q}</name></toolspecific></place>
<transition id="t"><toolspecific tool="marlo" version="1"><interval> ]0,w[ </interval><label>a</label></toolspecific></transition>
<transition id="u"><toolspecific tool="marlo" version="1"><interval>[2,2]</interval><label>a</label></toolspecific></transition>
<transition id="v"><toolspecific tool="marlo" version="1"><interval>[1,w]</interval></toolspecific></transition>
<arc id="a1" source="p" target="t"><inscription><text>2</text></inscription></arc>
<arc id="a2" source="p" target="t"><inscription><text>3</text></inscription><toolspecific tool="marlo" version="1"><type>read</type></toolspecific></arc>
<arc id="a3" source="q" target="u" type="inhibitor"><toolspecific tool="marlo" version="1"><type>inhibitor</type></toolspecific></arc>
<arc id="a4" source="pq" target="v"><inscription><text>0</text></inscription><toolspecific tool="marlo" version="1"><type>inhibitor</type></toolspecific></arc>
<arc id="a5" source="u" target="pq"/>
</page>
<toolspecific tool="marlo" version="1"><priorities><priority transition="v"><over transition="t"/></priority></priorities>
<firingsets><set><member transition="u"/><member transition="t"/></set></firingsets></toolspecific>)"),
            header + "{a b}\n# 3 places, 3 transitions\n#\n\npl p (3)\npl q\npl {p q}\n" +
                "tr t : a ]0,w[ p*2 p?1 ->\ntr u : a [2,2] q?-1 -> {p q}\ntr v [1,w[ ->\n" +
                "pxl t u\npr v > t\n"},
       }) {
    SCOPED_TRACE(c.what);
    // Each document is read in full and compared with the printed net, header included.
    EXPECT_EQ(netOrError(c.text), c.net);
  }
}

// Every refusal names the file, what is wrong and where.
TEST(Reader, Refusals) {
  struct Case {
    std::string what, text, error;
  };
  // This place/transition grammar is the only net type the reader accepts.
  const std::string pt = "http://www.pnml.org/version-2009/grammar/ptnet";
  const std::string places = R"(<page id="g"><place id="p"/><place id="q"/><transition id="t"/>
)";
  // The 300 nested elements pass the 256 limit, and the refusal comes while the element at that
  // depth opens.
  std::string deep = "<pnml>";
  for (int i = 0; i < 300; i++) deep += "<x>";
  for (
      const Case& c : std::vector<Case>{
          {"malformed", doc("<page id=\"g\"></net>"),
           " f.pnml: malformed XML (mismatched tag) at line: 2 column: 16"},
          {"truncated", "<pnml><net id=\"n\" type=\"" + pt + "\">\n<page id=\"g\">",
           " f.pnml: malformed XML (no element found) at line: 2 column: 14"},
          {"not pnml", "<?xml version=\"1.0\"?>\n<svg/>",
           " f.pnml: root element \"svg\" is not pnml at line: 2 column: 1"},
          {"no net", "<pnml>\n</pnml>", " f.pnml: no net in the document at line: 2 column: 8"},
          {"symmetric net",
           "<pnml>\n <net id=\"s\" "
           "type=\"http://www.pnml.org/version-2009/grammar/symmetricnet\"/></pnml>",
           " f.pnml: net \"s\" is of type "
           "\"http://www.pnml.org/version-2009/grammar/symmetricnet\", not supported: marlo "
           "reads place/transition nets (" +
               pt + ") at line: 2 column: 2"},
          {"several nets",
           "<pnml><net id=\"a\" type=\"" + pt + "\"/>\n<net id=\"b\" type=\"" + pt +
               "\"/><net id=\"c\"/></pnml>",
           " f.pnml: several nets in one file (\"a\", \"b\", \"c\"); marlo reads one net per "
           "file at line: 2 column: 1"},
          {"two places", doc(places + "<arc id=\"a\" source=\"p\" target=\"q\"/></page>"),
           " f.pnml: arc \"a\" joins two places at line: 3 column: 1"},
          {"two transitions",
           doc(places + "<transition id=\"u\"/><arc id=\"a\" source=\"t\" target=\"u\"/></page>"),
           " f.pnml: arc \"a\" joins two transitions at line: 3 column: 21"},
          {"unknown id", doc(places + "<arc id=\"a\" source=\"p\" target=\"z\"/></page>"),
           " f.pnml: arc \"a\" refers to the unknown id \"z\" at line: 3 column: 1"},
          {"arc repeated",
           doc(places + "<arc id=\"a\" source=\"p\" target=\"t\"/>\n"
                        "<arc id=\"b\" source=\"p\" target=\"t\"/></page>"),
           " f.pnml: arc \"b\" repeats an arc from \"p\" to \"t\" at line: 4 column: 1"},
          {"arc repeated through a reference",
           doc(places + "<referencePlace id=\"r\" ref=\"p\"/><arc id=\"a\" source=\"p\" "
                        "target=\"t\"/>\n<arc id=\"b\" source=\"r\" target=\"t\"/></page>"),
           " f.pnml: arc \"b\" repeats an arc from \"r\" to \"t\" at line: 4 column: 1"},
          {"another tool's inhibitor arc",
           doc(places + "<arc id=\"a\" source=\"p\" target=\"t\"><type "
                        "value=\"inhibitor\"/></arc></page>"),
           " f.pnml: arc \"a\" is of type \"inhibitor\": only normal arcs are read, and the arcs "
           "described by marlo's toolspecific data at line: 3 column: 1"},
          {"another tool's reset arc, as an attribute",
           doc(places + "<arc id=\"a\" source=\"p\" target=\"t\" type=\"reset\"/></page>"),
           " f.pnml: arc \"a\" is of type \"reset\": only normal arcs are read, and the arcs "
           "described by marlo's toolspecific data at line: 3 column: 1"},
          {"read arc out of a transition",
           doc(places + "<arc id=\"a\" source=\"t\" target=\"p\"><toolspecific tool=\"marlo\" "
                        "version=\"1\"><type>read</type></toolspecific></arc></page>"),
           " f.pnml: read arc \"a\" goes from a transition to a place at line: 3 column: 1"},
          {"zero inscription",
           doc(places + "<arc id=\"a\" source=\"p\" "
                        "target=\"t\"><inscription><text>0</text></inscription></arc></page>"),
           " f.pnml: inscription \"0\" of arc \"a\" is zero at line: 3 column: 1"},
          {"negative inscription",
           doc(places + "<arc id=\"a\" source=\"p\" "
                        "target=\"t\"><inscription><text>-2</text></inscription></arc></page>"),
           " f.pnml: inscription \"-2\" of arc \"a\" is negative at line: 3 column: 1"},
          {"inscription not a number",
           doc(places + "<arc id=\"a\" source=\"p\" "
                        "target=\"t\"><inscription><text>1.5</text></inscription></arc></page>"),
           " f.pnml: inscription \"1.5\" of arc \"a\" is not a number at line: 3 column: 1"},
          {"inscription too large",
           doc(places + "<arc id=\"a\" source=\"p\" target=\"t\"><inscription><text>"
                        "9223372036854775808</text></inscription></arc></page>"),
           " f.pnml: inscription \"9223372036854775808\" of arc \"a\" is too large (more than 64 "
           "bits) at line: 3 column: 1"},
          {"negative marking",
           doc("<page id=\"g\"><place "
               "id=\"p\"><initialMarking><text>-1</text></initialMarking></place></page>"),
           " f.pnml: initial marking \"-1\" of place \"p\" is negative at line: 2 column: 52"},
          {"marking not a number",
           doc("<page id=\"g\"><place "
               "id=\"p\"><initialMarking><text>one</text></initialMarking></place></page>"),
           " f.pnml: initial marking \"one\" of place \"p\" is not a number at line: 2 column: 53"},
          {"marking too large",
           doc("<page id=\"g\"><place id=\"p\"><initialMarking><text>99999999999999999999</text>"
               "</initialMarking></place></page>"),
           " f.pnml: initial marking \"99999999999999999999\" of place \"p\" is too large (more "
           "than 64 bits) at line: 2 column: 70"},
          {"two nodes with one id",
           doc("<page id=\"g\"><place id=\"p\"/><transition id=\"p\"/></page>"),
           " f.pnml: id \"p\" is given to two nodes at line: 2 column: 29"},
          {"an id that no name can hold", doc("<page id=\"g\"><place id=\"}b\"/></page>"),
           " f.pnml: id \"}b\" cannot be written as a name, even braced at line: 2 column: 14"},
          {"reference cycle",
           doc("<page id=\"g\"><referencePlace id=\"r\" ref=\"s\"/>\n<referencePlace id=\"s\" "
               "ref=\"r\"/></page>"),
           " f.pnml: referencePlace \"r\" is on a cycle of references at line: 2 column: 14"},
          {"reference to nothing",
           doc("<page id=\"g\"><referenceTransition id=\"r\" ref=\"s\"/></page>"),
           " f.pnml: referenceTransition \"r\" refers to the unknown id \"s\" at line: 2 column: "
           "14"},
          {"reference of the wrong kind",
           doc("<page id=\"g\"><transition id=\"t\"/><referencePlace id=\"r\" ref=\"t\"/></page>"),
           " f.pnml: referencePlace \"r\" refers to \"t\", which is not a place at line: 2 column: "
           "34"},
          {"bad interval",
           doc("<page id=\"g\"><transition id=\"t\"><toolspecific tool=\"marlo\" "
               "version=\"1\"><interval>[5,2]</interval></toolspecific></transition></page>"),
           " f.pnml: interval \"[5,2]\" of transition \"t\" is no interval of the net language at "
           "line: 2 column: 87"},
          {"label with a blank",
           doc("<page id=\"g\"><transition id=\"t\"><toolspecific tool=\"marlo\" "
               "version=\"1\"><label>a b</label></toolspecific></transition></page>"),
           " f.pnml: label \"a b\" of transition \"t\" is no label of the net language at line: 2 "
           "column: 82"},
          {"another version of marlo's data",
           doc("<page id=\"g\"><transition id=\"t\"><toolspecific tool=\"marlo\" "
               "version=\"2\"/></transition></page>"),
           " f.pnml: marlo's toolspecific data of version \"2\" is not read (version \"1\" is) at "
           "line: 2 column: 33"},
          {"firing set of two labels",
           doc("<page id=\"g\"><transition id=\"t\"/><transition id=\"u\"><toolspecific "
               "tool=\"marlo\" version=\"1\"><label>a</label></toolspecific></transition></page>\n"
               "<toolspecific tool=\"marlo\" version=\"1\"><firingsets><set><member "
               "transition=\"t\"/><member transition=\"u\"/></set></firingsets></toolspecific>"),
           " f.pnml: transition \"u\" has not the label of the first of its firing set at line: 3 "
           "column: 81"},
          {"a DTD", "<?xml version=\"1.0\"?>\n<!DOCTYPE pnml>\n<pnml/>",
           " f.pnml: document type declarations (DTD) are refused at line: 2 column: 15"},
          {"an external entity",
           "<!DOCTYPE pnml [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<pnml>&x;</pnml>",
           " f.pnml: document type declarations (DTD) are refused at line: 1 column: 16"},
          {"an entity never declared", "<pnml>\n&x;</pnml>",
           " f.pnml: malformed XML (undefined entity) at line: 2 column: 1"},
          {"nested too deep", deep,
           " f.pnml: elements nested deeper than 256 at line: 1 column: 772"},
      }) {
    SCOPED_TRACE(c.what);
    // Refusals come back as a Status, so each one must print as "error:" followed by the message.
    EXPECT_EQ(netOrError(c.text), "error:" + c.error);
  }
}

// Exponential entity expansion fails at once, before any entity is expanded.
TEST(Reader, BillionLaughsFailsAtOnce) {
  // Nine entity levels, each referring ten times to the one below, would expand into 10^9 copies
  // if they were expanded.
  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
  for (int i = 1; i < 10; i++) {
    text += "<!ENTITY lol" + std::to_string(i) + " \"";
    // The first level refers to the base entity lol, which has no number; every other level refers
    // to the level before it.
    for (int k = 0; k < 10; k++) text += "&lol" + (i > 1 ? std::to_string(i - 1) : "") + ";";
    text += "\">\n";
  }
  text += "]>\n<pnml>&lol9;</pnml>\n";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(netOrError(text),
            "error: f.pnml: document type declarations (DTD) are refused at line: 2 column: 16");
  // The time bound checks that the refusal costs no expansion work.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

// A net read back from its PNML text is the same net: -net, -v and -aut outputs agree byte for
// byte, in both semantics.
std::string explored(const std::string& text, bool isstrong, bool asPNML) {
  // explored reads either PNML through the reader or the net language through the default
  // inputFormat, then prints the net, and without priorities also the state graph and the
  // automaton.
  std::istringstream in(text);
  const reader r;
  scg::SCG g = scg::NewSCG(in, isstrong, asPNML ? scg::inputFormat{&r, "f"} : scg::inputFormat{});
  std::ostringstream out;
  g.FprintNet(out);
  // For a net with priorities only the printed net is compared, and nothing is generated.
  if (g.HasPriority()) return out.str();
  // Generate returns a falsy value on success.
  EXPECT_FALSE(g.Generate());
  g.FprintV(out, true);
  scg::FprintAut(out, g, false);
  return out.str();
}

// Random nets of the engine tests, dressed with what only marlo's data carries: read arcs,
// labels, firing sets of same-label transitions or priorities, and names that need braces or
// are shared by a place and a transition.
std::string dressed(std::mt19937& gen) {
  auto pick = [&](int64_t lo, int64_t hi) {
    return std::uniform_int_distribution<int64_t>(lo, hi)(gen);
  };
  // Random nets get labels drawn from none, "a" and the braced "{b c}".
  std::string text = scg::fixture::randomNet(gen, {"", "a", "{b c}"});
  std::string out;
  std::istringstream lines(text);
  std::map<std::string, std::vector<std::string>> byLabel;
  for (std::string line; std::getline(lines, line);) {
    // The transition name runs from the fourth character to the next blank, and the label from " :
    // " to the following blank.
    if (line.rfind("tr ", 0) == 0) {
      const std::string name = line.substr(3, line.find(' ', 3) - 3);
      const size_t colon = line.find(" : ");
      const std::string label = colon == std::string::npos
                                    ? ""
                                    : line.substr(colon + 3, line.find(' ', colon + 3) - colon - 3);
      byLabel[label].push_back(name);
      // About one transition in three gets a read arc on p0 with a threshold from 1 to 3, placed
      // before " ->".
      if (pick(0, 2) == 0) line.insert(line.find(" ->"), " p0?" + std::to_string(pick(1, 3)));
    }
    out += line + "\n";
  }
  // These lines add a transition named like place p0, a place declared after its first use, and an
  // inhibitor arc.
  out += "tr {p0} [1,1] {x y} -> p0\npl {x y} (1)\ntr {t-9} : a ]1,3[ {p0}?-1 ->\n";
  // Each net gets no extra lines, firing sets or one priority, one outcome in three each.
  const int64_t extra = pick(0, 2);
  if (extra == 1) {
    for (const auto& [label, names] : byLabel) {
      // Only labels with two or more transitions can form a firing set, and each one is kept half
      // the time.
      if (names.size() < 2 || pick(0, 1) == 0) continue;
      out += "pxl";
      for (const std::string& n : names) out += " " + n;
      out += "\n";
    }
    if (pick(0, 1) == 0) out += "pxl {p0}\n";
  } else if (extra == 2) {
    out += "pr {p0} > t0\n";
  }
  return out;
}

TEST(Writer, RoundTripLaw) {
  std::mt19937 gen{1};
  for (int iter = 0; iter < 150; iter++) {
    const std::string text = dressed(gen);
    SCOPED_TRACE(text);
    const std::string doc = written(text);
    for (bool isstrong : {false, true}) {
      // The net must agree in both semantics, read from PNML and read from net text.
      EXPECT_EQ(explored(doc, isstrong, true), explored(text, isstrong, false));
    }
    // Writing the net read back gives the same document.
    std::istringstream in(doc);
    const reader r;
    scg::parser p(in, scg::inputFormat{&r, "f"});
    // A falsy Status means the document parsed.
    ASSERT_FALSE(p.parse());
    // Writing the parsed net again must reproduce the document byte for byte.
    EXPECT_EQ(String(*p.net).value(), doc);
  }
}

TEST(Writer, EscapesAndRefusesWhatXMLCannotCarry) {
  const std::string out = written("net {a<b&\"c\">}\ntr {t \"1\"} : {x<y} {p&q} -> {p&q}\n");
  // In text content, <, & and > are escaped while the double quotes stay as they are.
  EXPECT_NE(out.find("<name><text>a&lt;b&amp;\"c\"&gt;</text></name>"), std::string::npos) << out;
  // Arcs refer to the ids p1 and t1, not to the names, which hold & and quotes.
  EXPECT_NE(out.find("source=\"p1\" target=\"t1\""), std::string::npos) << out;
  EXPECT_NE(out.find("<name>{t \"1\"}</name><label>{x&lt;y}</label>"), std::string::npos) << out;
  // Reading the escaped document back gives the same net as parsing the net text.
  EXPECT_EQ(
      netOrError(out),
      scg::fixture::parseNet("net {a<b&\"c\">}\ntr {t \"1\"} : {x<y} {p&q} -> {p&q}\n")->String());
  // A control byte cannot appear in XML 1.0, so writing fails, and the message shows the name
  // escaped as \x01.
  scg::Result<std::string> bad = String(*scg::fixture::parseNet("pl {a\x01}\n"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text, "place \"{a\\x01}\" cannot be written in XML");
}

}  // namespace
}  // namespace pnml
