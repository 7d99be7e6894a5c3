/*
 * Exercises flags::FlagSet, whose Bool, String and Int calls bind caller variables by reference
 * and set them to their defaults. Parse takes the words after the program name and returns nullopt
 * on success, or a ParseError whose first field marks a help request. It leaves the words after
 * the options in Args, Given reports what the last Parse set, and Defaults renders usage text.
 */
#include "main/flags.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// Two booleans and a string option, as the driver registers them.
struct Fixture {
  // lt starts true so that the empty-argument case proves registration resets it to its default
  // false.
  bool v = false, lt = true;
  std::string fault;
  flags::FlagSet fs;
  Fixture() {
    fs.Bool(v, "v", false, "verbose");
    fs.Bool(lt, "lt", false, "labels");
    fs.String(fault, "fault", "_", "fault label");
  }
};

TEST(FlagSetParse, AcceptsEveryOptionForm) {
  struct Case {
    std::vector<std::string> args;
    bool v, lt;
    std::string fault;
    std::vector<std::string> rest;
  };
  for (const Case& c : {
           // Later options override earlier ones, and bool values may follow '='. Parsing stops at
           // the first non-option word or a lone '-', or after a '--', which is itself consumed.
           Case{{}, false, false, "_", {}},
           Case{{"-v", "n.net"}, true, false, "_", {"n.net"}},
           Case{{"--v", "--lt"}, true, true, "_", {}},
           Case{{"-v", "-v=false"}, false, false, "_", {}},
           Case{{"-lt=T", "-v=1"}, true, true, "_", {}},
           Case{{"-fault", "t3", "a", "b"}, false, false, "t3", {"a", "b"}},
           Case{{"-fault=t3"}, false, false, "t3", {}},
           Case{{"--fault=a=b"}, false, false, "a=b", {}},
           Case{{"-fault="}, false, false, "", {}},
           // The value of a string option is the next word even when it looks like an option.
           Case{{"-fault", "-v"}, false, false, "-v", {}},
           Case{{"n.net", "-v"}, false, false, "_", {"n.net", "-v"}},
           Case{{"-", "-v"}, false, false, "_", {"-", "-v"}},
           Case{{"-v", "--", "-lt"}, true, false, "_", {"-lt"}},
           Case{{"--", "--"}, false, false, "_", {"--"}},
       }) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    Fixture f;
    // Every form here is valid, so Parse must return no error before the variables and leftover
    // words are compared.
    EXPECT_EQ(f.fs.Parse(c.args), std::nullopt);
    EXPECT_EQ(f.v, c.v);
    EXPECT_EQ(f.lt, c.lt);
    EXPECT_EQ(f.fault, c.fault);
    EXPECT_EQ(f.fs.Args(), c.rest);
  }
}

TEST(FlagSetParse, ReportsSyntaxErrorsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    flags::ParseError want;
  };
  for (const Case& c : {
           // Help, as -h or --help with any value, returns {true, ""} when met, before the later
           // -nosuch. Other errors carry false and name the option with one dash, quoting bad
           // values with escapes.
           Case{{"-nosuch", "n.net"}, {false, "flag provided but not defined: -nosuch"}},
           Case{{"--nosuch=1"}, {false, "flag provided but not defined: -nosuch"}},
           Case{{"---v"}, {false, "bad flag syntax: ---v"}},
           Case{{"-=v"}, {false, "bad flag syntax: -=v"}},
           Case{{"--=v"}, {false, "bad flag syntax: --=v"}},
           Case{{"-v", "-fault"}, {false, "flag needs an argument: -fault"}},
           Case{{"-v=maybe"}, {false, "invalid boolean value \"maybe\" for -v: parse error"}},
           Case{{"-lt="}, {false, "invalid boolean value \"\" for -lt: parse error"}},
           Case{{"-v=\"\t"}, {false, "invalid boolean value \"\\\"\\t\" for -v: parse error"}},
           Case{{"-v", "-h", "-nosuch"}, {true, ""}},
           Case{{"--help=x"}, {true, ""}},
       }) {
    SCOPED_TRACE(c.args.back());
    Fixture f;
    EXPECT_EQ(f.fs.Parse(c.args), std::optional<flags::ParseError>(c.want));
  }
}

TEST(ParseBool, AcceptsExactlyTheTwelveSpellings) {
  for (const char* s : {"1", "t", "T", "TRUE", "true", "True"}) {
    EXPECT_EQ(flags::parseBool(s), true);
  }
  for (const char* s : {"0", "f", "F", "FALSE", "false", "False"}) {
    EXPECT_EQ(flags::parseBool(s), false);
  }
  // parseBool is case-sensitive beyond the listed spellings and trims nothing, so tRUE, 01 and a
  // leading space give nullopt.
  for (const char* s : {"", "yes", "tRUE", "01", " true", "2"}) {
    EXPECT_EQ(flags::parseBool(s), std::nullopt) << s;
  }
}

// Integer options take their value like string options and refuse anything but a decimal.
TEST(FlagSetParse, IntegerOptions) {
  struct Case {
    std::vector<std::string> args;
    std::optional<flags::ParseError> err;
    int64_t n;
  };
  // n starts at 0, so a failed parse still leaving the default 7 shows it is untouched; one past
  // INT64_MAX is refused as overflow.
  for (const Case& c : {
           Case{{}, std::nullopt, 7},
           Case{{"-n", "12", "f"}, std::nullopt, 12},
           Case{{"--n=-3"}, std::nullopt, -3},
           Case{{"-n", "9223372036854775807"}, std::nullopt, 9223372036854775807},
           Case{{"-n", "9223372036854775808"},
                flags::ParseError{false,
                                  "invalid value \"9223372036854775808\" for flag -n: parse error"},
                7},
           Case{{"-n=1k"},
                flags::ParseError{false, "invalid value \"1k\" for flag -n: parse error"},
                7},
           Case{
               {"-n="}, flags::ParseError{false, "invalid value \"\" for flag -n: parse error"}, 7},
           Case{{"-n"}, flags::ParseError{false, "flag needs an argument: -n"}, 7},
       }) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.front());
    int64_t n = 0;
    flags::FlagSet fs;
    fs.Int(n, "n", 7, "a number");
    EXPECT_EQ(fs.Parse(c.args), c.err);
    EXPECT_EQ(n, c.n);
  }
}

// Given tells an option set to its default value from one left out, whatever its kind, and a
// new Parse forgets what the last one set.
TEST(FlagSetParse, GivenOptions) {
  struct Case {
    std::vector<std::string> args;
    bool n, s, b;
  };
  int64_t n = 0;
  std::string s;
  bool b = false;
  flags::FlagSet fs;
  fs.Int(n, "n", 0, "a number");
  fs.String(s, "s", "x", "a string");
  fs.Bool(b, "b", false, "a switch");
  // One FlagSet is reused across cases, so each also checks that Parse clears what the previous
  // one marked as given.
  for (const Case& c : {
           Case{{}, false, false, false},
           Case{{"-n", "0", "-s=x"}, true, true, false},
           Case{{"--b=false", "f"}, false, false, true},
           Case{{"f", "-n", "3"}, false, false, false},
           Case{{"-n", "3", "-nosuch"}, true, false, false},
       }) {
    SCOPED_TRACE(c.args.empty() ? "" : c.args.front());
    (void)fs.Parse(c.args);
    // An option counts as given whenever it appears, even at its default value. f stops parsing
    // before -n 3, and -n stays given when a later unknown option makes Parse fail.
    EXPECT_EQ(fs.Given("n"), c.n);
    EXPECT_EQ(fs.Given("s"), c.s);
    EXPECT_EQ(fs.Given("b"), c.b);
    // Unregistered names report false rather than failing.
    EXPECT_FALSE(fs.Given("nosuch"));
  }
}

TEST(FlagSetDefaults, SortsByteWiseAndBreaksLongHeads) {
  bool upper = false, a = false, on = false;
  std::string s, empty;
  int64_t zero = 1, limit = 0;
  flags::FlagSet fs;
  fs.Int(zero, "z", 0, "zero");
  fs.Int(limit, "limit", 1000, "limit");
  fs.Bool(a, "a", false, "one letter");
  fs.String(s, "s", "x\"y", "string");
  fs.Bool(on, "on", true, "set by default");
  fs.String(empty, "e", "", "no default");
  fs.Bool(upper, "Z", false, "upper case");
  // Options sort byte-wise, so Z precedes a. Only one-letter bools keep their usage on the head
  // line, and others break to a tab-indented line. Int and string heads carry their type, and
  // defaults appear only when not zero, empty or false, strings quoted with escapes.
  EXPECT_EQ(fs.Defaults(),
            "  -Z\tupper case\n"
            "  -a\tone letter\n"
            "  -e string\n    \tno default\n"
            "  -limit int\n    \tlimit (default 1000)\n"
            "  -on\n    \tset by default (default true)\n"
            "  -s string\n    \tstring (default \"x\\\"y\")\n"
            "  -z int\n    \tzero\n");
  EXPECT_TRUE(on);
  EXPECT_EQ(s, "x\"y");
}

}  // namespace
