// The safe replacement of output files, in process: file modes, the image's
// own name, and the removal of the temporary file when a signal ends the run.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cutter/OutputFile.h"
#include "platform/FileSystem.h"
#include "platform/PendingTemporary.h"
#include "testimage/D88Writer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchDir.h"

namespace {

class OutputFileTest : public testing::Test {
 protected:
  void SetUp() override {
    StartRun(m_run);
    m_saved = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
  }
  void TearDown() override { std::filesystem::current_path(m_saved); }

  std::set<std::string> Entries() const { return m_dir.Names(); }

#if !defined(_WIN32)
  // The names the run's generator makes next: once it is seeded (by a name
  // made and removed), a child that goes on from its state makes the next
  // `count` temporary names of PROG and leaves them. False when it failed.
  static bool TakeTheNextNames(int count) {
    char name[kMaxTemporaryName];
    int error = 0;
    std::FILE* first = CreateTemporaryBeside("PROG", name, kMaxTemporaryName, &error);
    if (first == nullptr) {
      return false;
    }
    std::fclose(first);
    SetPendingTemporary(nullptr);
    RemoveFile(name);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < count; ++i) {
        std::FILE* file = CreateTemporaryBeside("PROG", name, kMaxTemporaryName, &error);
        if (file == nullptr || std::fclose(file) != 0) {
          _exit(1);
        }
      }
      _exit(0);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
#endif

  // As a run without options sets it.
  CutterRun m_run;
  ScratchDir m_dir;
  std::filesystem::path m_saved;
};

#if defined(__linux__)
// Sets or clears a folder's immutable flag; false when the file system or
// the user cannot.
bool SetImmutable(const char* folder, bool on) {
  const int fd = open(folder, O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return false;
  }
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}
#endif

// A folder that refuses new files for another reason than its permissions
// is named with that reason: an immutable one gives EPERM, not EACCES.
TEST_F(OutputFileTest, AFolderThatRefusesFilesGivesItsOwnReason) {
#if !defined(__linux__)
  GTEST_SKIP() << "the immutable flag is Linux's";
#else
  std::filesystem::create_directory("fixed");
  if (!SetImmutable("fixed", true)) {
    GTEST_SKIP() << "this file system or user cannot make a folder immutable";
  }
  std::filesystem::current_path("fixed");
  const unsigned char data[3] = {1, 2, 3};
  testing::internal::CaptureStderr();
  const bool written = WriteOutputFile(m_run, "OUT", data, 3, nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  std::filesystem::current_path(m_dir.Path());
  ASSERT_TRUE(SetImmutable("fixed", false));
  EXPECT_FALSE(written);
  EXPECT_EQ(said, "d88cut: cannot create files in .: " + std::string(std::strerror(EPERM)) + "\n");
  EXPECT_EQ(Entries(), std::set<std::string>{"fixed"});
  EXPECT_TRUE(std::filesystem::is_empty("fixed"));
#endif
}

TEST_F(OutputFileTest, NewFilesGetTheModeFopenGaveThem) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no umask or POSIX modes; a new file takes the folder's "
                  "inherited permissions";
#else
  const unsigned char data[3] = {1, 2, 3};
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    const mode_t old = umask(mask);
    const bool written = WriteOutputFile(m_run, "OUT", data, 3, nullptr);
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
  EXPECT_FALSE(WriteOutputFile(m_run, "IMAGE", data, 3, &identity));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "d88cut: IMAGE is the image being read; it is not replaced\n");
  EXPECT_TRUE(m_dir.Read("IMAGE") == FilledData(10, 7));
  // Another name is written as usual.
  EXPECT_TRUE(WriteOutputFile(m_run, "OTHER", data, 3, &identity));
  EXPECT_EQ(Entries(), (std::set<std::string>{"IMAGE", "OTHER"}));
  std::fclose(image);
}

#if !defined(_WIN32)
// Whether a signal raised in a child with its default action ends it here.
bool Delivers(int signalNumber) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    _exit(3);
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == signalNumber;
}
#endif

// A child process creates a temporary file as a write does, and a signal
// arrives: the file is gone and the child died of that signal, for every
// signal whose default action ends a process (SIGKILL aside, which nothing
// catches). The file is pending as soon as CreateTemporaryBeside returns it;
// a signal its parent ignored stays ignored, and the child goes on.
TEST_F(OutputFileTest, SignalDuringAWriteRemovesTheTemporaryFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no SIGHUP or SIGPIPE; its console control handler is not "
                  "raised by a process on itself";
#else
  struct Case {
    int signalNumber;
    bool ignored;  // by whoever started the process
    bool pending;
    std::size_t left;
  };
  // clang-format off
  std::vector<Case> cases = {
      {SIGINT,  false, true, 0}, {SIGTERM,   false, true, 0}, {SIGHUP,  false, true, 0},
      {SIGPIPE, false, true, 0}, {SIGQUIT,   false, true, 0}, {SIGUSR1, false, true, 0},
      {SIGUSR2, false, true, 0}, {SIGALRM,   false, true, 0}, {SIGVTALRM, false, true, 0},
      {SIGPROF, false, true, 0}, {SIGXCPU,   false, true, 0}, {SIGABRT, false, true, 0},
      {SIGTRAP, false, true, 0}, {SIGSYS,    false, true, 0}, {SIGILL,  false, true, 0},
      {SIGBUS,  false, true, 0}, {SIGFPE,    false, true, 0}, {SIGSEGV, false, true, 0},
      {SIGTERM, false, false, 1}, {SIGHUP,   true, true, 1},  {SIGUSR1, true, true, 1},
  };
  // clang-format on
  // The real-time signals end a process too: the first, one between and the
  // last; and Linux has three more of its own.
  std::vector<int> more = {SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
#if defined(__linux__)
  more.insert(more.end(), {SIGSTKFLT, SIGPOLL, SIGPWR});
#endif
  for (const int signalNumber : more) {
    // A user-mode emulator keeps the last real-time signals for itself.
    if (Delivers(signalNumber)) {
      cases.push_back({signalNumber, false, true, 0});
    }
  }
  // A signal whose default action leaves the process running gets no
  // handler: the write goes on, its file still there.
  const std::set<int> harmless = {SIGCHLD, SIGCONT, SIGURG, SIGWINCH};
  for (const int signalNumber : harmless) {
    cases.push_back({signalNumber, false, true, 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "signal " << c.signalNumber << ", ignored " << c.ignored
                                    << ", pending " << c.pending);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(c.signalNumber, c.ignored ? SIG_IGN : SIG_DFL);
      PrepareForOutputFiles();
      char name[kMaxTemporaryName];
      int error = 0;
      std::FILE* file = CreateTemporaryBeside("BIOS", name, kMaxTemporaryName, &error);
      if (file == nullptr) {
        _exit(2);
      }
      if (!c.pending) {
        SetPendingTemporary(nullptr);
      }
      raise(c.signalNumber);
      _exit(3);  // reached only when the signal is ignored
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.ignored || harmless.count(c.signalNumber) != 0) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 3);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signalNumber);
    }
    EXPECT_EQ(Entries().size(), c.left);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
      std::filesystem::remove(entry.path());
    }
  }
#endif
}

// ".NAME." and six letters or digits, as the man page gives them, a new one
// each time.
TEST_F(OutputFileTest, TemporaryNamesAreTheNameAndSixLettersOrDigits) {
  std::set<std::string> names;
  for (const char* name : {"PROG", "MUS13", "BIOS"}) {
    for (int i = 0; i < 20; ++i) {
      char temp[kMaxTemporaryName];
      int error = 0;
      std::FILE* file = CreateTemporaryBeside(name, temp, kMaxTemporaryName, &error);
      ASSERT_NE(file, nullptr) << error;
      std::fclose(file);
      SetPendingTemporary(nullptr);
      const std::string made = temp;
      const std::string lead = std::string(".") + name + ".";
      ASSERT_EQ(made.size(), lead.size() + 6) << made;
      EXPECT_EQ(made.compare(0, lead.size(), lead), 0) << made;
      for (std::size_t at = lead.size(); at < made.size(); ++at) {
        const char c = made[at];
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            << made;
      }
      names.insert(made);
    }
  }
  EXPECT_EQ(names.size(), 60u);
  EXPECT_EQ(Entries(), names);
}

// A name taken in advance is passed over, whatever it is: ".PROG.AAAAAA",
// which a name generator stuck at zero would make, and (where a child can be
// forked) the very name the generator makes next, which a child that goes on
// from the same state makes first and leaves.
TEST_F(OutputFileTest, TakenTemporaryNamesArePassedOver) {
  m_dir.Write(".PROG.AAAAAA", FilledData(1, 7));
  std::set<std::string> planted = {".PROG.AAAAAA"};
#if !defined(_WIN32)
  ASSERT_TRUE(TakeTheNextNames(1));
  planted = Entries();
  ASSERT_EQ(planted.size(), 2u);
#endif
  std::set<std::string> made;
  for (int i = 0; i < 20; ++i) {
    char temp[kMaxTemporaryName];
    int error = 0;
    std::FILE* file = CreateTemporaryBeside("PROG", temp, kMaxTemporaryName, &error);
    ASSERT_NE(file, nullptr) << error;
    std::fclose(file);
    SetPendingTemporary(nullptr);
    EXPECT_EQ(planted.count(temp), 0u) << temp;
    made.insert(temp);
  }
  EXPECT_EQ(made.size(), 20u);
  EXPECT_EQ(m_dir.Read(".PROG.AAAAAA"), FilledData(1, 7));
}

// A hundred taken names in a row are no chance: the create gives up with
// EEXIST, and makes nothing. A child takes the next hundred names first; the
// one after them is free.
TEST_F(OutputFileTest, AHundredTakenNamesInARowEndTheCreate) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no fork, for a child that makes the names the run makes next";
#else
  ASSERT_TRUE(TakeTheNextNames(100));
  ASSERT_EQ(Entries().size(), 100u);
  char name[kMaxTemporaryName];
  int error = 0;
  EXPECT_EQ(CreateTemporaryBeside("PROG", name, kMaxTemporaryName, &error), nullptr);
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(Entries().size(), 100u);
  std::FILE* next = CreateTemporaryBeside("PROG", name, kMaxTemporaryName, &error);
  ASSERT_NE(next, nullptr) << error;
  std::fclose(next);
  SetPendingTemporary(nullptr);
  EXPECT_EQ(Entries().size(), 101u);
#endif
}

// ".NAME.XXXXXX" and its NUL must fit the room given: for a name of 248
// bytes, 257 do not fit 256, and not a byte is written past them; for one of
// 247, 256 fit it exactly, and that name is the one a signal removes.
TEST_F(OutputFileTest, ATemporaryNameThatDoesNotFitIsRefused) {
  const std::string name(248, 'n');
  char temp[257];
  temp[256] = 'G';
  int error = 0;
  EXPECT_EQ(CreateTemporaryBeside(name.c_str(), temp, 256, &error), nullptr);
  EXPECT_EQ(error, ENAMETOOLONG);
  EXPECT_EQ(temp[256], 'G');
  EXPECT_EQ(Entries(), std::set<std::string>{});

  const std::string fits(247, 'f');
  std::FILE* file = CreateTemporaryBeside(fits.c_str(), temp, 256, &error);
  ASSERT_NE(file, nullptr) << error;
  std::fclose(file);
  EXPECT_NE(ThePendingName().set, 0);
  EXPECT_STREQ(ThePendingName().name, temp);
  SetPendingTemporary(nullptr);
  EXPECT_EQ(std::string(temp).size(), 255u);
  EXPECT_EQ(temp[256], 'G');
  EXPECT_EQ(Entries(), std::set<std::string>{temp});
}

// The longest name the pending one holds is kept whole, and read no further
// than its NUL: here the last byte of the memory that holds it.
TEST_F(OutputFileTest, TheLongestPendingNameIsKeptWhole) {
  std::vector<char> longest(kMaxTemporaryName, 'p');
  longest.back() = '\0';
  SetPendingTemporary(longest.data());
  EXPECT_NE(ThePendingName().set, 0);
  EXPECT_STREQ(ThePendingName().name, longest.data());
  SetPendingTemporary(nullptr);
  EXPECT_EQ(ThePendingName().set, 0);
}

// Once renamed, a temporary name is no one's: a file made under it later
// stays when a signal ends the run, and so does the renamed file.
TEST_F(OutputFileTest, ARenamedTemporaryIsNoLongerPending) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no signal a process raises on itself to end it";
#else
  const auto renameOnto = [](const char* from, const char* to, int* error) {
    return RenameOnto(from, to, error);
  };
  const auto renameIfFree = [](const char* from, const char* to, int* error) {
    return RenameIfFree(from, to, error);
  };
  for (bool (*const rename)(const char*, const char*, int*) : {+renameOnto, +renameIfFree}) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      signal(SIGTERM, SIG_DFL);
      PrepareForOutputFiles();
      char name[kMaxTemporaryName];
      int error = 0;
      std::FILE* file = CreateTemporaryBeside("PROG", name, kMaxTemporaryName, &error);
      if (file == nullptr || std::fclose(file) != 0 || !rename(name, "PROG", &error)) {
        _exit(2);
      }
      std::FILE* other = std::fopen(name, "wb");
      if (other == nullptr || std::fclose(other) != 0) {
        _exit(3);
      }
      raise(SIGTERM);
      _exit(4);
    }
    ASSERT_TRUE(EndedBySignal(pid, SIGTERM));
    const std::set<std::string> left = Entries();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left.begin()->compare(0, 6, ".PROG."), 0) << *left.begin();
    EXPECT_EQ(*left.rbegin(), "PROG");
    for (const std::string& entry : left) {
      std::filesystem::remove(m_dir.File(entry));
    }
  }
#endif
}

// With -k, a name that another process makes while the file is written is
// kept, with the line that says so, and the temporary file goes. The write
// runs in a child that is stopped as soon as its temporary file appears;
// the name is made then. A child that got to its name first (the parent's
// create then fails) is a round that did not test it, and another is run.
TEST_F(OutputFileTest, KeepOldFilesKeepsANameMadeDuringTheWrite) {
#if !defined(__linux__)
  GTEST_SKIP() << "the moment the temporary file appears is watched with inotify";
#else
  m_run.options.keepOldFiles = true;
  const std::vector<unsigned char> data(std::size_t{32} << 20, 0x5A);
  const char other[] = "another process's file\n";
  bool tested = false;
  for (int round = 0; round < 5 && !tested; ++round) {
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, m_dir.Path().c_str(), IN_CREATE), 0);
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      if (dup2(fileno(err), 2) < 0) {
        _exit(126);
      }
      const bool written =
          WriteOutputFile(m_run, "PROG", data.data(), static_cast<int>(data.size()), nullptr);
      std::fflush(stderr);
      _exit(written ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    // The first name made in the folder is the temporary file's.
    alignas(inotify_event) char events[4096];
    ASSERT_GT(read(watch, events, sizeof events), 0);
    kill(pid, SIGSTOP);
    const int made = open("PROG", O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (made >= 0) {
      EXPECT_EQ(write(made, other, sizeof other - 1), static_cast<ssize_t>(sizeof other - 1));
      close(made);
      tested = true;
    }
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(watch);
    std::rewind(err);
    std::string said;
    for (int c = std::fgetc(err); c != EOF; c = std::fgetc(err)) {
      said += static_cast<char>(c);
    }
    std::fclose(err);
    if (tested) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(said, "d88cut: PROG exists; not replaced\n");
      EXPECT_EQ(Entries(), std::set<std::string>{"PROG"});
      EXPECT_TRUE(m_dir.Read("PROG") == Bytes(other, other + sizeof other - 1));
    }
    std::filesystem::remove(m_dir.File("PROG"));
  }
  EXPECT_TRUE(tested) << "the write was never caught before its name was taken";
#endif
}

// With -k on a file system that refuses hard links (EPERM, as vfat does),
// the file is still written: a free name is checked, then renamed onto.
// The child refuses link and linkat with a seccomp filter.
TEST_F(OutputFileTest, KeepOldFilesWhereHardLinksAreRefused) {
#if !defined(__linux__) || !defined(__x86_64__)
  GTEST_SKIP() << "the refused links are made with a seccomp filter for x86-64 Linux";
#else
  m_run.options.keepOldFiles = true;
  std::FILE* err = std::tmpfile();
  ASSERT_NE(err, nullptr);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    const sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                                filter};
    if (dup2(fileno(err), 2) < 0 || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0 ||
        link("/nonexistent", "/nonexistent2") == 0 || errno != EPERM) {
      _exit(126);
    }
    const unsigned char data[3] = {1, 2, 3};
    const bool written = WriteOutputFile(m_run, "PROG", data, 3, nullptr) &&
                         WriteOutputFile(m_run, "BIOS", data, 2, nullptr);
    std::fflush(stderr);
    _exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::rewind(err);
  std::string said;
  for (int c = std::fgetc(err); c != EOF; c = std::fgetc(err)) {
    said += static_cast<char>(c);
  }
  std::fclose(err);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(said, "");
  EXPECT_EQ(Entries(), (std::set<std::string>{"BIOS", "PROG"}));
  EXPECT_TRUE(m_dir.Read("PROG") == (Bytes{1, 2, 3}));
  EXPECT_TRUE(m_dir.Read("BIOS") == (Bytes{1, 2}));
#endif
}

// A write that fails removes its temporary file before it says so: the
// report flushes standard output, which may end the run by SIGPIPE.
TEST_F(OutputFileTest, FailedWriteRemovesTheTemporaryFileBeforeTheReport) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no SIGPIPE and no file size limit";
#else
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const struct rlimit limit = {1000, 1000};
    int fds[2];
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || pipe(fds) != 0 || close(fds[0]) != 0 ||
        dup2(fds[1], 1) < 0) {
      _exit(2);
    }
    signal(SIGPIPE, SIG_DFL);
    // As the tool does when it starts.
    PrepareForOutputFiles();
    std::fputs("waits in the buffer, even a line-buffered one", stdout);
    const unsigned char data[2000] = {};
    static_cast<void>(WriteOutputFile(m_run, "PROG", data, sizeof data, nullptr));
    _exit(3);  // not reached: the report's flush meets the closed pipe
  }
  ASSERT_TRUE(EndedBySignal(pid, SIGPIPE));
  EXPECT_EQ(Entries(), std::set<std::string>{});
#endif
}

}  // namespace
