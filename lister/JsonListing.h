// The listing for scripts: one JSON document, an array with an object for
// each image given, written as it is read (no tree of the image is built).
// Numbers are JSON numbers; every string is valid UTF-8 whatever the image
// or the path holds.
#ifndef LISTER_JSONLISTING_H
#define LISTER_JSONLISTING_H

#include <cstddef>
#include <cstdint>

#include "diskimage/D88Image.h"
#include "lister/ImageReports.h"
#include "lister/Listing.h"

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

// A disk name: printable ASCII as it is (a double quote and a backslash as \"
// and \\), every other byte as \u00XX, so that each character is one byte of
// the name (its code point is the byte's value).
void PutJsonName(Listing& listing, const char* name);
// Text from outside: UTF-8 as it is, control characters as \u00XX, and each
// byte that is not part of a valid UTF-8 sequence as U+FFFD.
void PutJsonText(Listing& listing, const char* text, std::size_t length);
// True when all `length` bytes of `text` are valid UTF-8.
bool IsValidUtf8(const char* text, std::size_t length);

#endif  // LISTER_JSONLISTING_H
