#include "platform/ConsoleOutput.h"

#include <cerrno>
#include <climits>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// Standard error goes out at once: msvcrt's fwrite was seen to keep even an
// unbuffered stream's bytes until the process ended, after all of standard output.
bool WriteBytes(std::FILE* stream, const char* text, std::size_t length) {
  errno = 0;
  if (std::fwrite(text, 1, length, stream) != length ||
      (stream == stderr && std::fflush(stream) != 0)) {
    if (errno == 0) {
      errno = EIO;
    }
    return false;
  }
  return true;
}

}  // namespace

#if defined(_WIN32)

namespace {

constexpr UINT kShiftJisCodePage = 932;

// One message at a time; too big for the stack.
wchar_t g_units[kMaxConsoleUnits];

}  // namespace

int ConsoleUnits(const char* text, std::size_t length, TextEncoding encoding, wchar_t* dest,
                 int destSize) {
  if (length == 0 || length > static_cast<std::size_t>(INT_MAX) || destSize <= 0) {
    return 0;
  }
  const UINT codePage = encoding == TextEncoding::kShiftJis ? kShiftJisCodePage : CP_UTF8;
  const int units =
      MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), dest, destSize);
  return units > 0 ? units : 0;
}

bool WriteText(std::FILE* stream, const char* text, std::size_t length, TextEncoding encoding) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // GetConsoleMode fails on a file or a pipe: redirected output keeps its bytes.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return WriteBytes(stream, text, length);
  }
  const int units = ConsoleUnits(text, length, encoding, g_units, kMaxConsoleUnits);
  if (units == 0) {
    return WriteBytes(stream, text, length);
  }
  // What the stream holds goes first, so that the lines keep their order.
  if (std::fflush(stream) != 0) {
    return false;
  }
  int done = 0;
  while (done < units) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, g_units + done, static_cast<DWORD>(units - done), &written,
                       nullptr) ||
        written == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<int>(written);
  }
  return true;
}

bool IsTerminal(std::FILE*) {
  return false;
}

#else

bool WriteText(std::FILE* stream, const char* text, std::size_t length, TextEncoding) {
  return WriteBytes(stream, text, length);
}

#if defined(__EMSCRIPTEN__)
bool IsTerminal(std::FILE*) {
  return false;
}
#else
bool IsTerminal(std::FILE* stream) {
  const int fd = fileno(stream);
  return fd >= 0 && isatty(fd) == 1;
}
#endif

#endif
