// The body of a tool's wmain on Windows: the arguments as UTF-8, which is what
// the file seam takes. ToolMainPosix.cpp has the POSIX main's.
#include <windows.h>

#include <cstdio>

#include "platform/FileSystem.h"

namespace {

// The command line holds at most 32767 UTF-16 units, each of which takes at
// most 3 bytes of UTF-8 (a surrogate pair, two units, takes 4), and every
// argument but the first takes a separator there too.
constexpr int kMaxCommandLine = 32768;
constexpr int kMaxArgumentBytes = 3 * kMaxCommandLine + kMaxCommandLine;
constexpr int kMaxArguments = kMaxCommandLine / 2 + 2;
char g_argumentBytes[kMaxArgumentBytes];
char* g_arguments[kMaxArguments];

}  // namespace

bool ArgumentsAsUtf8(int argc, wchar_t** wideArgv, char*** argv) {
  if (argc < 0 || argc >= kMaxArguments) {
    return false;
  }
  int used = 0;
  for (int i = 0; i < argc; ++i) {
    // WC_ERR_INVALID_CHARS: an unpaired surrogate fails instead of becoming
    // U+FFFD, which would name another file.
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wideArgv[i], -1, g_argumentBytes + used,
                            kMaxArgumentBytes - used, nullptr, nullptr);
    if (length <= 0) {
      return false;
    }
    g_arguments[i] = g_argumentBytes + used;
    used += length;
  }
  g_arguments[argc] = nullptr;
  *argv = g_arguments;
  return true;
}

int RunWithUtf8Arguments(int argc, wchar_t** wideArgv, const char* program,
                         int (*entry)(int, char**)) {
  char** argv = nullptr;
  if (!ArgumentsAsUtf8(argc, wideArgv, &argv)) {
    std::fprintf(stderr, "%s: an argument is not valid Unicode, or the command line is too long\n",
                 program);
    return 1;
  }
  return entry(argc, argv);
}
