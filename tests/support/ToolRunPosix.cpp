// POSIX: fork and execv, no shell in between.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/ToolRun.h"

// D88CUT_TOOL_LAUNCHER: the words that go before the program, as string
// literals each followed by a comma; empty in a native build. In a cross build
// it is the emulator (qemu-ppc -L SYSROOT): the tools are target executables
// that the host kernel cannot start by itself.
#include "ToolLauncher.h"

namespace {

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  return text;
}

// Writes all of `bytes`; a reader that stops early (EPIPE) ends it.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return;
    }
    done += static_cast<std::size_t>(put);
  }
}

// In the child, after fork: only calls that are safe there.
// The user a run with ToolOptions::unprivileged takes: nobody's IDs, or -1
// when the harness is not root.
struct RunAs {
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

RunAs RunAsFor(const ToolOptions& options) {
  RunAs user;
  if (options.unprivileged && geteuid() == 0) {
    if (const struct passwd* nobody = getpwnam("nobody")) {
      user.uid = nobody->pw_uid;
      user.gid = nobody->pw_gid;
    }
  }
  return user;
}

// The stream the harness reads while the child runs (kPipe, kTerminal, kTerminalOutput): the
// harness's end and the child's.
struct ReadStream {
  int harness = -1;
  int child = -1;
};

// A pipe, or a pseudo-terminal in raw mode; false when none can be had.
bool OpenReadStream(ToolOptions::Output output, ReadStream* stream) {
  if (output == ToolOptions::Output::kPipe) {
    int fds[2];
    if (pipe(fds) != 0) {
      return false;
    }
    *stream = {fds[0], fds[1]};
    return true;
  }
  if (output != ToolOptions::Output::kTerminal && output != ToolOptions::Output::kTerminalOutput) {
    return true;
  }
  struct termios raw;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    return false;
  }
  if (tcgetattr(slave, &raw) != 0) {
    close(master);
    close(slave);
    return false;
  }
  cfmakeraw(&raw);
  if (tcsetattr(slave, TCSANOW, &raw) != 0) {
    close(master);
    close(slave);
    return false;
  }
  *stream = {master, slave};
  return true;
}

// Everything the child writes to the stream, until it closes it (a pipe's
// end of file, a terminal's EIO once its last writer has gone).
std::string ReadUntilClosed(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

[[noreturn]] void StartChild(char** argv, char** envp, const std::string& workDir,
                             const ToolOptions& options, const RunAs& user, int outFd, int errFd,
                             int pipeRead, int pipeWrite, const ReadStream& stream) {
  if (chdir(workDir.c_str()) != 0) {
    _exit(126);
  }
  int in = -1;
  switch (options.input) {
    case ToolOptions::Input::kEmpty:
      in = open("/dev/null", O_RDONLY);
      break;
    case ToolOptions::Input::kFile:
      in = open(options.inputFile.c_str(), O_RDONLY);
      break;
    case ToolOptions::Input::kPipe:
      in = pipeRead;
      close(pipeWrite);
      break;
    case ToolOptions::Input::kClosed:
      break;
  }
  int stdoutFd = outFd;
  switch (options.output) {
    case ToolOptions::Output::kCaptured:
    case ToolOptions::Output::kCombined:
      break;
    case ToolOptions::Output::kPipe:
    case ToolOptions::Output::kTerminal:
    case ToolOptions::Output::kTerminalOutput:
      close(stream.harness);
      stdoutFd = stream.child;
      break;
    case ToolOptions::Output::kFull:
      stdoutFd = open("/dev/full", O_WRONLY);
      break;
    case ToolOptions::Output::kFile:
      stdoutFd = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      break;
    case ToolOptions::Output::kClosed: {
      int fds[2];
      if (pipe(fds) != 0) {
        _exit(126);
      }
      close(fds[0]);
      stdoutFd = fds[1];
      break;
    }
  }
  const int stderrFd = options.output == ToolOptions::Output::kCombined   ? outFd
                       : options.output == ToolOptions::Output::kTerminal ? stream.child
                                                                          : errFd;
  const bool closed = options.input == ToolOptions::Input::kClosed;
  if ((!closed && in < 0) || stdoutFd < 0 || (!closed && dup2(in, 0) < 0) ||
      dup2(stdoutFd, 1) < 0 || dup2(stderrFd, 2) < 0 || (closed && close(0) != 0)) {
    _exit(126);
  }
  if (options.fileSizeLimit != 0) {
    const struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                 static_cast<rlim_t>(options.fileSizeLimit)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      _exit(126);
    }
  }
  if (options.openFileLimit != 0) {
    // The limit counts from the standard streams: the harness's own
    // descriptors, inherited, would use it up.
    for (int fd = 3; fd < 1024; ++fd) {
      close(fd);
    }
    const struct rlimit limit = {static_cast<rlim_t>(options.openFileLimit),
                                 static_cast<rlim_t>(options.openFileLimit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      _exit(126);
    }
  }
  if (user.uid != static_cast<uid_t>(-1) &&
      (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)) {
    _exit(126);
  }
  // The harness may ignore SIGPIPE; the tool starts as from a shell.
  signal(SIGPIPE, SIG_DFL);
  execve(argv[0], argv, envp);
  _exit(127);
}

// The harness's environment with `overrides` ("NAME=VALUE") laid over it, as
// execve takes it; the strings live in `overrides` and in environ.
std::vector<char*> ChildEnvironment(const std::vector<std::string>& overrides) {
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const std::string& override : overrides) {
      const std::size_t name = override.find('=') + 1;
      replaced = replaced || std::strncmp(*entry, override.c_str(), name) == 0;
    }
    if (!replaced) {
      envp.push_back(*entry);
    }
  }
  for (const std::string& override : overrides) {
    envp.push_back(const_cast<char*>(override.c_str()));
  }
  envp.push_back(nullptr);
  return envp;
}

}  // namespace

const char* UnprivilegedRunUnavailable() {
  return geteuid() == 0 && getpwnam("nobody") == nullptr
             ? "the tests run as root and there is no user nobody to run the tool as"
             : nullptr;
}

bool ToolsRunUnderAnEmulator() {
  static const char* const launcher[] = {D88CUT_TOOL_LAUNCHER nullptr};
  return launcher[0] != nullptr;
}

// An emulator holds descriptors of its own, so a limit on them, or a free
// descriptor 0, says nothing of the tool's.
bool ToolOptionsSupported(const ToolOptions& options) {
  static const char* const launcher[] = {D88CUT_TOOL_LAUNCHER nullptr};
  return (options.openFileLimit == 0 && options.input != ToolOptions::Input::kClosed) ||
         launcher[0] == nullptr;
}

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, const ToolOptions& options) {
  ToolResult result;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  int pipeFds[2] = {-1, -1};
  if (out == nullptr || err == nullptr ||
      (options.input == ToolOptions::Input::kPipe && pipe(pipeFds) != 0)) {
    if (out != nullptr)
      std::fclose(out);
    if (err != nullptr)
      std::fclose(err);
    result.err = "cannot create capture files";
    return result;
  }
  static const char* const launcher[] = {D88CUT_TOOL_LAUNCHER nullptr};
  std::vector<char*> argv;
  for (const char* const* word = launcher; *word != nullptr; ++word) {
    argv.push_back(const_cast<char*>(*word));
  }
  // qemu gives the program the path it was started on as argv[0], as execv does.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  std::vector<char*> envp = ChildEnvironment(options.environment);
  const RunAs user = RunAsFor(options);
  ReadStream stream;
  if (!OpenReadStream(options.output, &stream)) {
    result.err = "cannot open a pipe or a pseudo-terminal";
    return result;
  }

  const pid_t pid = fork();
  if (pid == 0) {
    StartChild(argv.data(), envp.data(), workDir, options, user, fileno(out), fileno(err),
               pipeFds[0], pipeFds[1], stream);
  }
  if (stream.child >= 0) {
    close(stream.child);
  }
  // A child that stops reading must not kill the harness.
  void (*const savedPipe)(int) = signal(SIGPIPE, SIG_IGN);
  if (options.input == ToolOptions::Input::kPipe) {
    close(pipeFds[0]);
    if (pid > 0) {
      WriteAll(pipeFds[1], options.inputBytes);
    }
    close(pipeFds[1]);
  }
  int status = 0;
  bool reaped = false;
  if (pid > 0 && !options.fifoPath.empty()) {
    const std::string fifo =
        options.fifoPath[0] == '/' ? options.fifoPath : workDir + "/" + options.fifoPath;
    // Wait for the child to open it for reading, unless it ends without doing
    // so: a blocking open would then hang the test.
    int fd = -1;
    while (fd < 0) {
      fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0 || errno != ENXIO) {
        break;
      }
      if (waitpid(pid, &status, WNOHANG) == pid) {
        reaped = true;
        break;
      }
      usleep(1000);
    }
    if (fd >= 0) {
      if (!options.folderRemovedOnFifoOpen.empty()) {
        rmdir((workDir + "/" + options.folderRemovedOnFifoOpen).c_str());
      }
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      WriteAll(fd, options.fifoBytes);
      close(fd);
    }
  }
  std::string streamed;
  if (stream.harness >= 0) {
    if (pid > 0) {
      streamed = ReadUntilClosed(stream.harness);
    }
    close(stream.harness);
  }
  signal(SIGPIPE, savedPipe);
  if (pid > 0 && (reaped || waitpid(pid, &status, 0) == pid)) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = stream.harness >= 0 ? streamed : ReadAll(out);
  result.err = ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}
