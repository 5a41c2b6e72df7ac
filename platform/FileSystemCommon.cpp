// The file calls that are the same on every platform: reading with its fault
// for tests, streams over descriptors, and the naming loop of temporary files
// over each platform's exclusive create.
// close and fdopen: msvcrt has them too, under these names beside _close and
// _fdopen.
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "platform/FileSystem.h"
#include "platform/FileSystemPlatform.h"
#include "platform/PendingTemporary.h"

namespace {

long g_readFaultCountdown = 0;
long g_readCount = 0;
std::uint64_t readBytes = 0;
int g_readFaultError = 0;

// The characters of a temporary name's unique part.
constexpr char kNameAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kUniqueLength = 6;
// Names taken by someone else are skipped; this many in a row is not chance.
constexpr int kMaxNameAttempts = 100;

std::uint64_t g_nameState = 0;

// Not for secrecy: the exclusive create makes any name safe. Varying names
// only keep a run from colliding with another one, or with names planted in
// advance.
std::uint64_t NextNameBits(std::uint64_t seed) {
  if (g_nameState == 0) {
    g_nameState = seed ^ static_cast<std::uint64_t>(std::time(nullptr)) ^
                  (static_cast<std::uint64_t>(std::clock()) << 20) ^
                  reinterpret_cast<std::uintptr_t>(&g_nameState) ^ 0x9E3779B97F4A7C15u;
  }
  // xorshift64*
  g_nameState ^= g_nameState >> 12;
  g_nameState ^= g_nameState << 25;
  g_nameState ^= g_nameState >> 27;
  return g_nameState * 0x2545F4914F6CDD1Du;
}

// ".NAME.XXXXXX"; false when it does not fit.
bool MakeTemporaryName(const char* name, std::uint64_t seed, char* dest, int destSize) {
  const std::size_t nameLength = std::strlen(name);
  const std::size_t need = 1 + nameLength + 1 + kUniqueLength + 1;
  if (destSize < 0 || need > static_cast<std::size_t>(destSize)) {
    return false;
  }
  std::size_t at = 0;
  dest[at++] = '.';
  std::memcpy(dest + at, name, nameLength);
  at += nameLength;
  dest[at++] = '.';
  std::uint64_t bits = NextNameBits(seed);
  for (int i = 0; i < kUniqueLength; ++i) {
    dest[at++] = kNameAlphabet[bits % (sizeof kNameAlphabet - 1)];
    bits /= sizeof kNameAlphabet - 1;
  }
  dest[at] = '\0';
  return true;
}

}  // namespace

std::size_t ReadFile(std::FILE* file, unsigned char* dest, std::size_t length, int* error) {
  *error = 0;
  ++g_readCount;
  if (g_readFaultCountdown > 0 && --g_readFaultCountdown == 0) {
    *error = g_readFaultError;
    return 0;
  }
  errno = 0;
  const std::size_t got = std::fread(dest, 1, length, file);
  readBytes += got;
  if (std::ferror(file)) {
    *error = errno != 0 ? errno : EIO;
    std::clearerr(file);
  }
  return got;
}

void SetReadFaultForTesting(long nth, int error) {
  g_readFaultCountdown = nth;
  g_readFaultError = error;
}

long GetReadCountForTesting() {
  return g_readCount;
}

std::uint64_t GetReadBytesForTesting() {
  return readBytes;
}

void CloseKeepingError(int fd) {
  const int error = errno;
  static_cast<void>(close(fd));
  errno = error;
}

std::FILE* StreamOf(int fd, const char* mode) {
  std::FILE* file = fdopen(fd, mode);
  if (file == nullptr) {
    CloseKeepingError(fd);
  }
  return file;
}

std::FILE* CreateTemporaryBeside(const char* name, char* tempName, int tempNameSize, int* error) {
  *error = EEXIST;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    if (!MakeTemporaryName(name, ProcessSeed(), tempName, tempNameSize)) {
      *error = ENAMETOOLONG;
      return nullptr;
    }
    // The file and its pending name come into being together.
    const PendingGuard guard;
    std::FILE* file = CreateExclusive(tempName, error);
    if (file != nullptr) {
      SetPendingLocked(tempName);
      return file;
    }
    if (*error != EEXIST) {
      return nullptr;
    }
  }
  return nullptr;
}
