/*
 * Runs the d88cut program itself on wrong or empty input and compares its exit status, standard
 * error and standard output exactly. Every case gets a scratch directory with the same two entries
 * and names its files relative to it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tests/support/ScratchDir.h"
#include "tests/support/ToolLines.h"
#include "tests/support/ToolRun.h"

namespace {

struct CommandLineCase {
  const char* label;
  std::vector<std::string> args;
  int status;
  std::string err;  // "$0" stands for the program path
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
  *os << c.label;
}

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, PrintsExactMessageAndStatus) {
  const CommandLineCase& c = GetParam();
  ScratchDir dir;
  // Made for all cases alike; missing.d88 is left out on purpose, for the case that needs it
  // absent.
  dir.Write("empty.d88", {});
  std::filesystem::create_directory(dir.File("folder.d88"));

  const ToolResult result = RunTool(D88CUT_PATH, c.args, dir.Path());

  std::string expected = c.err;
  // Only the first "$0" is replaced, and a usage message has just one.
  const auto at = expected.find("$0");
  if (at != std::string::npos) {
    expected.replace(at, 2, D88CUT_PATH);
  }
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, expected);
  EXPECT_EQ(result.out, "");
}

// strerror supplies the system's own wording, so the expected text follows the platform. The
// labels become test names, for which GoogleTest takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    testing::Values(CommandLineCase{"NoArgument", {}, 1, "Usage: $0 [d88file]\n"},
                    CommandLineCase{"TwoArguments", {"a.d88", "b.d88"}, 1, "Usage: $0 [d88file]\n"},
                    CommandLineCase{"MissingFile",
                                    {"missing.d88"},
                                    1,
                                    OpenFailedBecause("missing.d88", std::strerror(ENOENT))},
                    CommandLineCase{"Directory",
                                    {"folder.d88"},
                                    1,
                                    OpenFailedBecause("folder.d88", std::strerror(EISDIR))},
                    CommandLineCase{"EmptyFile", {"empty.d88"}, 0, NoDiskOfTheSet("empty.d88")}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return info.param.label; });

}  // namespace
