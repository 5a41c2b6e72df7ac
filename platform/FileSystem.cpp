#include "platform/FileSystem.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cwchar>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

long g_readFaultCountdown = 0;
long g_readCount = 0;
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

// The name the signal handlers remove; g_pendingSet says whether it is valid.
char g_pendingName[kMaxTemporaryName];
volatile std::sig_atomic_t g_pendingSet = 0;

#if defined(_WIN32)
// The console's control handler runs on a thread of its own: it takes this
// lock, and never gives it back, since the process ends after it.
SRWLOCK g_pendingLock = SRWLOCK_INIT;
// The pending name as the handler removes it, widened in advance.
wchar_t g_pendingWide[kMaxTemporaryName];

// Keeps the control handler out while the pending name and the file it names
// change together.
class PendingGuard {
 public:
  PendingGuard() { AcquireSRWLockExclusive(&g_pendingLock); }
  ~PendingGuard() { ReleaseSRWLockExclusive(&g_pendingLock); }
  PendingGuard(const PendingGuard&) = delete;
  PendingGuard& operator=(const PendingGuard&) = delete;
};
#else
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Holds back the cleanup signals while the pending name and the file it names
// change together, so that a signal sees both before or both after.
class PendingGuard {
 public:
  PendingGuard() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : kCleanupSignals) {
      sigaddset(&blocked, signalNumber);
    }
    // With valid arguments it cannot fail.
    static_cast<void>(sigprocmask(SIG_BLOCK, &blocked, &m_saved));
  }
  // A signal that arrived meanwhile is delivered here.
  ~PendingGuard() { static_cast<void>(sigprocmask(SIG_SETMASK, &m_saved, nullptr)); }
  PendingGuard(const PendingGuard&) = delete;
  PendingGuard& operator=(const PendingGuard&) = delete;

 private:
  sigset_t m_saved;
};
#endif

// Under a PendingGuard.
void SetPendingLocked(const char* name) {
  g_pendingSet = 0;
  if (name == nullptr || std::strlen(name) >= sizeof g_pendingName) {
    return;
  }
#if defined(_WIN32)
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, g_pendingWide,
                          kMaxTemporaryName) <= 0) {
    return;
  }
#endif
  std::memcpy(g_pendingName, name, std::strlen(name) + 1);
  g_pendingSet = 1;
}

// Under a PendingGuard: `path` no longer names the pending file.
void ForgetPendingLocked(const char* path) {
  if (g_pendingSet != 0 && std::strcmp(path, g_pendingName) == 0) {
    g_pendingSet = 0;
  }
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

void SetPendingTemporary(const char* name) {
  const PendingGuard guard;
  SetPendingLocked(name);
}

#if defined(_WIN32)

namespace {

// Room for the longest path Windows accepts with the \\?\ prefix.
constexpr int kMaxWidePath = 32768;
constexpr int kMaxWideMode = 8;

bool Widen(const char* text, wchar_t* dest, int destSize) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, dest, destSize) > 0;
}

// Why Widen failed: a name too long for the buffer, or one that is not UTF-8.
int WidenError() {
  return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EINVAL;
}

bool IsFolder(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The errno closest to a failed Windows call's reason.
int ErrnoFromLastError() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

bool IdentityOfHandle(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
    return false;
  }
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

HANDLE HandleOf(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// Used one call at a time; too big for the stack.
wchar_t g_widePath[kMaxWidePath];
wchar_t g_wideOther[kMaxWidePath];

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

std::FILE* OpenFile(const char* path, const char* mode) {
  wchar_t wideMode[kMaxWideMode];
  if (path == nullptr || !Widen(path, g_widePath, kMaxWidePath) ||
      !Widen(mode, wideMode, kMaxWideMode)) {
    return nullptr;
  }
  std::FILE* file = _wfopen(g_widePath, wideMode);
  // The C runtime refuses a folder with EACCES; say what it is, as POSIX does.
  if (file == nullptr && errno == EACCES && IsFolder(g_widePath)) {
    errno = EISDIR;
  }
  return file;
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

bool IsSeekable(std::FILE* file) {
  return GetFileType(HandleOf(file)) == FILE_TYPE_DISK;
}

// _wfopen refuses a folder, so an open stream never is one.
bool IsDirectory(std::FILE*) {
  return false;
}

// msvcrt's tmpfile() makes its file in the root of the drive, which is often
// not writable: make one of our own in the temporary folder instead.
std::FILE* OpenAnonymousTemporary() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"d88", 0, g_widePath) == 0) {
    errno = ErrnoFromLastError();
    return nullptr;
  }
  const int fd =
      _wopen(g_widePath, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    const int error = errno;
    static_cast<void>(DeleteFileW(g_widePath));
    errno = error;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "w+b");
  if (file == nullptr) {
    static_cast<void>(_close(fd));  // _O_TEMPORARY removes it
  }
  return file;
}

bool GetFileIdentity(std::FILE* file, FileIdentity* identity) {
  return IdentityOfHandle(HandleOf(file), identity);
}

bool GetPathIdentity(const char* path, FileIdentity* identity) {
  if (path == nullptr || !Widen(path, g_widePath, kMaxWidePath)) {
    return false;
  }
  // No access asked for, so that a file open elsewhere or without read
  // permission still answers; a reparse point is followed to its target.
  const HANDLE handle =
      CreateFileW(g_widePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool ok = IdentityOfHandle(handle, identity);
  CloseHandle(handle);
  return ok;
}

std::FILE* CreateTemporaryBeside(const char* name, char* tempName, int tempNameSize, int* error) {
  *error = EEXIST;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    if (!MakeTemporaryName(name, static_cast<std::uint64_t>(_getpid()), tempName, tempNameSize)) {
      *error = ENAMETOOLONG;
      return nullptr;
    }
    if (!Widen(tempName, g_widePath, kMaxWidePath)) {
      *error = EINVAL;
      return nullptr;
    }
    const PendingGuard guard;
    // CREATE_NEW never opens an existing name. Shared for deletion, so that
    // the control handler can remove the file while it is being written.
    const HANDLE handle = CreateFileW(g_widePath, GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      *error = ErrnoFromLastError();
      if (*error == EEXIST) {
        continue;
      }
      return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      *error = errno;
      CloseHandle(handle);
      static_cast<void>(DeleteFileW(g_widePath));
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
      *error = errno;
      static_cast<void>(_close(fd));
      static_cast<void>(DeleteFileW(g_widePath));
      return nullptr;
    }
    SetPendingLocked(tempName);
    return file;
  }
  return nullptr;
}

bool RenameOnto(const char* from, const char* to, int* error) {
  if (!Widen(from, g_widePath, kMaxWidePath) || !Widen(to, g_wideOther, kMaxWidePath)) {
    *error = EINVAL;
    return false;
  }
  const PendingGuard guard;
  if (!MoveFileExW(g_widePath, g_wideOther, MOVEFILE_REPLACE_EXISTING)) {
    *error = ErrnoFromLastError();
    if (*error == EACCES && IsFolder(g_wideOther)) {
      *error = EISDIR;
    }
    return false;
  }
  ForgetPendingLocked(from);
  return true;
}

std::FILE* OpenStandardInput() {
  const int fd = _dup(_fileno(stdin));
  if (fd < 0) {
    return nullptr;
  }
  // Text mode would turn CR LF into LF and stop at a 0x1A byte.
  if (_setmode(fd, _O_BINARY) < 0) {
    const int error = errno;
    static_cast<void>(_close(fd));
    errno = error;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    static_cast<void>(_close(fd));
    errno = error;
  }
  return file;
}

bool IsFolderPath(const char* path, int* error) {
  if (path == nullptr || !Widen(path, g_widePath, kMaxWidePath)) {
    *error = path == nullptr ? EINVAL : WidenError();
    return false;
  }
  const DWORD attributes = GetFileAttributesW(g_widePath);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *error = ErrnoFromLastError();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = ENOTDIR;
    return false;
  }
  return true;
}

PathKind GetPathKind(const char* path) {
  if (path == nullptr || !Widen(path, g_widePath, kMaxWidePath)) {
    return PathKind::kNone;
  }
  const DWORD attributes = GetFileAttributesW(g_widePath);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return PathKind::kNone;
  }
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  return folder ? PathKind::kFolder : PathKind::kOther;
}

bool ChangeFolder(const char* path, int* error) {
  if (path == nullptr || !Widen(path, g_widePath, kMaxWidePath)) {
    *error = path == nullptr ? EINVAL : WidenError();
    return false;
  }
  if (!SetCurrentDirectoryW(g_widePath)) {
    *error = ErrnoFromLastError();
    return false;
  }
  return true;
}

bool RenameIfFree(const char* from, const char* to, int* error) {
  if (!Widen(from, g_widePath, kMaxWidePath) || !Widen(to, g_wideOther, kMaxWidePath)) {
    *error = EINVAL;
    return false;
  }
  const PendingGuard guard;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
  if (!MoveFileExW(g_widePath, g_wideOther, 0)) {
    *error = ErrnoFromLastError();
    if (*error == EACCES && IsFolder(g_wideOther)) {
      *error = EEXIST;
    }
    return false;
  }
  ForgetPendingLocked(from);
  return true;
}

void RemoveFile(const char* path) {
  if (Widen(path, g_widePath, kMaxWidePath)) {
    const PendingGuard guard;
    static_cast<void>(_wremove(g_widePath));
    ForgetPendingLocked(path);
  }
}

namespace {

// Runs on a thread of its own, while the main thread may be writing the file:
// it is shared for deletion, so it goes once its last handle closes, as the
// process ends.
BOOL WINAPI RemovePendingOnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    AcquireSRWLockExclusive(&g_pendingLock);
    if (g_pendingSet != 0) {
      static_cast<void>(DeleteFileW(g_pendingWide));
      g_pendingSet = 0;
    }
  }
  // The next handler, the system's, ends the process as it would have.
  return FALSE;
}

}  // namespace

// Windows has no SIGXFSZ: a write past a quota fails and is reported.
void IgnoreFileSizeSignal() {}

// A console whose Ctrl+C was turned off by whoever started the process does
// not call the handler for it, so that stays as it was.
void PrepareForOutputFiles() {
  static bool prepared = false;
  if (prepared) {
    return;
  }
  prepared = true;
  // Without the handler an interrupted run leaves its temporary file; there
  // is no one to tell.
  static_cast<void>(SetConsoleCtrlHandler(RemovePendingOnControl, TRUE));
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

// A character device such as /dev/zero or /dev/urandom accepts seeks but
// has no end and no fixed bytes: it is read as a stream, which copies it
// under the stream limit.
bool IsSeekable(std::FILE* file) {
  struct stat info;
  if (fstat(fileno(file), &info) == 0 && S_ISCHR(info.st_mode)) {
    return false;
  }
  return lseek(fileno(file), 0, SEEK_CUR) != static_cast<off_t>(-1);
}

bool IsDirectory(std::FILE* file) {
  struct stat info;
  return fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// TMPDIR, a slash and the pattern below; a longer TMPDIR is refused, not cut.
constexpr std::size_t kMaxTemporaryPath = 4096;
constexpr char kTemporaryPattern[] = "d88-XXXXXX";
char g_temporaryPath[kMaxTemporaryPath];

}  // namespace

// glibc's tmpfile() ignores TMPDIR: a small tmpfs /tmp could not hold the copy
// of a large stream that a TMPDIR on a disk would.
std::FILE* OpenAnonymousTemporary() {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] == '\0') {
    return std::tmpfile();
  }
  const std::size_t folderLength = std::strlen(folder);
  if (folderLength + 1 + sizeof kTemporaryPattern > sizeof g_temporaryPath) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  std::memcpy(g_temporaryPath, folder, folderLength);
  g_temporaryPath[folderLength] = '/';
  std::memcpy(g_temporaryPath + folderLength + 1, kTemporaryPattern, sizeof kTemporaryPattern);
  const int fd = mkstemp(g_temporaryPath);
  if (fd < 0) {
    return nullptr;
  }
  // Nameless from the start, so that no way the run ends can leave it behind.
  if (unlink(g_temporaryPath) != 0) {
    const int error = errno;
    static_cast<void>(close(fd));
    static_cast<void>(unlink(g_temporaryPath));
    errno = error;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    const int error = errno;
    static_cast<void>(close(fd));
    errno = error;
  }
  return file;
}

std::FILE* OpenStandardInput() {
  const int fd = dup(STDIN_FILENO);
  if (fd < 0) {
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    static_cast<void>(close(fd));
    errno = error;
  }
  return file;
}

bool IsFolderPath(const char* path, int* error) {
  struct stat info;
  if (path == nullptr || stat(path, &info) != 0) {
    *error = path == nullptr ? EINVAL : errno;
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *error = ENOTDIR;
    return false;
  }
  return true;
}

PathKind GetPathKind(const char* path) {
  struct stat info;
  if (path == nullptr || lstat(path, &info) != 0) {
    return PathKind::kNone;
  }
  return S_ISDIR(info.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

bool ChangeFolder(const char* path, int* error) {
  if (path == nullptr || chdir(path) != 0) {
    *error = path == nullptr ? EINVAL : errno;
    return false;
  }
  return true;
}

bool GetFileIdentity(std::FILE* file, FileIdentity* identity) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0) {
    return false;
  }
  identity->volume = static_cast<std::uint64_t>(info.st_dev);
  identity->index = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

bool GetPathIdentity(const char* path, FileIdentity* identity) {
  struct stat info;
  if (path == nullptr || stat(path, &info) != 0) {
    return false;
  }
  identity->volume = static_cast<std::uint64_t>(info.st_dev);
  identity->index = static_cast<std::uint64_t>(info.st_ino);
  return true;
}

std::FILE* CreateTemporaryBeside(const char* name, char* tempName, int tempNameSize, int* error) {
  *error = EEXIST;
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    if (!MakeTemporaryName(name, static_cast<std::uint64_t>(getpid()), tempName, tempNameSize)) {
      *error = ENAMETOOLONG;
      return nullptr;
    }
    const PendingGuard guard;
    // O_EXCL never opens an existing name, and never follows a link.
    const int fd = open(tempName, O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (fd < 0) {
      *error = errno;
      if (errno == EEXIST) {
        continue;
      }
      return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
      *error = errno;
      static_cast<void>(close(fd));
      static_cast<void>(unlink(tempName));
      return nullptr;
    }
    SetPendingLocked(tempName);
    return file;
  }
  return nullptr;
}

bool RenameOnto(const char* from, const char* to, int* error) {
  const PendingGuard guard;
  if (std::rename(from, to) != 0) {
    *error = errno;
    return false;
  }
  ForgetPendingLocked(from);
  return true;
}

// A hard link fails with EEXIST when the name is taken, whatever took it and
// however late; the temporary name then goes. A file system without hard
// links falls back to a check and a rename.
bool RenameIfFree(const char* from, const char* to, int* error) {
  if (link(from, to) == 0) {
    // The file is complete under `to`; the temporary name is no longer pending.
    RemoveFile(from);
    return true;
  }
  *error = errno;
  if (*error != EPERM && *error != ENOTSUP && *error != EOPNOTSUPP && *error != EMLINK) {
    return false;
  }
  struct stat info;
  if (lstat(to, &info) == 0) {
    *error = EEXIST;
    return false;
  }
  return RenameOnto(from, to, error);
}

void RemoveFile(const char* path) {
  const PendingGuard guard;
  static_cast<void>(unlink(path));
  ForgetPendingLocked(path);
}

namespace {

// Only async-signal-safe calls: unlink, sigaction, raise.
extern "C" void RemovePendingAndDie(int signalNumber) {
  if (g_pendingSet != 0) {
    static_cast<void>(unlink(g_pendingName));
    g_pendingSet = 0;
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  static_cast<void>(sigaction(signalNumber, &action, nullptr));
  // Delivered when the handler returns, with the default action: the process
  // dies of the signal, as its parent expects.
  static_cast<void>(raise(signalNumber));
}

}  // namespace

void IgnoreFileSizeSignal() {
  // A write past RLIMIT_FSIZE then fails with EFBIG and is reported. Setting
  // the disposition of a valid signal cannot fail.
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

// Each time: a few calls beside a file's, and it holds in a forked child too.
void PrepareForOutputFiles() {
  IgnoreFileSizeSignal();
  for (const int signalNumber : kCleanupSignals) {
    struct sigaction old;
    // A signal ignored by whoever started us (nohup) stays ignored, and one
    // already handled is left as it is.
    if (sigaction(signalNumber, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemovePendingAndDie;
    // Another of them arriving meanwhile waits, and finds the file gone.
    sigemptyset(&action.sa_mask);
    for (const int other : kCleanupSignals) {
      sigaddset(&action.sa_mask, other);
    }
    // Without the handler an interrupted run leaves its temporary file, no
    // worse than before; there is no one to tell.
    static_cast<void>(sigaction(signalNumber, &action, nullptr));
  }
}

#endif
