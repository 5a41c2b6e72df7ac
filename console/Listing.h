// Where d88ls writes its listing and d88cut its JSON report: standard output,
// with the first write that failed and why, so that the output stops there and
// the reason can be given.
#ifndef CONSOLE_LISTING_H
#define CONSOLE_LISTING_H

#include <cstddef>
#include <cstdio>

// Room for the many small pieces of the JSON listing, gathered before they
// are written.
constexpr std::size_t kListingBufferSize = 32 * 1024;

struct Listing {
  std::FILE* out;
  bool failed;
  int error;
  std::size_t used;  // bytes waiting in `buffer`
  char buffer[kListingBufferSize];
};

// Writes out the bytes waiting in the buffer.
void Drain(Listing& listing);

inline void Put(Listing& listing, char byte) {
  if (listing.used == kListingBufferSize) {
    Drain(listing);
  }
  listing.buffer[listing.used++] = byte;
}

// `length` bytes into the buffer.
void PutBytes(Listing& listing, const char* bytes, std::size_t length);
// A NUL-terminated text into the buffer.
void PutText(Listing& listing, const char* text);
// A string literal into the buffer, its length counted by the compiler.
template <std::size_t N>
void PutLiteral(Listing& listing, const char (&text)[N]) {
  PutBytes(listing, text, N - 1);
}
// A number in decimal into the buffer.
void PutNumber(Listing& listing, unsigned long long value);

// printf onto the listing, after what waits in the buffer; nothing once a
// write has failed.
[[gnu::format(printf, 2, 3)]] void Emit(Listing& listing, const char* format, ...);
// Writes out the buffer and the stream's own: buffered lines may fail only
// when they reach the file.
void Flush(Listing& listing);

// Flushes the listing and turns a failed write into `program`'s message on
// `err` and status 1; otherwise returns `status`.
int FinishListing(Listing& listing, std::FILE* err, const char* program, int status);

// The errno's text, or `fallback` when there is none.
const char* Reason(int error, const char* fallback);

#endif  // CONSOLE_LISTING_H
