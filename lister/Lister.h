// d88ls: shows what is inside a D88 file, one record per line or as JSON, so
// that a user can see why a disk is not recognised or a file comes out short,
// and a script can catalogue a collection.
#ifndef LISTER_LISTER_H
#define LISTER_LISTER_H

#include <cstdio>

#include "console/Listing.h"
#include "diskimage/D88Image.h"

enum class ListingFormat {
  kPlain,  // lines for people and awk
  kJson,   // one JSON document
};

// How a run lists its images, and how far it has come.
struct ListingRun {
  ListingFormat format;
  // More than one image is listed: in the plain listing each is headed by a
  // line "PATH:" (and a blank line before every one but the first).
  bool headings;
  // Images started so far: headed, or given an object in the JSON document.
  int started;
};

// Lists every disk of an image that is already open, selecting each in turn.
// `path` names the image in messages on `err` (and in the JSON document).
// Returns the exit status: 0, or 1 when the file holds more disks than are
// listed, a disk reaches past the end of the file, the file ends inside a
// disk header, a read fails, a disk header cannot be read or a write to the
// listing fails.
int ListOpenImage(D88Image& image, const char* path, ListingRun& run, Listing& listing,
                  std::FILE* err);

// Opens `path` ("-" is standard input), lists it and closes it again; an image
// that cannot be opened is named on `err`. Returns the exit status.
int ListImage(const char* path, ListingRun& run, Listing& listing, std::FILE* err);

// Lists the `count` images of `paths` in turn onto `listing` in `format` (as
// one document for JSON), and flushes it. Returns 1 when any image failed or
// the listing could not be written, else 0.
int ListImages(char* const* paths, int count, ListingFormat format, Listing& listing,
               std::FILE* err);

// The command line of d88ls. Returns the exit status.
int ListerMain(int argc, char** argv);

#endif  // LISTER_LISTER_H
