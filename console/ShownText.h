// Text from outside (a path on the command line, a disk name from the image)
// made safe to show in one line of a terminal.
#ifndef CONSOLE_SHOWNTEXT_H
#define CONSOLE_SHOWNTEXT_H

#include <cstddef>

// Room for one byte written as "\xNN", and a NUL.
constexpr int kEscapedByteSize = 5;
// Room for a shown path: long enough for any real path, with "..." at the end
// of one that is cut.
constexpr std::size_t kShownPathSize = 4096;

// A path in a message: control bytes (0x00 to 0x1F and 0x7F) as "\xNN", so that
// a crafted name cannot move the cursor or retitle the terminal; every other
// byte as it is, so that backslashes and non-ASCII names read as the user
// typed them. An empty path is shown as ''. `dest` has room for `destSize` bytes; a path too long
// for it ends in "...".
void ShowPath(const char* path, char* dest, std::size_t destSize);

// One byte of a disk name in d88ls's listing, which stays plain ASCII: a
// backslash as "\\", a double quote and every byte outside printable ASCII as
// "\xNN". `dest` has room for kEscapedByteSize bytes.
void EscapeNameByte(unsigned char byte, char* dest);

#endif  // CONSOLE_SHOWNTEXT_H
