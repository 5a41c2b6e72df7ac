// Runs a built executable in a folder and captures what it printed.
#ifndef TESTS_SUPPORT_TOOLRUN_H
#define TESTS_SUPPORT_TOOLRUN_H

#include <cstdint>
#include <string>
#include <vector>

struct ToolResult {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Where the child's standard streams lead, and the limits it runs under.
// Relative paths are taken in the working folder.
struct ToolOptions {
  enum class Input {
    kEmpty,   // an empty file
    kFile,    // the file `inputFile`
    kPipe,    // a pipe that the harness fills with `inputBytes`, then closes
    kClosed,  // no descriptor 0 at all, so the tool's first open takes it (POSIX)
  };
  enum class Output {
    kCaptured,  // into ToolResult::out
    kCombined,  // standard error too, in order, into ToolResult::out
    kFull,      // a device on which every write fails (/dev/full)
    kFile,      // the file `outputFile`, created when missing, truncated
    kClosed,    // a pipe whose reading end is closed, as after `| true` (POSIX)
    kPipe,      // a pipe the harness reads into ToolResult::out (POSIX)
    // A pseudo-terminal for standard output and standard error both, in raw
    // mode (no CR before LF), read into ToolResult::out (POSIX)
    kTerminal,
    // The same for standard output alone; standard error is captured (POSIX)
    kTerminalOutput,
  };
  Input input = Input::kEmpty;
  std::string inputFile;
  std::string inputBytes;
  // A FIFO that the harness opens for writing once the child runs, fills with
  // `fifoBytes` and closes; empty for none.
  std::string fifoPath;
  std::string fifoBytes;
  // A folder removed once the child has opened the FIFO, before its bytes are
  // written (POSIX); empty for none.
  std::string folderRemovedOnFifoOpen;
  Output output = Output::kCaptured;
  std::string outputFile;
  // The largest file the child may write (RLIMIT_FSIZE), 0 for no limit.
  std::uint64_t fileSizeLimit = 0;
  // The most descriptors the child may hold open (RLIMIT_NOFILE), 0 for no
  // limit; only where the tool is not started through an emulator.
  int openFileLimit = 0;
  // "NAME=VALUE" entries laid over the harness's own environment (POSIX).
  std::vector<std::string> environment;
  // Run as the user nobody when the harness runs as root, so that file
  // permissions hold (POSIX); a harness that is not root runs it as itself.
  bool unprivileged = false;
};

// Why a run with `unprivileged` cannot keep the tool from writing anywhere
// (the harness is root and there is no user nobody), or null when it can.
const char* UnprivilegedRunUnavailable();

// True when the tools, and these tests, run through a user-mode emulator.
bool ToolsRunUnderAnEmulator();

// True when RunTool can honour `options` on this platform: pipes, FIFOs,
// closed pipes, limits and a changed environment are POSIX features.
bool ToolOptionsSupported(const ToolOptions& options);

// Runs `program` with `args` (argv[0] is `program`) in `workDir`.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, const ToolOptions& options);

// Standard input empty, both streams captured.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir);

// As RunTool, but standard output and standard error share one capture, `out`,
// so that the order in which the tool wrote to the two streams shows; `err`
// stays empty.
ToolResult RunToolCombined(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workDir);

// As RunTool, but standard output is /dev/full, so every write to it fails.
ToolResult RunToolStdoutFull(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workDir);

#endif  // TESTS_SUPPORT_TOOLRUN_H
