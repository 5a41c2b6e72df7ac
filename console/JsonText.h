// The pieces of a JSON document that both tools write onto a Listing: keys,
// numbers and strings. Every string is valid UTF-8 whatever the image or the
// path holds.
#ifndef CONSOLE_JSONTEXT_H
#define CONSOLE_JSONTEXT_H

#include <cstddef>

#include "console/Listing.h"

// "key":
void PutKey(Listing& listing, const char* key);
// ,"key":value
void PutMember(Listing& listing, const char* key, unsigned long long value);

// A disk name's bytes: up to its first NUL, kDiskNameLength at most.
std::size_t NameLength(const char* name);
// A disk name: printable ASCII as it is (a double quote and a backslash as \"
// and \\), every other byte as \u00XX, so that each character is one byte of
// the name (its code point is the byte's value).
void PutJsonName(Listing& listing, const char* name);
// Text from outside: UTF-8 as it is, control characters as \u00XX, and each
// byte that is not part of a valid UTF-8 sequence as U+FFFD.
void PutJsonText(Listing& listing, const char* text, std::size_t length);
// The characters of PutJsonText, without the quotes around them: for a string
// written in parts.
void PutJsonCharacters(Listing& listing, const char* text, std::size_t length);
// The bytes as a string of two hex digits each.
void PutHexString(Listing& listing, const char* bytes, std::size_t length);
// True when all `length` bytes of `text` are valid UTF-8.
bool IsValidUtf8(const char* text, std::size_t length);

#endif  // CONSOLE_JSONTEXT_H
