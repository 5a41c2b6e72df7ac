// Copying a stream that cannot be positioned (a pipe, standard input) into a
// file that can, so that a reader which seeks never knows the difference.
#ifndef PLATFORM_STREAMCOPY_H
#define PLATFORM_STREAMCOPY_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// How a copy ended.
enum class StreamCopy {
  kCopied,
  kReadFailed,   // reading `from` failed
  kTooLarge,     // `from` holds more than the limit
  kWriteFailed,  // writing or flushing `to` failed
};

// Copies `from` to its end into `to` through `buffer`. kTooLarge when it
// holds more than `limit` bytes; `*error` is the errno of a failed call.
[[nodiscard]] StreamCopy CopyWholeStream(std::FILE* from, std::FILE* to, std::uint64_t limit,
                                         unsigned char* buffer, std::size_t bufferSize, int* error);

#endif  // PLATFORM_STREAMCOPY_H
