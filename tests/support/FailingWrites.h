// Files whose every write fails, each with a reason of its own, for the tests
// of what a tool says when a write fails (POSIX; the memory file on Linux).
#ifndef TESTS_SUPPORT_FAILINGWRITES_H
#define TESTS_SUPPORT_FAILINGWRITES_H

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cerrno>
#include <vector>

// Each write fails with ENOSPC.
inline int FullDevice() {
  return open("/dev/full", O_WRONLY);
}

#if defined(__linux__)
// A memory file sealed against writes: each write fails with EPERM.
inline int SealedMemoryFile() {
  const int fd = memfd_create("sealed", MFD_ALLOW_SEALING);
  if (fd >= 0 && fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
#endif

// A file whose writes fail, opened afresh for each case, written through a
// buffer or not, and the reason every write gives.
struct FailingWrite {
  const char* label;
  int (*open)();
  bool unbuffered;
  int error;
};

inline std::vector<FailingWrite> FailingWrites() {
  return {
    {"full", FullDevice, false, ENOSPC}, {"full, unbuffered", FullDevice, true, ENOSPC},
#if defined(__linux__)
        {"sealed", SealedMemoryFile, false, EPERM},
        {"sealed, unbuffered", SealedMemoryFile, true, EPERM},
#endif
  };
}
#endif

#endif  // TESTS_SUPPORT_FAILINGWRITES_H
