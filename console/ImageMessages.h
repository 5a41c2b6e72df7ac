// What both tools say about an image in the same words. Each text follows the
// tool's name and ": ", and takes the image's path as shown first.
#ifndef CONSOLE_IMAGEMESSAGES_H
#define CONSOLE_IMAGEMESSAGES_H

#include <cstdint>

#include "diskimage/D88Image.h"

// A disk whose size field reaches past the end of the file; then the disk's
// index (counted from 0) and the bytes missing (unsigned long long).
constexpr char kDiskCutShortFormat[] = "warning: %s: disk %d is cut short: %llu bytes missing\n";
// The file ends inside a disk header: the bytes after the last disk (or the
// whole file) are too few to hold one; then their count (unsigned long long)
// and the header's size (int).
constexpr char kPartialHeaderFormat[] =
    "warning: %s: the file ends inside a disk header: %llu of its %d bytes\n";
// A note: bytes after the last disk that cannot begin another; then their
// count (unsigned long long).
constexpr char kStrayBytesFormat[] = "%s: %llu bytes after the last disk ignored\n";
// A disk whose size field is less than a disk header ends the directory;
// then the disk's index and its size (unsigned long).
constexpr char kUndersizedDiskFormat[] =
    "warning: %s: disk %d has a size of %lu bytes, less than its header; "
    "the disks after it are not read\n";
// A disk header that cannot be read; then the disk's index and the reason.
constexpr char kDiskHeaderUnreadableFormat[] = "%s: disk %d: cannot read its header: %s\n";
// A read of the image failed; then the reason.
constexpr char kReadErrorFormat[] = "%s: read error: %s\n";

// Why an image cannot be opened, the reader's failures that are not the
// system's own reason. A character device is read as a pipe is.
constexpr char kStreamTooLargeFormat[] =
    "%s: the image is larger than 1 GiB, the most read from a pipe or device; "
    "save it to a file first\n";
// Then the reason.
constexpr char kNoTempCopyFormat[] = "%s: cannot make a temporary copy: %s\n";
// The system's reason alone.
constexpr char kCannotOpenFormat[] = "%s: %s\n";

// What is said when an image cannot be opened: `format` takes the shown path
// and then the reason, which kStreamTooLarge's has no place for (printf
// ignores it). `noReason` is d88ls's word for a failure with no errno.
struct OpenFailureText {
  const char* format;
  const char* noReason;
};
OpenFailureText DescribeOpenFailure(OpenFailure failure);

// An archive or a compressed file given as the image; then what it is ("a
// zip archive") and the hint for a gzip file (else empty).
constexpr char kArchiveFormat[] = "%s: %s, not a D88 image; unpack it first%s\n";

// Room for the hint, so that the whole line fits where d88ls keeps it.
constexpr std::size_t kArchiveHintSize = 200;

struct ArchiveText {
  const char* kind;
  // " (zcat IMAGE | TOOL -)" with the shown path, or "IMAGE" for one too
  // long; empty for what zcat cannot unpack.
  char hint[kArchiveHintSize];
};

// True when `image`, open, is an archive or a compressed file rather than a
// D88 image, told by a whole signature in its first bytes; `text` then says
// what it is, for `tool` and the path as `shown`.
bool FindArchive(D88Image& image, const char* shown, const char* tool, ArchiveText* text);

// How many bytes of disk `index`, the one selected, lie past the end of a
// file of `fileLength` bytes: 0 when none do, or when the length is not
// known (`fileLength` 0).
std::uint64_t MissingDiskBytes(const D88Image& image, int index, std::uint64_t fileLength);

#endif  // CONSOLE_IMAGEMESSAGES_H
