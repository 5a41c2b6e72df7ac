// The one seam over the operating system's file calls. Everything else opens,
// seeks and names files through these, so that platform differences (wide
// file names and 64-bit seeks on Windows) live in one place.
#ifndef PLATFORM_FILESYSTEM_H
#define PLATFORM_FILESYSTEM_H

#include <cstdint>
#include <cstdio>

// fopen for a path in the platform's byte encoding (UTF-8 on Windows, where
// the name is widened so that any name the file system holds opens).
std::FILE* OpenFile(const char* path, const char* mode);

// Seeks to `position` from the start; false when the platform cannot
// represent it or the seek fails.
[[nodiscard]] bool SeekFile(std::FILE* file, std::uint64_t position);

// The file's length in bytes, found by seeking to its end; the position is
// left there. False when the seek or the position cannot be had.
[[nodiscard]] bool FileLength(std::FILE* file, std::uint64_t& length);

#endif  // PLATFORM_FILESYSTEM_H
