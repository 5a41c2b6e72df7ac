// What each platform's file of the seam gives the common one, and the steps
// of the common one that the platform files share.
#ifndef PLATFORM_FILESYSTEMPLATFORM_H
#define PLATFORM_FILESYSTEMPLATFORM_H

#include <cstdint>
#include <cstdio>

// Creates `name` for writing only if nothing has that name, never following a
// link; null with `*error` set otherwise (EEXIST when the name is taken).
std::FILE* CreateExclusive(const char* name, int* error);

// Differs between processes, so that two runs seldom try the same names.
std::uint64_t ProcessSeed();

// Closes `fd` after a failure, keeping the failure's errno.
void CloseKeepingError(int fd);

// A stream over `fd`; null with errno set, and `fd` closed, when none can be
// had.
std::FILE* StreamOf(int fd, const char* mode);

#endif  // PLATFORM_FILESYSTEMPLATFORM_H
