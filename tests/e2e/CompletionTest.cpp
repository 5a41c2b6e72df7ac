// The bash completions of both tools, run by bash itself: each case's words
// with what the completion offers, in a folder of names that break a naive
// completion (spaces, "*", a leading "-", UTF-8 and Shift_JIS bytes).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ByteStrings.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

namespace {

#if !defined(_WIN32)
// `text` as one word of sh.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char byte : text) {
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and opens
    // it again: it's becomes 'it'\''s'. An empty text becomes '', which still counts as a word.
    quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
  }
  return quoted + "'";
}

// Calls the completion function of `script` for the command line `words`,
// the cursor at the end of the last, in `dir`; the words it offers.
std::set<std::string> Complete(const char* script, const std::vector<std::string>& words,
                               const std::string& dir) {
  // The script arrives as $0 and the words as $1 onwards, so no name is ever pasted into the bash
  // code. The first word also picks the function: d88cut calls _d88cut. COMP_CWORD is the index of
  // the last word, 1 for "d88cut my". The startup files are kept out, as they could define
  // completions or options of their own.
  std::string command = "cd " + ShellQuoted(dir) + " && bash --norc --noprofile -c " +
                        ShellQuoted(
                            "source \"$0\" || exit 1; COMP_WORDS=(\"$@\"); "
                            "COMP_CWORD=$(($# - 1)); _\"$1\"; printf '%s\\n' \"${COMPREPLY[@]}\"") +
                        " " + ShellQuoted(script);
  for (const std::string& word : words) {
    command += " " + ShellQuoted(word);
  }
  // A set, so neither the order of the offers nor a repeated one matters to the comparison.
  std::set<std::string> offered;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run bash";
    return offered;
  }
  std::string out;
  char buffer[4096];
  // Read to the end before pclose, so that bash never writes into a closed pipe.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  // Nonzero when the cd or the sourcing fails, which keeps a broken script from passing as one
  // that offers nothing.
  EXPECT_EQ(pclose(pipe), 0) << command;
  for (const std::string& line : Lines(out)) {
    // For an empty COMPREPLY printf still prints one bare newline; dropping it lets "no offers"
    // compare equal to an empty set.
    if (!line.empty()) {
      offered.insert(line);
    }
  }
  return offered;
}
#endif

// "日本.d88" in UTF-8, and "あ.d88" in Shift_JIS (not valid UTF-8).
const std::string kUtf8Name = "\xe6\x97\xa5\xe6\x9c\xac.d88";
// A \x escape takes every hex digit that follows, so the "." is what ends it here.
const std::string kShiftJisName = "\x82\xa0.d88";

// The first of `words` is the command's name and the last is the one being completed, empty when
// the cursor stands after a space.
struct CompletionCase {
  const char* label;
  const char* script;
  std::vector<std::string> words;
  std::set<std::string> offered;
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
  *os << c.label;
}

class CompletionTest : public testing::TestWithParam<CompletionCase> {};

TEST_P(CompletionTest, OffersTheseWords) {
#if defined(_WIN32)
  GTEST_SKIP() << "the bash completion is installed on POSIX systems only";
#else
  const CompletionCase& c = GetParam();
  ScratchDir dir;
  for (const std::string& name :
       {std::string("my image.d88"), std::string("x*"), std::string("x1.d88"),
        std::string("-n.d88"), kUtf8Name, kShiftJisName}) {
    dir.Write(name, {});
  }
  // Directories take part as well: they are offered where an image is expected, and alone where a
  // directory is.
  std::filesystem::create_directory(dir.File("out dir"));
  std::filesystem::create_directory(dir.File("sub"));
  EXPECT_EQ(Complete(c.script, c.words, dir.Path()), c.offered);
#endif
}

const std::set<std::string> kCutterOptions = {
    "-C",     "--directory", "-n", "--dry-run", "-k", "--keep-old-files", "-q", "--quiet",  "-u",
    "--utf8", "--sjis",      "-j", "--json",    "-h", "--help",           "-V", "--version"};
const std::set<std::string> kListerOptions = {"-j", "--json", "-h", "--help", "-V", "--version"};
// Objects in one source file are initialised in the order they are defined, so the two names must
// stay above this set, and this set above the cases that copy it.
const std::set<std::string> kAllFiles = {"my image.d88", "x*",          "x1.d88",  "-n.d88",
                                         kUtf8Name,      kShiftJisName, "out dir", "sub"};

// Bash splits words at "=", so --directory=sub arrives as three words, "--directory", "=" and
// "sub". An attached value stays in its word, so its offer has to repeat the option: "-Co" gives
// "-Cout dir". After "--" a leading dash no longer means an option, and "-" offers the file
// -n.d88.
const CompletionCase kCompletionCases[] = {
    {"ANameWithASpace", D88CUT_COMPLETION, {"d88cut", "my"}, {"my image.d88"}},
    {"AStarIsNotExpanded", D88CUT_COMPLETION, {"d88cut", "x*"}, {"x*"}},
    {"AStarIsAName", D88CUT_COMPLETION, {"d88cut", "x"}, {"x*", "x1.d88"}},
    {"EveryFile", D88CUT_COMPLETION, {"d88cut", ""}, kAllFiles},
    {"Utf8Name", D88CUT_COMPLETION, {"d88cut", "\xe6\x97"}, {kUtf8Name}},
    {"ShiftJisName", D88CUT_COMPLETION, {"d88cut", "\x82"}, {kShiftJisName}},
    {"ADashOffersTheOptions", D88CUT_COMPLETION, {"d88cut", "-"}, kCutterOptions},
    {"ALongPrefix", D88CUT_COMPLETION, {"d88cut", "--d"}, {"--directory", "--dry-run"}},
    {"ADashedNameAsAPath", D88CUT_COMPLETION, {"d88cut", "./-"}, {"./-n.d88"}},
    {"ADashedNameAfterDoubleDash", D88CUT_COMPLETION, {"d88cut", "--", "-"}, {"-n.d88"}},
    {"DirectoriesAfterC", D88CUT_COMPLETION, {"d88cut", "-C", ""}, {"out dir", "sub"}},
    {"DirectoriesAfterAGroup", D88CUT_COMPLETION, {"d88cut", "-nC", "o"}, {"out dir"}},
    {"DirectoriesAfterAGroupWithJ", D88CUT_COMPLETION, {"d88cut", "-jC", "o"}, {"out dir"}},
    {"DirectoriesAttached", D88CUT_COMPLETION, {"d88cut", "-Co"}, {"-Cout dir"}},
    {"DirectoriesAfterEquals",
     D88CUT_COMPLETION,
     {"d88cut", "--directory", "=", ""},
     {"out dir", "sub"}},
    {"DirectoriesAtTheEquals", D88CUT_COMPLETION, {"d88cut", "--dir", "="}, {"out dir", "sub"}},
    {"DirectoriesAfterAPrefix", D88CUT_COMPLETION, {"d88cut", "--direc", "s"}, {"sub"}},
    {"TheImageAfterTheDirectory",
     D88CUT_COMPLETION,
     {"d88cut", "-C", "sub", "x"},
     {"x*", "x1.d88"}},
    {"TheImageAfterEquals",
     D88CUT_COMPLETION,
     {"d88cut", "--directory", "=", "sub", "m"},
     {"my image.d88"}},
    {"OptionsAfterTheImage", D88CUT_COMPLETION, {"d88cut", "x1.d88", "--q"}, {"--quiet"}},
    {"NoSecondImage", D88CUT_COMPLETION, {"d88cut", "x1.d88", ""}, {}},
    {"NothingAfterHelp", D88CUT_COMPLETION, {"d88cut", "--help", ""}, {}},
    {"ListerNameWithASpace", D88LS_COMPLETION, {"d88ls", "x1.d88", "my"}, {"my image.d88"}},
    {"ListerStar", D88LS_COMPLETION, {"d88ls", "x*"}, {"x*"}},
    {"ListerUtf8Name", D88LS_COMPLETION, {"d88ls", "\xe6"}, {kUtf8Name}},
    {"ListerDashOffersTheOptions", D88LS_COMPLETION, {"d88ls", "x1.d88", "-"}, kListerOptions},
    {"ListerDashedNameAfterDoubleDash", D88LS_COMPLETION, {"d88ls", "--", "-"}, {"-n.d88"}},
    {"ListerNothingAfterVersion", D88LS_COMPLETION, {"d88ls", "-V", ""}, {}},
};

INSTANTIATE_TEST_SUITE_P(Words, CompletionTest, testing::ValuesIn(kCompletionCases),
                         [](const testing::TestParamInfo<CompletionCase>& info) {
                           return std::string(info.param.label);
                         });

// Returns void because a failed ASSERT leaves only this function; the caller then still checks the
// other tool.
void ExpectCompletionOffersTheHelpsOptions(const char* completion, const char* tool) {
  std::ifstream file(completion, std::ios::binary);
  ASSERT_TRUE(file) << completion;
  const std::string script{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The script must hold this text letter for letter: another variable name or double quotes would
  // stop the test at the ASSERT_NE below.
  const std::string lead = "local options='";
  const std::size_t from = script.find(lead);
  ASSERT_NE(from, std::string::npos);
  const std::size_t to = script.find('\'', from + lead.size());
  std::set<std::string> offered;
  // What lies between the quotes: for '-j --json' found at from = 100, the lead takes 15
  // characters, `to` is 124, and 124 - 100 - 15 = 9 characters are left to split at spaces.
  std::istringstream words(script.substr(from + lead.size(), to - from - lead.size()));
  for (std::string word; words >> word;) {
    offered.insert(word);
  }

  ScratchDir dir;
  std::set<std::string> listed;
  for (const std::string& line : Lines(RunTool(tool, {"--help"}, dir.Path()).out)) {
    // "  -C, --directory=DIR   ...", or "      --sjis   ..." for a long option alone.
    if (line.rfind("  -", 0) == 0 && line.size() > 8 && line.compare(4, 4, ", --") == 0) {
      // In "  -C, --directory=DIR" the short option is at 2 and the long one at 6; the "=" at 17
      // ends it after 11 characters. With neither "=" nor a space behind it, the name runs to the
      // end of the line.
      listed.insert(line.substr(2, 2));
      listed.insert(line.substr(6, line.find_first_of(" =", 6) - 6));
    } else if (line.rfind("      --", 0) == 0) {
      listed.insert(line.substr(6, line.find_first_of(" =", 6) - 6));
    }
  }
  // Equal sets catch both directions: an option missing from the completion and one the help does
  // not list.
  EXPECT_EQ(offered, listed);
}

// The bash completion of each tool offers exactly the options its --help lists.
TEST(CutterInfoOptionTest, TheCompletionOffersTheOptionsOfTheHelp) {
#if defined(_WIN32)
  // The skip returns from the test, so the loop below does not run on Windows, though it still has
  // to compile there.
  GTEST_SKIP() << "the bash completion is installed on POSIX systems only";
#endif
  for (const auto& [completion, tool] :
       {std::pair<const char*, const char*>{D88CUT_COMPLETION, D88CUT_PATH},
        {D88LS_COMPLETION, D88LS_PATH}}) {
    // Adds the script's path to a failure, since both tools go through the same checks.
    SCOPED_TRACE(completion);
    ExpectCompletionOffersTheHelpsOptions(completion, tool);
  }
}

}  // namespace
