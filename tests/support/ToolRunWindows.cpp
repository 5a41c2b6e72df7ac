// Windows: CreateProcessW, no shell in between.
#include "tests/support/ToolRun.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const std::string& text) {
  if (text.empty()) {
    return std::wstring();
  }
  UINT codePage = CP_UTF8;
  DWORD flags = MB_ERR_INVALID_CHARS;
  int length =
      MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) {
    // Not UTF-8: take the bytes as the ANSI code page does.
    codePage = CP_ACP;
    flags = 0;
    length = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()),
                                 nullptr, 0);
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), &wide[0],
                      length);
  return wide;
}

// Quotes one argument so that the C runtime's parser of the command line (and
// CommandLineToArgvW) gives it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) {
    line += L' ';
  }
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::string LastError(const std::string& what) {
  const DWORD code = GetLastError();
  char* text = nullptr;
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = what + ": error " + std::to_string(code);
  if (text != nullptr) {
    message += ": ";
    message += text;
    LocalFree(text);
  }
  return message;
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : m_handle(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE Get() const { return m_handle; }
  bool Valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE handle) {
    Close();
    m_handle = handle;
  }
  void Close() {
    if (Valid()) {
      CloseHandle(m_handle);
    }
    m_handle = nullptr;
  }

 private:
  HANDLE m_handle = nullptr;
};

SECURITY_ATTRIBUTES g_inherit = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

// A capture file of its own in the temporary folder, deleted when closed, its
// handle inheritable, so the child writes straight into it. A file, not a
// pipe: nothing has to drain it while the child runs, and in the combined mode
// both streams share one handle and so one file position, in write order.
HANDLE CreateCaptureFile() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    return INVALID_HANDLE_VALUE;
  }
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring path = std::wstring(folder) + L"d88cut-capture-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++counter) + L".tmp";
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &g_inherit, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
      return file;
    }
  }
  return INVALID_HANDLE_VALUE;
}

std::string ReadCapture(HANDLE file) {
  std::string text;
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    return text;
  }
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  return text;
}

// The C runtime writes its text-mode streams with CRLF line ends; the
// expectations are written with "\n".
std::string WithoutCarriageReturns(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      plain += text[i];
    }
  }
  return plain;
}

// A path of the options, relative ones taken in the working folder.
std::wstring InWorkDir(const std::string& workDir, const std::string& path) {
  const std::filesystem::path given(Widen(path));
  return given.is_absolute() || workDir.empty()
             ? given.wstring()
             : (std::filesystem::path(Widen(workDir)) / given).wstring();
}

// An anonymous pipe of which only the child's end is inheritable: the reading
// end when `childReads`, else the writing end.
bool CreatePipeForChild(Handle& readEnd, Handle& writeEnd, bool childReads) {
  HANDLE r = nullptr;
  HANDLE w = nullptr;
  if (!CreatePipe(&r, &w, &g_inherit, 0)) {
    return false;
  }
  readEnd.Reset(r);
  writeEnd.Reset(w);
  return SetHandleInformation(childReads ? w : r, HANDLE_FLAG_INHERIT, 0) != 0;
}

// A named pipe, the Windows stand-in for a FIFO: its name is not in any
// folder but under \\.\pipe\.
bool IsPipeName(const std::string& path) {
  return path.rfind("\\\\.\\pipe\\", 0) == 0;
}

// Serves `bytes` on the named pipe `server` to whoever opens it, then closes
// it; gives up when `process` ends first (the child never opened the pipe,
// or stopped reading).
void ServePipe(HANDLE server, HANDLE process, const std::string& bytes) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event.Valid()) {
    return;
  }
  OVERLAPPED overlapped = {};
  overlapped.hEvent = event.Get();
  // Waits for the child to connect, or to end.
  auto wait = [&]() {
    const HANDLE handles[] = {event.Get(), process};
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
  };
  if (!ConnectNamedPipe(server, &overlapped)) {
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) {
      if (!wait()) {
        CancelIo(server);
        return;
      }
    } else if (error != ERROR_PIPE_CONNECTED) {
      return;
    }
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 65536));
    DWORD put = 0;
    ResetEvent(event.Get());
    if (!WriteFile(server, bytes.data() + done, chunk, nullptr, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING || !wait()) {
        CancelIo(server);
        return;
      }
    }
    if (!GetOverlappedResult(server, &overlapped, &put, FALSE) || put == 0) {
      return;
    }
    done += put;
  }
  FlushFileBuffers(server);
}

}  // namespace

// No FIFOs in folders (a named pipe stands in for one) and no limit on the
// size of the files a process writes.
bool ToolsRunUnderAnEmulator() {
  return false;
}

bool ToolOptionsSupported(const ToolOptions& options) {
  return (options.fifoPath.empty() || IsPipeName(options.fifoPath)) && options.fileSizeLimit == 0 &&
         options.openFileLimit == 0 && options.environment.empty() &&
         options.input != ToolOptions::Input::kClosed && options.folderRemovedOnFifoOpen.empty() &&
         !options.unprivileged && options.output != ToolOptions::Output::kPipe &&
         options.output != ToolOptions::Output::kTerminal &&
         options.output != ToolOptions::Output::kTerminalOutput;
}

const char* UnprivilegedRunUnavailable() {
  return "Windows folders have no POSIX permissions";
}

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, const ToolOptions& options) {
  ToolResult result;
  if (!ToolOptionsSupported(options)) {
    result.err =
        "the run needs a FIFO in a folder, a limit or a changed environment, which this harness "
        "does not give on Windows";
    return result;
  }
  Handle pipeServer;
  if (!options.fifoPath.empty()) {
    pipeServer.Reset(CreateNamedPipeW(
        Widen(options.fifoPath).c_str(),
        PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536, 0, 0, nullptr));
    if (!pipeServer.Valid()) {
      result.err = LastError("cannot create the pipe " + options.fifoPath);
      return result;
    }
  }
  Handle out(CreateCaptureFile());
  Handle err(CreateCaptureFile());
  if (!out.Valid() || !err.Valid()) {
    result.err = LastError("cannot create capture files");
    return result;
  }

  Handle in;
  Handle inWrite;  // the parent's end of an input pipe
  switch (options.input) {
    case ToolOptions::Input::kEmpty:
      in.Reset(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &g_inherit,
                           OPEN_EXISTING, 0, nullptr));
      break;
    case ToolOptions::Input::kFile:
      in.Reset(CreateFileW(InWorkDir(workDir, options.inputFile).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &g_inherit,
                           OPEN_EXISTING, 0, nullptr));
      break;
    case ToolOptions::Input::kPipe:
      if (!CreatePipeForChild(in, inWrite, true)) {
        result.err = LastError("cannot create the input pipe");
        return result;
      }
      break;
    case ToolOptions::Input::kClosed:  // refused above
      break;
  }
  if (!in.Valid()) {
    result.err = LastError("cannot open standard input");
    return result;
  }

  // No /dev/full here: the full device is a pipe whose reading end is closed
  // before the child starts, so every write to it fails (ERROR_NO_DATA), as
  // every write to the closed pipe does.
  Handle stdoutFile;
  HANDLE stdoutHandle = out.Get();
  switch (options.output) {
    case ToolOptions::Output::kCaptured:
    case ToolOptions::Output::kCombined:
    // Refused above.
    case ToolOptions::Output::kPipe:
    case ToolOptions::Output::kTerminal:
    case ToolOptions::Output::kTerminalOutput:
      break;
    case ToolOptions::Output::kFull:
    case ToolOptions::Output::kClosed: {
      Handle readEnd;
      if (!CreatePipeForChild(readEnd, stdoutFile, false)) {
        result.err = LastError("cannot create a pipe");
        return result;
      }
      readEnd.Close();
      stdoutHandle = stdoutFile.Get();
      break;
    }
    case ToolOptions::Output::kFile:
      // Shared as cmd.exe's "> FILE" shares it: not for deleting or renaming
      // over.
      stdoutFile.Reset(CreateFileW(InWorkDir(workDir, options.outputFile).c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, &g_inherit, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!stdoutFile.Valid()) {
        result.err = LastError("cannot create " + options.outputFile);
        return result;
      }
      stdoutHandle = stdoutFile.Get();
      break;
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.Get();
  startup.hStdOutput = stdoutHandle;
  startup.hStdError = options.output == ToolOptions::Output::kCombined ? out.Get() : err.Get();

  const std::wstring application = Widen(program);
  std::wstring commandLine;
  AppendQuoted(commandLine, application);
  for (const std::string& arg : args) {
    AppendQuoted(commandLine, Widen(arg));
  }
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(L'\0');
  const std::wstring directory = Widen(workDir);

  // Every inheritable handle goes to the child. The tests start one child at a
  // time from one thread, and the handles above are the only inheritable ones
  // made here.
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(application.c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    result.status = 127;
    result.err = LastError("cannot start " + program);
    return result;
  }
  Handle processHandle(process.hProcess);
  Handle threadHandle(process.hThread);
  in.Close();
  stdoutFile.Close();
  if (options.input == ToolOptions::Input::kPipe) {
    // A child that stops reading makes WriteFile fail; that ends it.
    const std::string& bytes = options.inputBytes;
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 65536));
      if (!WriteFile(inWrite.Get(), bytes.data() + done, chunk, &put, nullptr) || put == 0) {
        break;
      }
      done += put;
    }
    inWrite.Close();
  }
  if (pipeServer.Valid()) {
    ServePipe(pipeServer.Get(), process.hProcess, options.fifoBytes);
    pipeServer.Close();
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) {
    result.status = static_cast<int>(code);
  }
  result.out = WithoutCarriageReturns(ReadCapture(out.Get()));
  result.err = WithoutCarriageReturns(ReadCapture(err.Get()));
  return result;
}
