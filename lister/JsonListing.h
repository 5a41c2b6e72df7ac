// The listing for scripts: one JSON document, an array with an object for
// each image given, written as it is read (no tree of the image is built).
// Numbers are JSON numbers; the strings are console/JsonText's.
#ifndef LISTER_JSONLISTING_H
#define LISTER_JSONLISTING_H

#include <cstddef>
#include <cstdint>

#include "console/Listing.h"
#include "diskimage/D88Image.h"
#include "lister/ImageReports.h"

void BeginJsonDocument(Listing& listing);
void EndJsonDocument(Listing& listing);

// Opens the object of the image at `path`, the `position`th of the document
// (from 0): its "path", and "path_hex" when the path is not valid UTF-8.
void BeginJsonImage(Listing& listing, const char* path, int position);
// "error": why the image cannot be listed, `length` bytes of text.
void PutJsonError(Listing& listing, const char* reason, std::size_t length);
// "disks": opens the array, and closes it again.
void BeginJsonDisks(Listing& listing);
void EndJsonDisks(Listing& listing);
// The object of the selected disk `index`, the `position`th of the array;
// `missing` is how many bytes its size field reaches past the end of the file.
void PutJsonDisk(Listing& listing, D88Image& image, int index, std::uint64_t missing, int position);
// "warnings": the lines of `reports` from `from` on, as they went to standard
// error (without the line feed); then closes the image's object.
void EndJsonImage(Listing& listing, const ImageReports& reports, int from);

#endif  // LISTER_JSONLISTING_H
