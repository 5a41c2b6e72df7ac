// d88cut's entry in process: runs one after another as the page makes them,
// what it says about a stream too large and a standard output that fails,
// and the cleanup it sets up for itself.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <poll.h>
#include <sys/inotify.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cutter/Cutter.h"
#include "platform/FileSystem.h"
#include "testimage/D88Writer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FailingWrites.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

namespace {

TEST(CutterMainTest, EmptyArgumentVectorNamesTheProgramD88cut) {
  char* argv[] = {nullptr};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();

  const int status = CutterMain(0, argv);

  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Usage: d88cut [d88file]\n");
  EXPECT_EQ(status, 1);
}

// Whatever an earlier run left, StartRun leaves the run as a new process has
// it, the choice of UTF-8 lines on each stream and every count of the report
// included.
TEST(CutterMainTest, StartRunLeavesTheRunAsNew) {
  static CutterRun run;
  run.options.quiet = true;
  run.outcome.failed = true;
  run.utf8Stdout = true;
  run.utf8Stderr = true;
  run.disk = 3;
  run.manyDisks = true;
  std::strcpy(run.shownImage, "old.d88");
  run.report.image = "old.d88";
  run.report.diskCount = 1;
  run.report.fileCount = 2;
  run.report.sourceCount = 3;
  run.report.lineCount = 4;
  run.report.linesLeftOut = 5;
  run.report.textUsed = 6;
  run.report.currentFile = 0;
  run.report.spanList.count = 7;
  g_cutBuffer[kCutBufferSize - 1] = 0x5A;

  StartRun(run);

  EXPECT_FALSE(run.options.quiet);
  EXPECT_FALSE(run.outcome.failed);
  EXPECT_FALSE(run.utf8Stdout);
  EXPECT_FALSE(run.utf8Stderr);
  EXPECT_EQ(run.disk, 0);
  EXPECT_FALSE(run.manyDisks);
  EXPECT_STREQ(run.shownImage, "");
  EXPECT_EQ(run.report.image, nullptr);
  EXPECT_EQ(run.report.diskCount, 0);
  EXPECT_EQ(run.report.fileCount, 0);
  EXPECT_EQ(run.report.sourceCount, 0);
  EXPECT_EQ(run.report.lineCount, 0);
  EXPECT_EQ(run.report.linesLeftOut, 0);
  EXPECT_EQ(run.report.textUsed, 0u);
  EXPECT_EQ(run.report.currentFile, -1);
  EXPECT_EQ(run.report.spanList.count, 0);
  EXPECT_EQ(g_cutBuffer[kCutBufferSize - 1], 0);
}

// A usage line longer than the message buffer (a program name of 9,000
// bytes) still goes out whole.
TEST(CutterMainTest, ALongProgramNameIsShownWhole) {
  std::string program(9000, 'x');
  char* argv[] = {program.data(), nullptr};
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();

  const int status = CutterMain(1, argv);

  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Usage: " + program + " [d88file]\n");
  EXPECT_EQ(status, 1);
}

struct CutResult {
  int status = -1;
  std::string out;
  std::string err;
};

// "d88cut" and `args` as the argument vector.
std::vector<char*> Arguments(std::vector<std::string>& args) {
  args.insert(args.begin(), "d88cut");
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  return argv;
}

// Runs in the scratch folder, which holds the set as "set.d88".
class CutterRunsTest : public testing::Test {
 protected:
  void SetUp() override {
    m_saved = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    m_dir.Write("set.d88",
                BuildImage(ImageOf({MakeDiskB(2, 63), MakeDiskA(1, 39), MakeDiskD(3, 70)})));
  }
  void TearDown() override {
    CloseCutterImage();
    std::filesystem::current_path(m_saved);
  }

  CutResult Cut(std::vector<std::string> args) {
    std::vector<char*> argv = Arguments(args);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CutResult result;
    result.status = CutterMain(static_cast<int>(argv.size()) - 1, argv.data());
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
  }

  // Every entry of the folder but the image, which is then empty again.
  std::set<std::string> TakeFiles() {
    std::set<std::string> names = m_dir.Names();
    names.erase("set.d88");
    for (const std::string& name : names) {
      std::filesystem::remove_all(m_dir.File(name));
    }
    return names;
  }

  ScratchDir m_dir;
  std::filesystem::path m_saved;
};

// A run after one that failed with every option starts afresh: the same
// lines, files and status as the first clean run, nothing left over.
TEST_F(CutterRunsTest, ACleanRunAfterAFailedOneIsClean) {
  const CutResult clean = Cut({"set.d88"});
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(clean.err, "");
  const std::set<std::string> files = TakeFiles();
  ASSERT_EQ(files.size(), 16u);

  std::filesystem::create_directory(m_dir.File("out"));
  m_dir.Write("out/PROG", FilledData(3, 1));
  const CutResult failed = Cut({"-k", "-u", "-q", "-C", "out", "set.d88"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "d88cut: PROG exists; not replaced\n");
  std::filesystem::current_path(m_dir.Path());
  TakeFiles();
  const CutResult missing = Cut({"-n", "missing.d88"});
  EXPECT_EQ(missing.status, 1);
  ASSERT_NE(missing.err, "");

  const CutResult again = Cut({"set.d88"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, clean.out);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(TakeFiles(), files);
}

// Each -j document of a process's runs is the first one's: a run's report
// starts empty, however many files the runs before it reported (here 576 a
// run, from 64 disks B that hold only their first two tracks).
TEST_F(CutterRunsTest, EachReportStartsEmpty) {
  m_dir.Write("many.d88", BuildImage(ImageOf(std::vector<DiskSpec>(64, MakeDiskB(2, 1)))));
  const CutResult first = Cut({"-jn", "many.d88"});
  EXPECT_EQ(first.status, 1);
  ASSERT_NE(first.out.find("warning: MUS07 of disk 63: "), std::string::npos) << first.out;
  for (int run = 2; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const CutResult again = Cut({"-jn", "many.d88"});
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.out, first.out);
    EXPECT_EQ(again.err, first.err);
  }
  CloseCutterImage();  // Windows removes no file that is open
  EXPECT_EQ(TakeFiles(), std::set<std::string>{"many.d88"});
}

#if !defined(_WIN32)

// A pipe holding `image`, read from its /dev/fd name; the descriptor is the
// caller's to close.
int PipeOf(const Bytes& image) {
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  const bool written =
      write(fds[1], image.data(), image.size()) == static_cast<ssize_t>(image.size());
  close(fds[1]);
  if (!written) {
    close(fds[0]);
    return -1;
  }
  return fds[0];
}

TEST_F(CutterRunsTest, AStreamPastItsLimitIsRefusedInD88cutsWords) {
  DiskSpec disk;
  disk.tracks = {PatternTrack(1, 0, 4, 1)};
  const Bytes image = BuildImage(ImageOf({disk}));
  ASSERT_LT(image.size(), 4096u);  // fits the pipe's buffer
  const int fd = PipeOf(image);
  ASSERT_GE(fd, 0);
  const std::string path = "/dev/fd/" + std::to_string(fd);
  g_image.SetStreamLimitForTesting(image.size() - 1);
  const CutResult result = Cut({path});
  g_image.SetStreamLimitForTesting(0);
  close(fd);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "d88cut: " + path +
                            ": the image is larger than 1 GiB, the most read from a pipe or "
                            "device; save it to a file first\n");
  EXPECT_EQ(TakeFiles(), std::set<std::string>{});
}

// A run in a child process whose standard output is `stdoutFd` (unbuffered
// when asked); standard error is captured, standard output is not.
CutResult ForkedCut(int stdoutFd, bool unbuffered, std::vector<std::string> args) {
  CutResult result;
  std::FILE* err = std::tmpfile();
  if (err == nullptr) {
    return result;
  }
  std::vector<char*> argv = Arguments(args);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (dup2(stdoutFd, 1) < 0 || dup2(fileno(err), 2) < 0) {
      _exit(126);
    }
    if (unbuffered) {
      std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
    signal(SIGPIPE, SIG_DFL);
    const int status = CutterMain(static_cast<int>(argv.size()) - 1, argv.data());
    std::fflush(stderr);
    _exit(status);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::rewind(err);
  for (int c = std::fgetc(err); c != EOF; c = std::fgetc(err)) {
    result.err += static_cast<char>(c);
  }
  std::fclose(err);
  return result;
}

// The reason is the failed write's own, however the output is buffered, for
// the lines, for the -j document and for the answer to --version alike.
TEST_F(CutterRunsTest, AStandardOutputThatFailsGivesItsOwnReason) {
  struct Run {
    std::vector<std::string> args;
    std::size_t files;
  };
  const Run runs[] = {{{"set.d88"}, 16}, {{"-j", "set.d88"}, 16}, {{"--version"}, 0}};
  for (const FailingWrite& c : FailingWrites()) {
    for (const Run& run : runs) {
      SCOPED_TRACE(std::string(c.label) + ", " + run.args[0]);
      const int fd = c.open();
      ASSERT_GE(fd, 0);
      const CutResult result = ForkedCut(fd, c.unbuffered, run.args);
      close(fd);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, std::string("d88cut: cannot write to standard output: ") +
                                std::strerror(c.error) + "\n");
      EXPECT_EQ(TakeFiles().size(), run.files);
    }
  }
}

// In a forked child: d88cut with the one argument `arg`, standard output and
// error thrown away, `signalNumber` at its default action as from a shell.
int CutInAChild(int signalNumber, const char* arg) {
  signal(signalNumber, SIG_DFL);
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) {
    _exit(126);
  }
  std::vector<std::string> args = {arg};
  std::vector<char*> argv = Arguments(args);
  return CutterMain(2, argv.data());
}

// The entry sets up the cleanup itself: a signal that ends the process while
// a temporary file is pending removes it, though the process started with
// the signal's default action.
TEST_F(CutterRunsTest, TheEntryRemovesAPendingTemporaryOnASignal) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      if (CutInAChild(signalNumber, "--version") != 0) {
        _exit(2);
      }
      char name[kMaxTemporaryName];
      int error = 0;
      if (CreateTemporaryBeside("PROG", name, kMaxTemporaryName, &error) == nullptr) {
        _exit(3);
      }
      raise(signalNumber);
      _exit(4);
    }
    ASSERT_TRUE(EndedBySignal(pid, signalNumber));
    EXPECT_EQ(TakeFiles(), std::set<std::string>{});
  }
}

#else  // _WIN32

// Each needs what Windows lacks; they are kept by name so that every platform
// runs, or skips with its reason, the same tests.
TEST_F(CutterRunsTest, AStreamPastItsLimitIsRefusedInD88cutsWords) {
  GTEST_SKIP() << "Windows has no /dev/fd name for an anonymous pipe";
}
TEST_F(CutterRunsTest, AStandardOutputThatFailsGivesItsOwnReason) {
  GTEST_SKIP() << "Windows has no device on which every write fails (/dev/full)";
}
TEST_F(CutterRunsTest, TheEntryRemovesAPendingTemporaryOnASignal) {
  GTEST_SKIP() << "Windows has no SIGHUP or SIGPIPE; its console control handler is not raised "
                  "by a process on itself";
}

#endif  // !_WIN32

#if defined(__linux__)
// The names in the scratch folder that begin with a dot: temporary files.
std::set<std::string> Temporaries(const ScratchDir& dir) {
  std::set<std::string> temporaries;
  for (const std::string& name : dir.Names()) {
    if (name[0] == '.') {
      temporaries.insert(name);
    }
  }
  return temporaries;
}

// A SIGTERM while a cut's temporary file is there: the child running the cut
// is stopped at each name made in the folder until one of its temporary files
// is still there, then ended by the signal; the file is gone.
TEST_F(CutterRunsTest, ASignalDuringACutLeavesNoTemporaryFile) {
  if (ToolsRunUnderAnEmulator()) {
    GTEST_SKIP() << "a user-mode emulator does not stop the cut at each name it makes";
  }
  // A loaded machine may let a run's every temporary come and go between
  // two looks; each round that misses costs a few milliseconds.
  constexpr int kRounds = 20;
  bool caught = false;
  for (int round = 0; round < kRounds && !caught; ++round) {
    TakeFiles();
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, m_dir.Path().c_str(), IN_CREATE), 0);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      _exit(CutInAChild(SIGTERM, "set.d88"));
    }
    ASSERT_GT(pid, 0);
    std::set<std::string> pending;
    bool reaped = false;
    alignas(inotify_event) char events[4096];
    while (pending.empty()) {
      // The run may end after its last name without one being seen: wait on
      // the names with a timeout, and look whether the child has ended.
      pollfd names = {watch, POLLIN, 0};
      int status = 0;
      if (poll(&names, 1, 50) <= 0) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
          reaped = true;
          break;
        }
        continue;
      }
      if (read(watch, events, sizeof events) <= 0) {
        break;
      }
      kill(pid, SIGSTOP);
      if (waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) {
        reaped = true;  // the run ended before the stop took hold
        break;
      }
      pending = Temporaries(m_dir);
      if (pending.empty()) {
        kill(pid, SIGCONT);
      }
    }
    close(watch);
    if (!pending.empty()) {
      caught = true;
      kill(pid, SIGTERM);
      kill(pid, SIGCONT);
    }
    if (reaped) {
      continue;
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (caught) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      EXPECT_EQ(Temporaries(m_dir), std::set<std::string>{});
    }
  }
  EXPECT_TRUE(caught) << "no temporary file was seen in " << kRounds << " runs";
}
#elif defined(_WIN32)
TEST_F(CutterRunsTest, ASignalDuringACutLeavesNoTemporaryFile) {
  GTEST_SKIP() << "Windows has no SIGSTOP to hold a cut while its temporary file is there";
}
#endif

}  // namespace
