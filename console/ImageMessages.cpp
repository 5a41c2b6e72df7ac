#include "console/ImageMessages.h"

static_assert(kMaxStreamedImageSize == std::uint64_t{1} << 30, "the messages say 1 GiB");

OpenFailureText DescribeOpenFailure(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::kStreamTooLarge:
      return {kStreamTooLargeFormat, ""};
    case OpenFailure::kReadError:
      return {kReadErrorFormat, "cannot be read"};
    case OpenFailure::kNoTempFile:
      return {kNoTempCopyFormat, "cannot be made"};
    case OpenFailure::kNone:
    case OpenFailure::kCannotOpen:
      break;
  }
  return {kCannotOpenFormat, "cannot be opened"};
}

std::uint64_t MissingDiskBytes(const D88Image& image, int index, std::uint64_t fileLength) {
  // Sums of a 64-disk directory's 32-bit sizes cannot overflow 64 bits.
  const std::uint64_t end = image.GetDiskOffset(index) + image.GetDiskSize();
  return fileLength != 0 && end > fileLength ? end - fileLength : 0;
}
