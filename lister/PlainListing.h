// The listing for people and for awk: one line for each disk, one for each
// track present with a word for each record.
#ifndef LISTER_PLAINLISTING_H
#define LISTER_PLAINLISTING_H

#include <cstdint>

#include "console/Listing.h"
#include "diskimage/D88Image.h"

// Up to 16 name bytes, each at most "\xNN", and a NUL.
constexpr int kEscapedNameSize = kDiskNameLength * 4 + 1;

// Writes `name` to `dest` with backslash, double quote and every byte outside
// printable ASCII escaped, so that the listing stays one line of plain ASCII.
void EscapeDiskName(const char* name, char* dest);

// The lines of the selected disk `index`; `missing` is how many bytes its size
// field reaches past the end of the file (0 when none or not known).
void ListDiskPlain(D88Image& image, int index, std::uint64_t missing, Listing& listing);

#endif  // LISTER_PLAINLISTING_H
