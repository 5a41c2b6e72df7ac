// Command lines as POSIX and GNU tools read them: each case's options, in
// order, and where the operands start or why the scan stopped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/OptionScanner.h"

namespace {

enum Id { kN = 1, kQ, kDir, kJson };

const OptionSpec kSpecs[] = {
    {'n', "dry-run", false, kN},
    {'q', "quiet", false, kQ},
    {'C', "directory", true, kDir},
    {'\0', "json", false, kJson},
};

// The scan as one line: "n q C=dir end@3", or "unknown -x".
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
          seen += "end@" + std::to_string(scanner.FirstOperand());
          break;
        case OptionStep::kUnknown:
          seen += std::string("unknown ") + scanner.OptionText();
          break;
        case OptionStep::kMissingValue:
          seen += std::string("missing ") + scanner.OptionText();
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
    const char* names[] = {"", "n", "q", "C", "json"};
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

TEST_P(OptionScannerTest, ReadsTheOptionsBeforeTheOperands) {
  EXPECT_EQ(Scan(GetParam().args), GetParam().seen);
}

// clang-format off
const ScanCase kScanCases[] = {
    {"NoArguments",          {"d88cut"},                                 "end@1"},
    {"OperandOnly",          {"d88cut", "a.d88"},                        "end@1"},
    {"ShortAlone",           {"d88cut", "-n", "a.d88"},                  "n end@2"},
    {"ShortGrouped",         {"d88cut", "-nq", "a.d88"},                 "n q end@2"},
    {"ValueAttached",        {"d88cut", "-Cout", "a.d88"},               "C=out end@2"},
    {"ValueNext",            {"d88cut", "-C", "out", "a.d88"},           "C=out end@3"},
    {"ValueEndsGroup",       {"d88cut", "-nqC", "out", "a.d88"},         "n q C=out end@3"},
    {"ValueRestOfGroup",     {"d88cut", "-nCq", "a.d88"},                "n C=q end@2"},
    {"ValueLooksLikeOption", {"d88cut", "-C", "-n", "a.d88"},            "C=-n end@3"},
    {"EmptyValue",           {"d88cut", "-C", "", "a.d88"},              "C= end@3"},
    {"LongAlone",            {"d88cut", "--dry-run", "a.d88"},           "n end@2"},
    {"LongValueEquals",      {"d88cut", "--directory=out", "a.d88"},     "C=out end@2"},
    {"LongValueEmpty",       {"d88cut", "--directory=", "a.d88"},        "C= end@2"},
    {"LongValueNext",        {"d88cut", "--directory", "out", "a.d88"},  "C=out end@3"},
    {"LongOnly",             {"d88cut", "--json", "a.d88"},              "json end@2"},
    {"DoubleDashEnds",       {"d88cut", "--", "-n"},                     "end@2"},
    {"DoubleDashAfter",      {"d88cut", "-n", "--", "--", "a"},          "n end@3"},
    {"DashIsOperand",        {"d88cut", "-", "-n"},                      "end@1"},
    {"OptionsStopAtOperand", {"d88cut", "a.d88", "-n"},                  "end@1"},
    {"UnknownShort",         {"d88cut", "-x", "a.d88"},                  "unknown -x"},
    {"UnknownInGroup",       {"d88cut", "-nx", "a.d88"},                 "n unknown -x"},
    {"UnknownLong",          {"d88cut", "--dry", "a.d88"},               "unknown --dry"},
    {"UnknownLongWithValue", {"d88cut", "--colour=never"},               "unknown --colour"},
    {"ShortOnlyAsLong",      {"d88cut", "--n"},                          "unknown --n"},
    {"MissingShortValue",    {"d88cut", "-C"},                           "missing -C"},
    {"MissingGroupValue",    {"d88cut", "-nC"},                          "n missing -C"},
    {"MissingLongValue",     {"d88cut", "--directory"},                  "missing --directory"},
    {"UnexpectedValue",      {"d88cut", "--quiet=yes"},                  "unexpected --quiet"},
    {"LongTextCut",          {"d88cut", "--" + std::string(100, 'z')},
     "unknown --" + std::string(kOptionTextSize - 6, 'z') + "..."},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(CommandLines, OptionScannerTest, testing::ValuesIn(kScanCases),
                         [](const testing::TestParamInfo<ScanCase>& info) {
                           return std::string(info.param.label);
                         });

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
    std::string said;
  };
  const Case cases[] = {
      {OptionStep::kUnknown, "-x", "a folder", "unknown option '-x'"},
      {OptionStep::kUnknown, "--verbose", nullptr, "unknown option '--verbose'"},
      {OptionStep::kMissingValue, "-C", "a folder", "option '-C' needs a folder"},
      {OptionStep::kMissingValue, "--directory", nullptr, "option '--directory' needs a value"},
      {OptionStep::kUnexpectedValue, "--quiet", nullptr, "option '--quiet' takes no value"},
      // A typed escape byte reaches the terminal as text.
      {OptionStep::kUnknown, "-\x1b", nullptr, "unknown option '-\\x1B'"},
      {OptionStep::kOption, "-n", nullptr, ""},
      {OptionStep::kEnd, "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    char said[kOptionProblemSize];
    std::memset(said, 'x', sizeof said);
    FormatOptionProblem(c.step, c.option, c.valueName, said, sizeof said);
    EXPECT_EQ(std::string(said), c.said);
  }
}

// The longest option text the scanner keeps, every byte escaped, still fits.
TEST(OptionProblemTest, TheLongestOptionFitsWhole) {
  const std::string option = "--" + std::string(kOptionTextSize - 3, '\x01');
  char said[kOptionProblemSize];
  FormatOptionProblem(OptionStep::kMissingValue, option.c_str(), "a folder", said, sizeof said);
  std::string escaped = "--";
  for (std::size_t i = 2; i < option.size(); ++i) {
    escaped += "\\x01";
  }
  EXPECT_EQ(std::string(said), "option '" + escaped + "' needs a folder");
}

}  // namespace
