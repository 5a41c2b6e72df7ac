// d88ls: shows what is inside a D88 file, one record per line, so that a user
// can see why a disk is not recognised or a file comes out short.
#ifndef LISTER_LISTER_H
#define LISTER_LISTER_H

#include <cstdio>

#include "diskimage/D88Image.h"

// Room for the record headers of one track; real tracks hold far fewer.
constexpr int kMaxListedIds = 256;
constexpr int kHeaderBufferSize = kMaxListedIds * kSectorHeaderSize;

// Up to 16 name bytes, each at most "\xNN", and a NUL.
constexpr int kEscapedNameSize = kDiskNameLength * 4 + 1;

// Writes `name` to `dest` with backslash, double quote and every byte outside
// printable ASCII escaped, so that the listing stays one line of plain ASCII.
void EscapeDiskName(const char* name, char* dest);

// Lists every disk of an image that is already open, selecting each in turn.
// `path` only names the image in messages on `err`. Returns the exit status:
// 0, or 1 when the file holds more disks than are listed, a read fails, a
// disk header cannot be read or a write to `out` fails.
int ListOpenImage(D88Image& image, const char* path, std::FILE* out, std::FILE* err);

// Opens `path`, lists it and closes it again. Returns the exit status.
int ListImage(const char* path, std::FILE* out, std::FILE* err);

// The command line of d88ls: one argument, the image, or exactly "--help" or
// "--version". Returns the exit status.
int ListerMain(int argc, char** argv);

#endif  // LISTER_LISTER_H
