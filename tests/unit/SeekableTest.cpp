// Which images are read in place and which are copied first: a file can be
// seeked and read in place; a character device such as /dev/zero accepts
// seeks but has no end and no fixed bytes, so it is read as a stream is.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/FileSystem.h"
#include "testimage/D88Writer.h"
#include "tests/support/ScratchDir.h"

namespace {

TEST(SeekableTest, FilesAreReadInPlace) {
  ScratchDir dir;
  const std::string path = dir.Write("image.d88", Bytes(1000, 0));
  std::FILE* file = OpenFile(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(IsSeekable(file));
  std::fclose(file);
}

TEST(SeekableTest, CharacterDevicesAreStreams) {
#if defined(_WIN32)
  const char* const devices[] = {"NUL"};
#else
  const char* const devices[] = {"/dev/zero", "/dev/null", "/dev/urandom"};
#endif
  for (const char* device : devices) {
    SCOPED_TRACE(device);
    std::FILE* file = OpenFile(device, "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(IsSeekable(file));
    std::fclose(file);
  }
}

}  // namespace
