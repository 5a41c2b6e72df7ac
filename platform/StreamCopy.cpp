/*
 * Copies in chunks until a read yields nothing, counting each chunk before it is written, so that
 * no more than the limit is ever passed on.
 */
#include "platform/StreamCopy.h"

#include <cerrno>

#include "platform/FileSystem.h"

StreamCopy CopyWholeStream(std::FILE* from, std::FILE* to, std::uint64_t limit,
                           unsigned char* buffer, std::size_t bufferSize, int* error) {
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = ReadFile(from, buffer, bufferSize, error);
    if (*error != 0) {
      return StreamCopy::kReadFailed;
    }
    if (got == 0) {
      break;
    }
    total += got;
    if (total > limit) {
      return StreamCopy::kTooLarge;
    }
    errno = 0;
    if (std::fwrite(buffer, 1, got, to) != got) {
      *error = errno != 0 ? errno : EIO;
      return StreamCopy::kWriteFailed;
    }
  }
  // fwrite may only have buffered the last bytes, so a full disk can first show here.
  errno = 0;
  if (std::fflush(to) != 0) {
    *error = errno != 0 ? errno : EIO;
    return StreamCopy::kWriteFailed;
  }
  return StreamCopy::kCopied;
}
