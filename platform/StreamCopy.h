// Copying a stream that cannot be positioned (a pipe, standard input) into a
// file that can, so that a reader which seeks never knows the difference.
#ifndef PLATFORM_STREAMCOPY_H
#define PLATFORM_STREAMCOPY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Why an image could not be opened for reading.
enum class OpenFailure {
  kNone,
  kCannotOpen,      // no such file, no permission, a folder, ...
  kReadError,       // reading a stream into its temporary copy failed
  kStreamTooLarge,  // a stream longer than the limit of its copy
  kNoTempFile,      // the temporary copy of a stream cannot be made or written
};

// Copies `from` to its end into `to` through `buffer`. kStreamTooLarge when it
// holds more than `limit` bytes; `*error` is the errno of a failed call.
[[nodiscard]] OpenFailure CopyWholeStream(std::FILE* from, std::FILE* to, std::uint64_t limit,
                                          unsigned char* buffer, std::size_t bufferSize,
                                          int* error);

#endif  // PLATFORM_STREAMCOPY_H
