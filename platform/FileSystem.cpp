#include "platform/FileSystem.h"

#include <limits>

#if defined(_WIN32)
#include <windows.h>

#include <cwchar>
#else
#include <sys/types.h>
#endif

#if defined(_WIN32)

namespace {

// Room for the longest path Windows accepts with the \\?\ prefix.
constexpr int kMaxWidePath = 32768;
constexpr int kMaxWideMode = 8;

bool Widen(const char* text, wchar_t* dest, int destSize) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, dest, destSize) > 0;
}

}  // namespace

std::FILE* OpenFile(const char* path, const char* mode) {
  static wchar_t widePath[kMaxWidePath];
  wchar_t wideMode[kMaxWideMode];
  if (path == nullptr || !Widen(path, widePath, kMaxWidePath) ||
      !Widen(mode, wideMode, kMaxWideMode)) {
    return nullptr;
  }
  return _wfopen(widePath, wideMode);
}

bool SeekFile(std::FILE* file, std::uint64_t position) {
  if (position > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
    return false;
  }
  return _fseeki64(file, static_cast<long long>(position), SEEK_SET) == 0;
}

bool FileLength(std::FILE* file, std::uint64_t& length) {
  if (_fseeki64(file, 0, SEEK_END) != 0) {
    return false;
  }
  const long long end = _ftelli64(file);
  if (end < 0) {
    return false;
  }
  length = static_cast<std::uint64_t>(end);
  return true;
}

#else

std::FILE* OpenFile(const char* path, const char* mode) {
  return path == nullptr ? nullptr : std::fopen(path, mode);
}

// Positions beyond 2^31 are normal in a multi-disk file, so seek with a 64-bit
// offset (_FILE_OFFSET_BITS=64 on 32-bit hosts).
bool SeekFile(std::FILE* file, std::uint64_t position) {
  if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return false;
  }
  return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool FileLength(std::FILE* file, std::uint64_t& length) {
  if (fseeko(file, 0, SEEK_END) != 0) {
    return false;
  }
  const off_t end = ftello(file);
  if (end < 0) {
    return false;
  }
  length = static_cast<std::uint64_t>(end);
  return true;
}

#endif
