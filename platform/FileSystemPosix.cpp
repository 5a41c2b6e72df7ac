// The file calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/FileSystem.h"
#include "platform/FileSystemPlatform.h"
#include "platform/PendingTemporary.h"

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
    CloseKeepingError(fd);
    static_cast<void>(unlink(g_temporaryPath));
    return nullptr;
  }
  return StreamOf(fd, "w+b");
}

std::FILE* OpenStandardInput() {
  const int fd = dup(STDIN_FILENO);
  if (fd < 0) {
    return nullptr;
  }
  return StreamOf(fd, "rb");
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

bool CanCreateFilesIn(const char* path, int* error) {
  // Write and search permission is what creating a name in it takes; a
  // read-only file system answers EROFS.
  if (path == nullptr || access(path, W_OK | X_OK) != 0) {
    *error = path == nullptr ? EINVAL : errno;
    return false;
  }
  return true;
}

bool ChangeFolder(const char* path, int* error) {
  if (path == nullptr || chdir(path) != 0) {
    *error = path == nullptr ? EINVAL : errno;
    return false;
  }
  return true;
}

namespace {

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

bool GetFileIdentity(std::FILE* file, FileIdentity* identity) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0) {
    return false;
  }
  *identity = IdentityOf(info);
  return true;
}

bool GetPathIdentity(const char* path, FileIdentity* identity) {
  struct stat info;
  if (path == nullptr || stat(path, &info) != 0) {
    return false;
  }
  *identity = IdentityOf(info);
  return true;
}

std::uint64_t ProcessSeed() {
  return static_cast<std::uint64_t>(getpid());
}

std::FILE* CreateExclusive(const char* name, int* error) {
  // O_EXCL never opens an existing name, and never follows a link.
  const int fd = open(name, O_CREAT | O_EXCL | O_WRONLY, 0666);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  std::FILE* file = StreamOf(fd, "wb");
  if (file == nullptr) {
    *error = errno;
    static_cast<void>(unlink(name));
  }
  return file;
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
