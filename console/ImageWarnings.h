// Warnings about the shape of an image that both tools give in the same
// words; each takes the tool's name and the image's path as shown.
#ifndef CONSOLE_IMAGEWARNINGS_H
#define CONSOLE_IMAGEWARNINGS_H

// A disk whose size field reaches past the end of the file; then the disk's
// index (counted from 0) and the bytes missing (unsigned long long).
constexpr char kDiskCutShortFormat[] =
    "%s: warning: %s: disk %d is cut short: %llu bytes missing\n";
// The file ends inside a disk header: the bytes after the last disk (or the
// whole file) are too few to hold one; then their count (unsigned long long)
// and the header's size (int).
constexpr char kPartialHeaderFormat[] =
    "%s: warning: %s: the file ends inside a disk header: %llu of its %d bytes\n";

#endif  // CONSOLE_IMAGEWARNINGS_H
