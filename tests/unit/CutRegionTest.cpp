// CutRegion on a disk of its own: the bounds of the cut buffer, in process.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>

#include "cutter/Cutter.h"
#include "testimage/D88Writer.h"
#include "tests/support/ScratchDir.h"

namespace {

// A disk B whose track 1 run is there, selected with the sector range 1 to 5,
// and a scratch folder as the working directory: a sound region would be cut
// into a file here.
class CutRegionTest : public testing::Test {
 protected:
  static constexpr const char* kImageName = "disk.d88";

  void SetUp() override {
    m_savedCwd = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    m_dir.Write(kImageName, BuildImage(ImageOf({MakeDiskB(1, 5)})));
    StartRun(m_run);
    ASSERT_TRUE(g_image.Open(kImageName));
    ASSERT_TRUE(g_image.SelectDisk(0));
    g_image.SetSectorRange(1, 5);
  }

  void TearDown() override {
    g_image.Close();
    std::filesystem::current_path(m_savedCwd);
  }

  std::set<std::string> Entries() const { return m_dir.Names(); }

  // Cuts "OUT" from the track's run with both streams captured; true when
  // the file was written.
  bool CutCaptured(int offset, int length) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int written = m_run.outcome.filesWritten;
    CutRegion(m_run, "OUT", 1, {0, 1, 1, 3}, offset, length);
    return m_run.outcome.filesWritten == written + 1;
  }

  CutterRun m_run;
  ScratchDir m_dir;
  std::filesystem::path m_savedCwd;
};

TEST_F(CutRegionTest, RefusesRegionsOutsideTheBuffer) {
  struct Case {
    int offset;
    int length;
  };
  const Case cases[] = {
      {-1, 10},  // would write from before the buffer
      {0, -1},
      {INT_MIN, 1},
      {10, INT_MIN},
      {0, kCutBufferSize + 1},  // the run would overrun the buffer
      {1, kCutBufferSize},
      {kCutBufferSize, 1},
      {kCutBufferSize - 1, 2},
      {INT_MAX, INT_MAX},  // offset + length overflows
      {INT_MAX, 1},
      {1, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", length " << c.length);
    const bool cut = CutCaptured(c.offset, c.length);

    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(cut);
    EXPECT_EQ(Entries(), std::set<std::string>{kImageName});
  }
}

// The same call with sound regions does cut, so the refusals above are the
// bounds check and not a fixture that finds nothing. The last byte of the
// buffer is still in reach.
TEST_F(CutRegionTest, CutsRegionsThatFit) {
  struct Case {
    int offset;
    int length;
    std::size_t size;
  };
  const Case cases[] = {{0, 1024, 1024}, {kCutBufferSize - 1, 1, 1}, {0, kCutBufferSize, 409600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", length " << c.length);
    const bool cut = CutCaptured(c.offset, c.length);

    testing::internal::GetCapturedStderr();  // short runs warn; that is not under test here
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cutting ... OUT\n");
    EXPECT_TRUE(cut);
    EXPECT_EQ(m_dir.Read("OUT").size(), c.size);
  }
}

}  // namespace
