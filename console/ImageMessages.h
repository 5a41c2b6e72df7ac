// What both tools say about an image in the same words. Each text follows the
// tool's name and ": ", and takes the image's path as shown first.
#ifndef CONSOLE_IMAGEMESSAGES_H
#define CONSOLE_IMAGEMESSAGES_H

// A disk whose size field reaches past the end of the file; then the disk's
// index (counted from 0) and the bytes missing (unsigned long long).
constexpr char kDiskCutShortFormat[] = "warning: %s: disk %d is cut short: %llu bytes missing\n";
// The file ends inside a disk header: the bytes after the last disk (or the
// whole file) are too few to hold one; then their count (unsigned long long)
// and the header's size (int).
constexpr char kPartialHeaderFormat[] =
    "warning: %s: the file ends inside a disk header: %llu of its %d bytes\n";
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

#endif  // CONSOLE_IMAGEMESSAGES_H
