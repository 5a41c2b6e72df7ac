// Command lines as GNU tools read them: each case's options, in order, and
// the operands in the order they are left in, or why the scan stopped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/OptionScanner.h"

namespace {

enum Id { kN = 1, kQ, kDir, kJson, kHelp, kVersion };

const OptionSpec kSpecs[] = {
    {'n', "dry-run", false, kN},       {'q', "quiet", false, kQ},
    {'C', "directory", true, kDir},    {'\0', "json", false, kJson},
    {'h', "help", false, kHelp, true}, {'V', "version", false, kVersion, true},
};

// The scan as one line: "n q C=dir end a.d88", or "unknown -x".
std::string Scan(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  OptionScanner scanner(static_cast<int>(args.size()), argv.data(), kSpecs,
                        static_cast<int>(sizeof kSpecs / sizeof kSpecs[0]));
  std::string seen;
  for (;;) {
    const OptionStep step = scanner.Next();
    if (step != OptionStep::kOption) {
      switch (step) {
        case OptionStep::kEnd:
          seen += "end";
          EXPECT_EQ(scanner.FirstOperand() + scanner.OperandCount(), static_cast<int>(args.size()));
          for (int i = scanner.FirstOperand(); i < static_cast<int>(args.size()); ++i) {
            seen += std::string(" ") + argv[i];
          }
          break;
        case OptionStep::kAnswer:
          seen += std::string("answer ") + (scanner.Id() == kHelp ? "help" : "version");
          break;
        case OptionStep::kAmbiguous: {
          char problem[kOptionProblemSize];
          scanner.DescribeProblem(nullptr, problem, sizeof problem);
          seen += problem;
          break;
        }
        case OptionStep::kUnknown:
          seen += std::string("unknown ") + scanner.OptionText();
          break;
        case OptionStep::kMissingValue:
          seen += std::string("missing ") + scanner.OptionText();
          // The option whose value is missing, the one that takes a value.
          EXPECT_EQ(scanner.Id(), kDir);
          break;
        case OptionStep::kUnexpectedValue:
          seen += std::string("unexpected ") + scanner.OptionText();
          break;
        case OptionStep::kOption:
          break;
      }
      // The scan stays where it stopped.
      EXPECT_EQ(scanner.Next(), step);
      return seen;
    }
    const char* names[] = {"", "n", "q", "C", "json", "", ""};
    seen += names[scanner.Id()];
    if (scanner.Value() != nullptr) {
      seen += std::string("=") + scanner.Value();
    }
    seen += " ";
  }
}

struct ScanCase {
  const char* label;
  std::vector<std::string> args;
  std::string seen;
};

class OptionScannerTest : public testing::TestWithParam<ScanCase> {};

TEST_P(OptionScannerTest, ReadsTheOptionsWhereverTheyStand) {
  EXPECT_EQ(Scan(GetParam().args), GetParam().seen);
}

// clang-format off
const ScanCase kScanCases[] = {
    {"NoArguments",          {"d88cut"},                                 "end"},
    {"OperandOnly",          {"d88cut", "a.d88"},                        "end a.d88"},
    {"ShortAlone",           {"d88cut", "-n", "a.d88"},                  "n end a.d88"},
    {"ShortGrouped",         {"d88cut", "-nq", "a.d88"},                 "n q end a.d88"},
    {"ValueAttached",        {"d88cut", "-Cout", "a.d88"},               "C=out end a.d88"},
    {"ValueNext",            {"d88cut", "-C", "out", "a.d88"},           "C=out end a.d88"},
    {"ValueEndsGroup",       {"d88cut", "-nqC", "out", "a.d88"},         "n q C=out end a.d88"},
    {"ValueRestOfGroup",     {"d88cut", "-nCq", "a.d88"},                "n C=q end a.d88"},
    {"ValueLooksLikeOption", {"d88cut", "-C", "-n", "a.d88"},            "C=-n end a.d88"},
    {"EmptyValue",           {"d88cut", "-C", "", "a.d88"},              "C= end a.d88"},
    {"LongAlone",            {"d88cut", "--dry-run", "a.d88"},           "n end a.d88"},
    {"LongValueEquals",      {"d88cut", "--directory=out", "a.d88"},     "C=out end a.d88"},
    {"LongValueEmpty",       {"d88cut", "--directory=", "a.d88"},        "C= end a.d88"},
    {"LongValueNext",        {"d88cut", "--directory", "out", "a.d88"},  "C=out end a.d88"},
    {"LongOnly",             {"d88cut", "--json", "a.d88"},              "json end a.d88"},
    {"DoubleDashEnds",       {"d88cut", "--", "-n"},                     "end -n"},
    {"DoubleDashAfter",      {"d88cut", "-n", "--", "--", "a"},          "n end -- a"},
    {"DashIsOperand",        {"d88cut", "-", "-n"},                      "n end -"},
    {"PathSpeltDashed",      {"d88cut", "./-n"},                         "end ./-n"},
    // Options after the operands, up to "--"; the operands keep their order.
    {"OptionAfterOperand",   {"d88cut", "a.d88", "-n"},                  "n end a.d88"},
    {"ValueAfterOperands",   {"d88cut", "a", "b", "-C", "out", "c"},     "C=out end a b c"},
    {"GroupAfterOperand",    {"d88cut", "a", "-nCout", "b"},             "n C=out end a b"},
    {"LongAfterOperand",     {"d88cut", "a", "--directory", "x", "b"},   "C=x end a b"},
    {"DoubleDashAfterOperand", {"d88cut", "a", "-n", "--", "-q", "b"},   "n end a -q b"},
    {"ValueDoubleDash",      {"d88cut", "a", "-C", "--", "-q"},          "C=-- q end a"},
    // A long option by a prefix that begins it alone; its name exactly wins
    // over the longer names it begins.
    {"UniquePrefix",         {"d88cut", "--dry", "a.d88"},               "n end a.d88"},
    {"UniquePrefixValue",    {"d88cut", "--dir=out", "--js"},            "C=out json end"},
    {"UniquePrefixNext",     {"d88cut", "--di", "out"},                  "C=out end"},
    {"OneLetterPrefix",      {"d88cut", "--q"},                          "q end"},
    {"Ambiguous",            {"d88cut", "--d", "a.d88"},
     "option '--d' is ambiguous; possibilities: '--dry-run' '--directory'"},
    {"AmbiguousWithValue",   {"d88cut", "-n", "--d=x"},
     "n option '--d' is ambiguous; possibilities: '--dry-run' '--directory'"},
    {"PrefixTooLong",        {"d88cut", "--dry-runs"},                   "unknown --dry-runs"},
    {"EmptyLongName",        {"d88cut", "--=x"},                         "unknown --"},
    // --help and --version answer where they stand, grouped or not: what
    // comes before is read, what follows is not.
    {"HelpAlone",            {"d88cut", "-h"},                           "answer help"},
    {"HelpAfterOptions",     {"d88cut", "-q", "-h", "a.d88"},            "q answer help"},
    {"HelpInAGroup",         {"d88cut", "-qh", "a.d88"},                 "q answer help"},
    {"HelpEndsAGroup",       {"d88cut", "-hx"},                          "answer help"},
    {"HelpAfterAnOperand",   {"d88cut", "a.d88", "--help", "-x"},        "answer help"},
    {"VersionByPrefix",      {"d88cut", "--vers", "--help"},             "answer version"},
    {"UnknownBeforeHelp",    {"d88cut", "-x", "--help"},                 "unknown -x"},
    {"HelpAfterDoubleDash",  {"d88cut", "--", "--help"},                 "end --help"},
    {"HelpWithValue",        {"d88cut", "--help=x"},                     "unexpected --help"},
    {"UnknownShort",         {"d88cut", "-x", "a.d88"},                  "unknown -x"},
    {"UnknownInGroup",       {"d88cut", "-nx", "a.d88"},                 "n unknown -x"},
    {"DashInGroup",          {"d88cut", "-n-"},                          "n unknown -"},
    {"UnknownLong",          {"d88cut", "--dryer", "a.d88"},             "unknown --dryer"},
    {"UnknownLongWithValue", {"d88cut", "--colour=never"},               "unknown --colour"},
    {"ShortOnlyAsLong",      {"d88cut", "--n"},                          "unknown --n"},
    {"MissingShortValue",    {"d88cut", "-C"},                           "missing -C"},
    {"MissingGroupValue",    {"d88cut", "-nC"},                          "n missing -C"},
    {"MissingLongValue",     {"d88cut", "--directory"},                  "missing --directory"},
    {"MissingAfterOperand",  {"d88cut", "a.d88", "-C"},                  "missing -C"},
    {"UnexpectedValue",      {"d88cut", "--quiet=yes"},                  "unexpected --quiet"},
    {"LongTextCut",          {"d88cut", "--" + std::string(100, 'z')},
     "unknown --" + std::string(kOptionTextSize - 6, 'z') + "..."},
    // 63 characters are shown whole; from 64 on, the first 60 and "...".
    {"LongTextOf63Whole",    {"d88cut", "--" + std::string(61, 'z')},
     "unknown --" + std::string(61, 'z')},
    {"LongTextOf64Cut",      {"d88cut", "--" + std::string(62, 'z')},
     "unknown --" + std::string(58, 'z') + "..."},
    {"LongTextOf65Cut",      {"d88cut", "--" + std::string(63, 'z') + "=v"},
     "unknown --" + std::string(58, 'z') + "..."},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(CommandLines, OptionScannerTest, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                           return std::string(info.param.label);
                         });

// More possibilities than their room holds: the list is cut where the room
// ends, and the options after the cut are not listed at all.
TEST(OptionScannerAmbiguousTest, AListLongerThanItsRoomIsCut) {
  const std::string tail(50, 'a');
  std::string names[6];
  OptionSpec specs[6] = {};
  for (int i = 0; i < 6; ++i) {
    names[i] = "long-" + tail + static_cast<char>('1' + i);
    specs[i] = {'\0', names[i].c_str(), false, i + 1};
  }
  std::string args[] = {"tool", "--long"};
  char* argv[] = {args[0].data(), args[1].data(), nullptr};
  OptionScanner scanner(2, argv, specs, 6);
  ASSERT_EQ(scanner.Next(), OptionStep::kAmbiguous);
  char problem[kOptionProblemSize];
  scanner.DescribeProblem(nullptr, problem, sizeof problem);
  // Four entries of 60 bytes and the separating spaces take 243 of the 256,
  // and 12 bytes of the fifth fill the room up to its NUL.
  EXPECT_EQ(std::string(problem), "option '--long' is ambiguous; possibilities: '--long-" + tail +
                                      "1' '--long-" + tail + "2' '--long-" + tail + "3' '--long-" +
                                      tail + "4' '--long-aaa");
}

// A name given whole is that option, however many longer names before it
// it begins.
TEST(OptionScannerAmbiguousTest, ANameGivenWholeWinsOverTheLongerNamesBeforeIt) {
  const OptionSpec specs[] = {
      {'\0', "quiet-mode", false, 1}, {'\0', "quiet-all", false, 2}, {'\0', "quiet", false, 3}};
  std::string args[] = {"tool", "--quiet"};
  char* argv[] = {args[0].data(), args[1].data(), nullptr};
  OptionScanner scanner(2, argv, specs, 3);
  ASSERT_EQ(scanner.Next(), OptionStep::kOption);
  EXPECT_EQ(scanner.Id(), 3);
  EXPECT_EQ(scanner.Next(), OptionStep::kEnd);
}

// The program's name is argv[0] while the vector has one: a count of 0 has
// none, whatever the array holds.
TEST(ProgramNameTest, IsArgvZeroOrTheToolsName) {
  char given[] = "./given";
  char* argv[] = {given, nullptr};
  char* none[] = {nullptr};
  EXPECT_STREQ(ProgramName(1, argv, "tool"), "./given");
  EXPECT_STREQ(ProgramName(0, argv, "tool"), "tool");
  EXPECT_STREQ(ProgramName(1, none, "tool"), "tool");
  EXPECT_STREQ(ProgramName(1, nullptr, "tool"), "tool");
}

TEST(OptionScannerEmptyTest, AnEmptyArgumentVectorHasNoOptions) {
  char* argv[] = {nullptr};
  OptionScanner scanner(0, argv, kSpecs, 1);
  EXPECT_EQ(scanner.Next(), OptionStep::kEnd);
  EXPECT_EQ(scanner.FirstOperand(), 0);
}

}  // namespace

namespace {

// What both tools say when a scan stops on a wrong option.
TEST(OptionProblemTest, SaysWhatIsWrongWithTheOption) {
  struct Case {
    OptionStep step;
    const char* option;
    const char* valueName;
    const char* possibilities;
    std::string said;
  };
  const Case cases[] = {
      {OptionStep::kUnknown, "-x", "a directory", nullptr, "unknown option '-x'"},
      {OptionStep::kUnknown, "--verbose", nullptr, nullptr, "unknown option '--verbose'"},
      {OptionStep::kAmbiguous, "--d", nullptr, "'--dry-run' '--directory'",
       "option '--d' is ambiguous; possibilities: '--dry-run' '--directory'"},
      {OptionStep::kMissingValue, "-C", "a directory", nullptr, "option '-C' needs a directory"},
      {OptionStep::kMissingValue, "--directory", nullptr, nullptr,
       "option '--directory' needs a value"},
      {OptionStep::kUnexpectedValue, "--quiet", nullptr, nullptr,
       "option '--quiet' takes no value"},
      // A typed escape byte reaches the terminal as text.
      {OptionStep::kUnknown, "-\x1b", nullptr, nullptr, "unknown option '-\\x1B'"},
      {OptionStep::kOption, "-n", nullptr, nullptr, ""},
      {OptionStep::kAnswer, "-h", nullptr, nullptr, ""},
      {OptionStep::kEnd, "", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    char said[kOptionProblemSize];
    std::memset(said, 'x', sizeof said);
    FormatOptionProblem(c.step, c.option, c.valueName, c.possibilities, said, sizeof said);
    EXPECT_EQ(std::string(said), c.said);
  }
}

// No room: nothing is written, not even the NUL.
TEST(OptionProblemTest, NoRoomWritesNothing) {
  char said[1] = {'x'};
  FormatOptionProblem(OptionStep::kUnknown, "-x", nullptr, nullptr, said, 0);
  EXPECT_EQ(said[0], 'x');
}

// The longest option text the scanner keeps, every byte escaped, still fits,
// also with the longest list of possibilities (255 bytes).
TEST(OptionProblemTest, TheLongestOptionFitsWhole) {
  const std::string option = "--" + std::string(61, '\x01');
  std::string escaped = "--";
  for (std::size_t i = 2; i < option.size(); ++i) {
    escaped += "\\x01";
  }
  const std::string possibilities = "'--" + std::string(251, 'p') + "'";
  struct Case {
    OptionStep step;
    const char* possibilities;
    std::string said;
  };
  const Case cases[] = {
      {OptionStep::kMissingValue, nullptr, "option '" + escaped + "' needs a directory"},
      {OptionStep::kAmbiguous, possibilities.c_str(),
       "option '" + escaped + "' is ambiguous; possibilities: " + possibilities},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    char said[kOptionProblemSize];
    FormatOptionProblem(c.step, option.c_str(), "a directory", c.possibilities, said, sizeof said);
    EXPECT_EQ(std::string(said), c.said);
  }
}

}  // namespace
