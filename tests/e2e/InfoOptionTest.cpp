// End-to-end tests of --help and --version, the same for both tools: the
// first answers wherever it stands, and an argument spelt as a path is still
// the image's path.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ScratchDir.h"
#include "tests/support/ToolLines.h"
#include "tests/support/ToolRun.h"

namespace {

struct Tool {
  const char* label;
  const char* path;
  const char* name;
  const char* usageArgument;  // after the program in the usage line
  std::string emptyImageOut;  // what it prints for an empty image
  std::string (*emptyImageErr)(const std::string& path);
  // What it says of an image it cannot open for the reason `error`.
  std::string (*openFailedErr)(const std::string& path, int error);
  // Arguments near --help or --version that are read as the image's path
  // (the other near misses are options, in each tool's own tests).
  std::vector<const char*> nearMisses;
};

std::string CutterOpenFailed(const std::string& path, int error) {
  return OpenFailedBecause(path, std::strerror(error));
}

std::string CutterEmptyImage(const std::string& path) {
  return NoDiskOfTheSet(path);
}

std::string ListerEmptyImage(const std::string&) {
  return "";
}

std::string ListerOpenFailed(const std::string& path, int error) {
  return "d88ls: " + path + ": " + std::strerror(error) + "\n";
}

void PrintTo(const Tool& tool, std::ostream* os) {
  *os << tool.label;
}

class InfoOptionTest : public testing::TestWithParam<Tool> {
 protected:
  std::string Usage() const {
    const Tool& tool = GetParam();
    return std::string("Usage: ") + tool.path + " " + tool.usageArgument + "\n";
  }
};

TEST_P(InfoOptionTest, HelpPrintsUsageAndWhatTheToolDoes) {
  const Tool& tool = GetParam();
  ScratchDir dir;
  const ToolResult result = RunTool(tool.path, {"--help"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(result.out.compare(0, Usage().size(), Usage()), 0) << result.out;
  EXPECT_GT(result.out.size(), Usage().size() + 100) << "the help says what the tool does";
  EXPECT_NE(result.out.find(std::string("man ") + tool.name), std::string::npos);
  for (const char byte : result.out) {
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << "plain ASCII";
  }
  EXPECT_EQ(result.out.back(), '\n');
}

// The second line, the same for both tools: the copyright holder, the
// licence and that there is no warranty.
TEST_P(InfoOptionTest, VersionPrintsNameProjectVersionAndLicence) {
  const Tool& tool = GetParam();
  ScratchDir dir;
  const ToolResult result = RunTool(tool.path, {"--version"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const std::string licence =
      "Copyright (c) 2026 the d88cut authors. MIT License; there is NO WARRANTY.\n";
  EXPECT_EQ(result.out, std::string(tool.name) + " " D88CUT_VERSION "\n" + licence);
}

// The page README points at, as the build fills it in: its .TH line names the
// page and, in its footer, the project's version that --version prints.
TEST_P(InfoOptionTest, TheBuiltManPageNamesTheVersion) {
#if defined(_WIN32)
  GTEST_SKIP() << "the page lies at a path of the build host";
#else
  const Tool& tool = GetParam();
  std::ifstream page(std::string(D88CUT_MAN_DIR) + "/" + tool.name + ".1");
  std::string firstLine;
  ASSERT_TRUE(std::getline(page, firstLine));
  std::string title = tool.name;
  for (char& c : title) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  EXPECT_EQ(firstLine.rfind(".TH " + title + " 1 ", 0), 0u) << firstLine;
  EXPECT_NE(firstLine.find("\"d88cut " D88CUT_VERSION "\""), std::string::npos) << firstLine;
#endif
}

// The command lines with no image, and images that cannot be read or hold
// nothing, in a folder of empty.d88 and a folder folder.d88.
TEST_P(InfoOptionTest, SaysWhatIsWrongWithTheCommandLineOrTheImage) {
  const Tool& tool = GetParam();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // clang-format off
  const Case cases[] = {
      {{},              1, "",                 Usage()},
      {{"missing.d88"}, 1, "",                 tool.openFailedErr("missing.d88", ENOENT)},
      {{"folder.d88"},  1, "",                 tool.openFailedErr("folder.d88", EISDIR)},
      {{"empty.d88"},   0, tool.emptyImageOut, tool.emptyImageErr("empty.d88")},
  };
  // clang-format on
  ScratchDir dir;
  dir.Write("empty.d88", {});
  std::filesystem::create_directory(dir.File("folder.d88"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no argument" : c.args[0]);
    const ToolResult result = RunTool(tool.path, c.args, dir.Path());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

// A file named like an option is opened when the name is spelt as a path,
// and the option still wins when it is spelt exactly.
TEST_P(InfoOptionTest, AFileNamedLikeAnOptionIsReachedThroughItsPath) {
  const Tool& tool = GetParam();
  ScratchDir dir;
  dir.Write("--help", {});
  dir.Write("--version", {});
  for (const char* path : {"./--help", "./--version"}) {
    SCOPED_TRACE(path);
    const ToolResult result = RunTool(tool.path, {path}, dir.Path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, tool.emptyImageErr(path));
    EXPECT_EQ(result.out, tool.emptyImageOut);
  }
  const ToolResult help = RunTool(tool.path, {"--help"}, dir.Path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.compare(0, Usage().size(), Usage()), 0) << help.out;
}

// A path spelt like an option is d88cut's one image, and two are too many
// (d88ls lists several, which ListerTest covers).
class ArgumentAsImageTest : public InfoOptionTest {};

TEST_P(ArgumentAsImageTest, NearMissesAreImagePaths) {
  const Tool& tool = GetParam();
  ScratchDir dir;
  for (const char* arg : tool.nearMisses) {
    SCOPED_TRACE(arg);
    const ToolResult result = RunTool(tool.path, {arg}, dir.Path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, tool.openFailedErr(arg, ENOENT));
  }
}

TEST_P(ArgumentAsImageTest, TwoImagesAreAWrongCommandLine) {
  const Tool& tool = GetParam();
  ScratchDir dir;
  const ToolResult result = RunTool(tool.path, {"a.d88", "b.d88"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, Usage());
}

// The first of --help and --version answers, wherever it stands: beside an
// image, before or after it, beside the other one.
TEST_P(InfoOptionTest, TheFirstOfHelpAndVersionAnswersWhereverItStands) {
  const Tool& tool = GetParam();
  ScratchDir dir;
  const std::string help = RunTool(tool.path, {"--help"}, dir.Path()).out;
  const std::string version = RunTool(tool.path, {"--version"}, dir.Path()).out;
  const std::vector<std::pair<std::vector<std::string>, const std::string*>> lines = {
      {{"--help", "--help"}, &help},
      {{"--version", "image.d88"}, &version},
      {{"image.d88", "--help"}, &help},
      {{"image.d88", "-V", "-h"}, &version}};
  for (const auto& [args, answer] : lines) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const ToolResult result = RunTool(tool.path, args, dir.Path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, *answer);
    EXPECT_EQ(result.err, "");
  }
}

TEST_P(InfoOptionTest, FailsWhenStandardOutputIsFull) {
  const Tool& tool = GetParam();
  ScratchDir dir;
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const ToolResult result = RunToolStdoutFull(tool.path, {option}, dir.Path());
    EXPECT_EQ(result.status, 1);
#if defined(_WIN32)
    // The stand-in for /dev/full is a closed pipe; the reason varies.
    const std::string lead = std::string(tool.name) + ": cannot write to standard output: ";
    EXPECT_EQ(result.err.compare(0, lead.size(), lead), 0) << result.err;
#else
    EXPECT_EQ(result.err, std::string(tool.name) +
                              ": cannot write to standard output: " + std::strerror(ENOSPC) + "\n");
#endif
  }
}

const Tool kCutter{"d88cut", D88CUT_PATH,      "d88cut",         "[d88file]",
                   "",       CutterEmptyImage, CutterOpenFailed, {"./--help", "./-h", "./-"}};
const Tool kLister{"d88ls",
                   D88LS_PATH,
                   "d88ls",
                   "[OPTION]... IMAGE.d88...",
                   "no disk images found\n",
                   ListerEmptyImage,
                   ListerOpenFailed,
                   {}};

std::string ToolLabel(const testing::TestParamInfo<Tool>& info) {
  return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(Tools, InfoOptionTest, testing::Values(kCutter, kLister), ToolLabel);
INSTANTIATE_TEST_SUITE_P(Tools, ArgumentAsImageTest, testing::Values(kCutter), ToolLabel);

}  // namespace
