// The copy of a stream that cannot be positioned into one that can: what
// both tools do with a pipe or standard input before they read it.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/StreamCopy.h"
#include "testimage/D88Writer.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/ScratchDir.h"

namespace {

// Turns the read fault off whatever the test did.
class StreamCopyTest : public testing::Test {
 protected:
  void TearDown() override { SetReadFaultForTesting(0, 0); }

  ScratchDir m_dir;
};

// The copy of a stream, with a limit small enough to test at its edge.
TEST_F(StreamCopyTest, StopsPastTheLimit) {
  struct Case {
    std::size_t size;
    std::uint64_t limit;
    StreamCopy result;
  };
  const Case cases[] = {
      {0, 100, StreamCopy::kCopied},     {100, 100, StreamCopy::kCopied},
      {101, 100, StreamCopy::kTooLarge}, {5000, 4999, StreamCopy::kTooLarge},
      {5000, 5000, StreamCopy::kCopied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
    const Bytes bytes =
        MakeData(c.size, [](std::size_t i) { return static_cast<std::uint8_t>(i * 7); });
    std::FILE* from = std::fopen(m_dir.Write("stream", bytes).c_str(), "rb");
    std::FILE* to = std::tmpfile();
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    unsigned char buffer[64];  // many rounds, one of them short
    int error = -1;
    EXPECT_EQ(CopyWholeStream(from, to, c.limit, buffer, sizeof buffer, &error), c.result);
    if (c.result == StreamCopy::kCopied) {
      EXPECT_EQ(error, 0);
      std::rewind(to);
      Bytes copied(c.size + 1);
      EXPECT_EQ(std::fread(copied.data(), 1, copied.size(), to), c.size);
      copied.resize(c.size);
      EXPECT_TRUE(copied == bytes);
    }
    std::fclose(from);
    std::fclose(to);
  }
}

TEST_F(StreamCopyTest, ReportsAReadError) {
  std::FILE* from = std::fopen(m_dir.Write("stream", FilledData(1000, 1)).c_str(), "rb");
  std::FILE* to = std::tmpfile();
  ASSERT_NE(from, nullptr);
  ASSERT_NE(to, nullptr);
  unsigned char buffer[64];
  int error = 0;
  SetReadFaultForTesting(3, EIO);
  EXPECT_EQ(CopyWholeStream(from, to, 10000, buffer, sizeof buffer, &error),
            StreamCopy::kReadFailed);
  EXPECT_EQ(error, EIO);
  std::fclose(from);
  std::fclose(to);
}

// A copy that cannot be written gives the failed write's own reason, whether
// the write itself fails (unbuffered, as the tools copy) or the flush at the
// end does.
TEST_F(StreamCopyTest, ReportsTheFailedWritesOwnReason) {
#if defined(_WIN32)
  GTEST_SKIP() << "no /dev/full and no sealed memory file on Windows";
#else
  for (const FailingWrite& c : FailingWrites()) {
    SCOPED_TRACE(c.label);
    std::FILE* from = std::fopen(m_dir.Write("stream", FilledData(1000, 1)).c_str(), "rb");
    const int fd = c.open();
    ASSERT_GE(fd, 0);
    std::FILE* to = fdopen(fd, "wb");
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    if (c.unbuffered) {
      ASSERT_EQ(std::setvbuf(to, nullptr, _IONBF, 0), 0);
    }
    unsigned char buffer[64];
    int error = 0;
    EXPECT_EQ(CopyWholeStream(from, to, 10000, buffer, sizeof buffer, &error),
              StreamCopy::kWriteFailed);
    EXPECT_EQ(error, c.error);
    std::fclose(from);
    static_cast<void>(std::fclose(to));
  }
#endif
}

// Standard input that cannot be had as a stream of its own, for want of a
// descriptor, fails with the reason the system gave: EMFILE.
TEST_F(StreamCopyTest, StandardInputWithNoDescriptorLeftSaysWhy) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no limit on descriptors to set for a child";
#else
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (fcntl(0, F_GETFD) < 0 && open("/dev/null", O_RDONLY) != 0) {
      _exit(2);
    }
    // The lowest free descriptor becomes the limit: none is left.
    const int lowest = dup(0);
    struct rlimit limit;
    if (lowest < 0 || close(lowest) != 0 || getrlimit(RLIMIT_NOFILE, &limit) != 0) {
      _exit(2);
    }
    limit.rlim_cur = static_cast<rlim_t>(lowest);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      _exit(2);
    }
    errno = 0;
    _exit(OpenStandardInput() == nullptr && errno == EMFILE ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
