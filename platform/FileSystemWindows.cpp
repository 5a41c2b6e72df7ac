// The file calls on Windows: names are widened from UTF-8 to UTF-16, and
// Windows' reasons are told as errno values.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <limits>

#include "platform/FileSystem.h"
#include "platform/FileSystemPlatform.h"
#include "platform/PendingTemporary.h"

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

// Moves `from` to `to` with MoveFileExW's `flags`, the pending name following
// the file; a folder named `to` is reported as `folderError`.
bool MoveUnderGuard(const char* from, const char* to, DWORD flags, int folderError, int* error) {
  if (!Widen(from, g_widePath, kMaxWidePath) || !Widen(to, g_wideOther, kMaxWidePath)) {
    *error = EINVAL;
    return false;
  }
  const PendingGuard guard;
  if (!MoveFileExW(g_widePath, g_wideOther, flags)) {
    *error = ErrnoFromLastError();
    if (*error == EACCES && IsFolder(g_wideOther)) {
      *error = folderError;
    }
    return false;
  }
  ForgetPendingLocked(from);
  return true;
}

}  // namespace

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
  // Closing it, should the stream fail, removes it (_O_TEMPORARY).
  return StreamOf(fd, "w+b");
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
std::uint64_t ProcessSeed() {
  return static_cast<std::uint64_t>(_getpid());
}

std::FILE* CreateExclusive(const char* name, int* error) {
  if (!Widen(name, g_widePath, kMaxWidePath)) {
    *error = EINVAL;
    return nullptr;
  }
  // CREATE_NEW never opens an existing name. Shared for deletion, so that
  // the control handler can remove the file while it is being written.
  const HANDLE handle =
      CreateFileW(g_widePath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = ErrnoFromLastError();
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    *error = errno;
    CloseHandle(handle);
    static_cast<void>(DeleteFileW(g_widePath));
    return nullptr;
  }
  std::FILE* file = StreamOf(fd, "wb");
  if (file == nullptr) {
    *error = errno;
    static_cast<void>(DeleteFileW(g_widePath));
  }
  return file;
}

bool RenameOnto(const char* from, const char* to, int* error) {
  return MoveUnderGuard(from, to, MOVEFILE_REPLACE_EXISTING, EISDIR, error);
}

std::FILE* OpenStandardInput() {
  const int fd = _dup(_fileno(stdin));
  if (fd < 0) {
    return nullptr;
  }
  // Text mode would turn CR LF into LF and stop at a 0x1A byte.
  if (_setmode(fd, _O_BINARY) < 0) {
    CloseKeepingError(fd);
    return nullptr;
  }
  return StreamOf(fd, "rb");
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

// A folder's read-only attribute keeps no file out; the ACLs are left to the
// creation itself to report.
bool CanCreateFilesIn(const char*, int*) {
  return true;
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

// Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
bool RenameIfFree(const char* from, const char* to, int* error) {
  return MoveUnderGuard(from, to, 0, EEXIST, error);
}

void RemoveFile(const char* path) {
  if (Widen(path, g_widePath, kMaxWidePath)) {
    const PendingGuard guard;
    static_cast<void>(_wremove(g_widePath));
    ForgetPendingLocked(path);
  }
}
