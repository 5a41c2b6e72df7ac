// d88ls's listing of one image in process, as ListImages calls it for each
// path: no path, or a path that is not there at all, is said, with status 1;
// so is a read that fails while an open image is listed; an archive is
// closed once it is named.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "console/Listing.h"
#include "diskimage/D88Image.h"
#include "lister/Lister.h"
#include "platform/FileSystem.h"
#include "testimage/D88Writer.h"
#include "tests/support/ScratchDir.h"

namespace {

// A listing onto a temporary file, with standard error another.
class ListImageTest : public testing::Test {
 protected:
  void SetUp() override {
    m_out = std::tmpfile();
    m_err = std::tmpfile();
    ASSERT_NE(m_out, nullptr);
    ASSERT_NE(m_err, nullptr);
    listing = {m_out, false, 0, 0, {}};
  }
  void TearDown() override {
    if (m_out != nullptr) {
      std::fclose(m_out);
    }
    if (m_err != nullptr) {
      std::fclose(m_err);
    }
  }

  // All that `file` holds.
  static std::string Held(std::FILE* file) {
    std::rewind(file);
    std::string held;
    char chunk[512];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
      held.append(chunk, got);
    }
    return held;
  }

  // Its buffer is too big for the stack.
  static Listing listing;
  std::FILE* m_out = nullptr;
  std::FILE* m_err = nullptr;
};

Listing ListImageTest::listing;

TEST_F(ListImageTest, NoPathOrAMissingOneIsSaidWithStatus1) {
  struct Case {
    const char* path;
    std::string said;
  };
  const Case cases[] = {
      {nullptr, "d88ls: no image given\n"},
      {"/nonexistent/missing.d88", "d88ls: /nonexistent/missing.d88: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    TearDown();
    SetUp();
    ListingRun run = {ListingFormat::kPlain, false, 0};
    EXPECT_EQ(ListImage(c.path, run, listing, m_err), 1);
    Flush(listing);
    EXPECT_FALSE(listing.failed);
    EXPECT_EQ(std::ftell(m_out), 0L);
    EXPECT_EQ(Held(m_err), c.said);
  }
}

// The selection of the disk reads its header, the listing of its tracks the
// rest of the file: that read fails.
TEST_F(ListImageTest, AReadThatFailsInTheListingGivesStatus1) {
  ScratchDir dir;
  const std::string path = dir.Write("set.d88", BuildImage(ImageOf({MakeDiskB(2, 63)})));
  static D88Image image;
  ASSERT_TRUE(image.Open(path.c_str()));
  ListingRun run = {ListingFormat::kPlain, false, 0};
  SetReadFaultForTesting(2, EIO);
  const int status = ListOpenImage(image, "set.d88", run, listing, m_err);
  SetReadFaultForTesting(0, 0);
  image.Close();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Held(m_err), "d88ls: set.d88: read error: " + std::string(std::strerror(EIO)) + "\n");
}

// A disk that reaches past the end of the file is said, with status 1: in a
// file cut short before it was opened, and in one cut to a single byte after
// it was listed once (listed again, its header and track still come from the
// read window, and the file's length is 1, which is known, not 0). Cut so
// after it was only opened, its header can no longer be read: status 1 too.
TEST_F(ListImageTest, ADiskPastTheEndOfTheFileGivesStatus1) {
  const Bytes whole =
      BuildImage(ImageOf({PatternDisk("CUT", 1, 0, 2, 0)}));  // 688 + 2 * (16 + 128)
  struct Case {
    const char* label;
    std::size_t cutAt;
    std::size_t cutAfterOpen;
    bool listedFirst;
    const char* said;
  };
  const Case cases[] = {
      {"cut before", whole.size() - 10, 0, false,
       "d88ls: warning: set.d88: disk 0 is cut short: 10 bytes missing\n"},
      {"cut to 1 byte after the open", whole.size(), 1, false,
       "d88ls: set.d88: disk 0: cannot read its header: the image ends before it\n"},
      {"cut to 1 byte after a listing", whole.size(), 1, true,
       "d88ls: warning: set.d88: disk 0 is cut short: 975 bytes missing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    ScratchDir dir;
    const std::string path =
        dir.Write("set.d88", Bytes(whole.begin(), whole.begin() + static_cast<long>(c.cutAt)));
    static D88Image image;
    ASSERT_TRUE(image.Open(path.c_str()));
    ListingRun run = {ListingFormat::kPlain, false, 0};
    if (c.listedFirst) {
      ASSERT_EQ(ListOpenImage(image, "set.d88", run, listing, m_err), 0);
      TearDown();
      SetUp();
    }
    if (c.cutAfterOpen != 0) {
      std::filesystem::resize_file(path, c.cutAfterOpen);
    }
    const int status = ListOpenImage(image, "set.d88", run, listing, m_err);
    image.Close();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Held(m_err), c.said);
  }
}

#if defined(__linux__)
// The descriptors the process holds.
int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    static_cast<void>(entry);
    ++count;
  }
  return count;
}
#endif

// An archive given as the image is named, not listed, and closed again: the
// listing holds no descriptor of it afterwards. In JSON its object names it.
TEST_F(ListImageTest, AnArchiveIsClosedOnceNamed) {
#if !defined(__linux__)
  GTEST_SKIP() << "the descriptors are counted in /proc/self/fd";
#else
  ScratchDir dir;
  const std::string path = dir.Write("set.d88.gz", Bytes{0x1F, 0x8B, 0x08, 0x00});
  ListingRun run = {ListingFormat::kPlain, false, 0};
  const int before = OpenDescriptors();
  EXPECT_EQ(ListImage(path.c_str(), run, listing, m_err), 1);
  EXPECT_EQ(OpenDescriptors(), before);
  // In JSON, the image's object says why it was not listed.
  run = {ListingFormat::kJson, false, 0};
  EXPECT_EQ(ListImage(path.c_str(), run, listing, m_err), 1);
  Flush(listing);
  EXPECT_EQ(Held(m_out), "\n{\"path\":\"" + path +
                             "\",\"error\":\"a gzip file, not a D88 image; unpack it "
                             "first (zcat " +
                             path + " | d88ls -)\",\"warnings\":[]}");
#endif
}

}  // namespace
