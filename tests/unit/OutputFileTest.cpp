// The safe replacement of output files, in process: file modes, the image's
// own name, and the removal of the temporary file when a signal ends the run.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "cutter/OutputFile.h"
#include "platform/FileSystem.h"
#include "testimage/D88Writer.h"
#include "tests/support/ScratchDir.h"

namespace {

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    m_saved = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
  }
  void TearDown() override { std::filesystem::current_path(m_saved); }

  std::set<std::string> Entries() const { return m_dir.Names(); }

  ScratchDir m_dir;
  std::filesystem::path m_saved;
};

TEST_F(OutputFileTest, NewFilesGetTheModeFopenGaveThem) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no umask or POSIX modes; a new file takes the folder's "
                  "inherited permissions";
#else
  const unsigned char data[3] = {1, 2, 3};
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const mode_t old = umask(mask);
    const bool written = WriteOutputFile("OUT", data, 3, nullptr);
    umask(old);
    ASSERT_TRUE(written);
    struct stat info;
    ASSERT_EQ(stat("OUT", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(Entries(), std::set<std::string>{"OUT"});
  }
#endif
}

TEST_F(OutputFileTest, TheImagesOwnNameIsLeftAlone) {
  m_dir.Write("IMAGE", FilledData(10, 7));
  std::FILE* image = std::fopen("IMAGE", "rb");
  ASSERT_NE(image, nullptr);
  FileIdentity identity;
  ASSERT_TRUE(GetFileIdentity(image, &identity));
  const unsigned char data[3] = {1, 2, 3};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteOutputFile("IMAGE", data, 3, &identity));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "d88cut: IMAGE is the image being read; it is not replaced\n");
  EXPECT_TRUE(m_dir.Read("IMAGE") == FilledData(10, 7));
  // Another name is written as usual.
  EXPECT_TRUE(WriteOutputFile("OTHER", data, 3, &identity));
  EXPECT_EQ(Entries(), (std::set<std::string>{"IMAGE", "OTHER"}));
  std::fclose(image);
}

// A child process creates a temporary file as a write does, and a signal
// arrives: the file is gone and the child died of that signal.
TEST_F(OutputFileTest, SignalDuringAWriteRemovesTheTemporaryFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no SIGHUP, and runs a console's Ctrl-C handler on another "
                  "thread while the file is open: the tool sets up no signal cleanup there";
#else
  struct Case {
    int signalNumber;
    bool pending;
    std::size_t left;
  };
  const Case cases[] = {
      {SIGINT, true, 0}, {SIGTERM, true, 0}, {SIGHUP, true, 0}, {SIGTERM, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signalNumber << ", pending " << c.pending);
    const pid_t pid = fork();
    if (pid == 0) {
      PrepareForOutputFiles();
      char name[kMaxTemporaryName];
      int error = 0;
      std::FILE* file = CreateTemporaryBeside("BIOS", name, kMaxTemporaryName, &error);
      if (file == nullptr) {
        _exit(2);
      }
      SetPendingTemporary(c.pending ? name : nullptr);
      raise(c.signalNumber);
      _exit(3);  // not reached when the signal kills
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signalNumber);
    EXPECT_EQ(Entries().size(), c.left);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
      std::filesystem::remove(entry.path());
    }
  }
#endif
}

}  // namespace
