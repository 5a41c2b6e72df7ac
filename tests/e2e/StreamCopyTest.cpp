// The copy of an image read from a pipe, the same in both tools: made in
// TMPDIR when that is set, gone afterwards, and a TMPDIR that cannot hold it
// is said to be the reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/FolderState.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

namespace {

const char kImageName[] = "set.d88";

struct Tool {
  const char* label;
  const char* path;
  const char* name;
  const char* stdinArgument;  // how it is told to read standard input
};

void PrintTo(const Tool& tool, std::ostream* os) {
  *os << tool.label;
}

class StreamCopyTest : public testing::TestWithParam<Tool> {
 protected:
  void SetUp() override {
    m_dir.Write(kImageName, BuildImage({{MakeDiskB(2, 63), MakeDiskA(1, 39)}, {}, {}}));
    std::filesystem::create_directory(m_dir.File("tmp"));
    m_dir.Write("file", {});
    const Bytes image = m_dir.Read(kImageName);
    m_options.input = ToolOptions::Input::kPipe;
    m_options.inputBytes.assign(image.begin(), image.end());
    m_options.environment = {"TMPDIR="};
  }

  // The tool reads the image from a pipe, in a folder of its own: d88cut cuts
  // its files there, not in TMPDIR.
  ToolResult Run(const std::string& tmpdir) {
    m_options.environment = {"TMPDIR=" + tmpdir};
    return RunTool(GetParam().path, {GetParam().stdinArgument}, m_work.Path(), m_options);
  }

  ScratchDir m_work;

  ScratchDir m_dir;
  ToolOptions m_options;
};

TEST_P(StreamCopyTest, IsMadeInTmpdirAndGoneAfterwards) {
  if (!ToolOptionsSupported(m_options)) {
    GTEST_SKIP() << "Windows gives the temporary folder itself (GetTempPathW), not TMPDIR";
  }
  ScratchDir plain;
  plain.Write(kImageName, m_dir.Read(kImageName));
  const ToolResult fromFile = RunTool(GetParam().path, {kImageName}, plain.Path());
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;

  const ToolResult result = Run(m_dir.File("tmp"));

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, fromFile.out);
  EXPECT_EQ(Snapshot(m_dir.File("tmp")), Folder{}) << "the copy is gone";
}

TEST_P(StreamCopyTest, ATmpdirThatIsNoUsableFolderIsTheReason) {
  if (!ToolOptionsSupported(m_options)) {
    GTEST_SKIP() << "Windows gives the temporary folder itself (GetTempPathW), not TMPDIR";
  }
  const Tool& tool = GetParam();
  for (const auto& [tmpdir, error] :
       std::vector<std::pair<std::string, int>>{{"missing", ENOENT}, {"file", ENOTDIR}}) {
    SCOPED_TRACE(tmpdir);
    const ToolResult result = Run(m_dir.File(tmpdir));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(tool.name) + ": " + tool.stdinArgument +
                              ": cannot make a temporary copy: " + std::strerror(error) + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, StreamCopyTest,
                         testing::Values(Tool{"d88cut", D88CUT_PATH, "d88cut", "-"},
                                         Tool{"d88ls", D88LS_PATH, "d88ls", "/dev/stdin"}),
                         [](const testing::TestParamInfo<Tool>& info) { return info.param.label; });

}  // namespace
