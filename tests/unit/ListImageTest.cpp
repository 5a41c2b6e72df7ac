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

TEST(ListImageTest, NoPathOrAMissingOneIsSaidWithStatus1) {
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
    // Its buffer is too big for the stack.
    static Listing listing;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);
    listing = {out, false, 0, 0, {}};
    ListingRun run = {ListingFormat::kPlain, false, 0};
    EXPECT_EQ(ListImage(c.path, run, listing, err), 1);
    Flush(listing);
    EXPECT_FALSE(listing.failed);
    EXPECT_EQ(std::ftell(out), 0L);
    std::rewind(err);
    char said[128] = {};
    EXPECT_EQ(std::fread(said, 1, sizeof said - 1, err), c.said.size());
    EXPECT_EQ(std::string(said), c.said);
    std::fclose(out);
    std::fclose(err);
  }
}

// The selection of the disk reads its header, the listing of its tracks the
// rest of the file: that read fails.
TEST(ListImageTest, AReadThatFailsInTheListingGivesStatus1) {
  ScratchDir dir;
  const std::string path = dir.Write("set.d88", BuildImage(ImageOf({MakeDiskB(2, 63)})));
  static D88Image image;
  static Listing listing;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  ASSERT_TRUE(image.Open(path.c_str()));
  listing = {out, false, 0, 0, {}};
  ListingRun run = {ListingFormat::kPlain, false, 0};
  SetReadFaultForTesting(2, EIO);
  const int status = ListOpenImage(image, "set.d88", run, listing, err);
  SetReadFaultForTesting(0, 0);
  image.Close();
  EXPECT_EQ(status, 1);
  std::rewind(err);
  char said[256] = {};
  static_cast<void>(std::fread(said, 1, sizeof said - 1, err));
  EXPECT_EQ(std::string(said),
            "d88ls: set.d88: read error: " + std::string(std::strerror(EIO)) + "\n");
  std::fclose(out);
  std::fclose(err);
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
TEST(ListImageTest, AnArchiveIsClosedOnceNamed) {
#if !defined(__linux__)
  GTEST_SKIP() << "the descriptors are counted in /proc/self/fd";
#else
  ScratchDir dir;
  const std::string path = dir.Write("set.d88.gz", Bytes{0x1F, 0x8B, 0x08, 0x00});
  static Listing listing;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_NE(out, nullptr);
  ASSERT_NE(err, nullptr);
  listing = {out, false, 0, 0, {}};
  ListingRun run = {ListingFormat::kPlain, false, 0};
  const int before = OpenDescriptors();
  EXPECT_EQ(ListImage(path.c_str(), run, listing, err), 1);
  EXPECT_EQ(OpenDescriptors(), before);
  // In JSON, the image's object says why it was not listed.
  run = {ListingFormat::kJson, false, 0};
  EXPECT_EQ(ListImage(path.c_str(), run, listing, err), 1);
  Flush(listing);
  std::rewind(out);
  char listed[512] = {};
  static_cast<void>(std::fread(listed, 1, sizeof listed - 1, out));
  EXPECT_EQ(std::string(listed), "\n{\"path\":\"" + path +
                                     "\",\"error\":\"a gzip file, not a D88 image; unpack it "
                                     "first (zcat " +
                                     path + " | d88ls -)\",\"warnings\":[]}");
  std::fclose(out);
  std::fclose(err);
#endif
}

}  // namespace
