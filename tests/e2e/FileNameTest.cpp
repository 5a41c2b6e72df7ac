// Image names and folders outside ASCII. On Windows the tools take their
// arguments as UTF-16 (wmain) and open files by their UTF-16 names, so such a
// name opens whatever the ANSI code page is; elsewhere the names are UTF-8
// bytes, taken as they are. The names mix scripts that no single ANSI code
// page holds (932 has the kana, 949 the Hangul).
#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolLines.h"
#include "tests/support/ToolRun.h"

namespace {

struct NameCase {
  const char* label;
  const char* folder;  // where the tool runs, in the scratch folder
  const char* image;   // the image's name in that folder
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

const char kKana[] = "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf";   // ディスク
const char kHangul[] = "\xeb\x94\x94\xec\x8a\xa4\xed\x81\xac";             // 디스크
const char kBoth[] = "\xe5\x87\xba\xe5\x8a\x9b-\xec\xb6\x9c\xeb\xa0\xa5";  // 出力-출력

const std::string kKanaImage = std::string(kKana) + ".d88";
const std::string kHangulImage = std::string(kHangul) + ".d88";
const std::string kBothImage = std::string(kKana) + "-" + kHangul + ".d88";

const NameCase kCases[] = {
    {"JapaneseImage", "plain", kKanaImage.c_str()},
    {"HangulImage", "plain", kHangulImage.c_str()},
    {"JapaneseAndHangulImageInSuchAFolder", kBoth, kBothImage.c_str()},
};

Bytes SetImage() {
  return BuildImage({{MakeDiskB(3, 63), MakeDiskA(2, 39), MakeDiskD(4, 70)}, {}, {}});
}

// The 16 files the set gives.
std::vector<std::string> CutNames() {
  std::vector<std::string> names = {"BIOS", "PROG"};
  for (int number = 0; number <= 13; ++number) {
    names.push_back(MusName(number));
  }
  return names;
}

class FileNameTest : public testing::TestWithParam<NameCase> {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    // The point of the cases: 65001 (UTF-8) would let any name through.
    RecordProperty("AnsiCodePage", static_cast<int>(GetACP()));
    std::printf("ANSI code page %u\n", GetACP());
#endif
    ASSERT_TRUE(m_plain.Ok());
    ASSERT_TRUE(m_named.Ok());
    m_plain.Write("set.d88", SetImage());
    m_folder = m_named.File(GetParam().folder);
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(m_folder)));
    ASSERT_FALSE(
        m_named.Write(std::string(GetParam().folder) + "/" + GetParam().image, SetImage()).empty());
  }

  ScratchDir m_plain;
  ScratchDir m_named;
  std::string m_folder;
};

TEST_P(FileNameTest, CutterCutsAsFromAnAsciiName) {
  const ToolResult plain = RunTool(D88CUT_PATH, {"set.d88"}, m_plain.Path());
  ASSERT_EQ(plain.status, 0) << plain.err;

  const ToolResult result = RunTool(D88CUT_PATH, {GetParam().image}, m_folder);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, plain.out);
  const std::string sub = std::string(GetParam().folder) + "/";
  for (const std::string& name : CutNames()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(m_named.Exists(sub + name));
    EXPECT_EQ(m_named.Read(sub + name), m_plain.Read(name));
  }
}

TEST_P(FileNameTest, ListerListsAsFromAnAsciiName) {
  const ToolResult plain = RunTool(D88LS_PATH, {"set.d88"}, m_plain.Path());
  ASSERT_EQ(plain.status, 0) << plain.err;

  const ToolResult result = RunTool(D88LS_PATH, {GetParam().image}, m_folder);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, plain.out);
}

// The name arrives whole and is shown as UTF-8, also when it cannot be opened.
TEST_P(FileNameTest, ListerNamesAMissingImageAsGiven) {
  const std::string missing = std::string("x") + GetParam().image;

  const ToolResult result = RunTool(D88LS_PATH, {missing}, m_folder);

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "d88ls: " + missing + ": " + std::strerror(ENOENT) + "\n");
  EXPECT_EQ(result.out, "");
}

TEST_P(FileNameTest, CutterSaysAMissingImageCannotBeOpened) {
  const std::string missing = std::string("x") + GetParam().image;

  const ToolResult result = RunTool(D88CUT_PATH, {missing}, m_folder);

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, OpenFailedBecause(missing, std::strerror(ENOENT)));
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, FileNameTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<NameCase>& info) {
                           return info.param.label;
                         });

}  // namespace
