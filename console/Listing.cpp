/*
 * Gathers small pieces of output in a buffer and writes them to the stream, keeping the first
 * failure and its errno. After a failure further output is dropped silently, so callers can go on
 * writing and learn the result at the end from FinishListing. Formatted output bypasses the
 * buffer, which is drained first to keep the order.
 */
#include "console/Listing.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "console/StandardOutput.h"

namespace {

void WriteOut(Listing& listing, const char* bytes, std::size_t length) {
  if (listing.failed || length == 0) {
    return;
  }
  // Cleared so that an errno left by an earlier call is not recorded as the reason; if it stays 0,
  // Reason gives its fallback.
  errno = 0;
  if (std::fwrite(bytes, 1, length, listing.out) != length) {
    listing.failed = true;
    listing.error = errno;
  }
}

}  // namespace

void Drain(Listing& listing) {
  const std::size_t length = listing.used;
  // Emptied even if the write fails, so that Put and PutBytes find room again.
  listing.used = 0;
  WriteOut(listing, listing.buffer, length);
}

void PutBytes(Listing& listing, const char* bytes, std::size_t length) {
  while (length > 0) {
    // Drained only when more is to come: with 10 bytes free, 25 bytes go in as 10, a drain, then
    // 15.
    if (listing.used == kListingBufferSize) {
      Drain(listing);
    }
    const std::size_t room = kListingBufferSize - listing.used;
    const std::size_t piece = length < room ? length : room;
    std::memcpy(listing.buffer + listing.used, bytes, piece);
    listing.used += piece;
    bytes += piece;
    length -= piece;
  }
}

void PutText(Listing& listing, const char* text) {
  PutBytes(listing, text, std::strlen(text));
}

void PutNumber(Listing& listing, unsigned long long value) {
  // Room for the largest 64-bit value, 18446744073709551615, which has 20 digits; they are filled
  // in from the end.
  char digits[20];
  std::size_t at = sizeof digits;
  // The body runs once even for 0, which gives "0".
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  PutBytes(listing, digits + at, sizeof digits - at);
}

void Emit(Listing& listing, const char* format, ...) {
  if (listing.used != 0) {
    Drain(listing);
  }
  if (listing.failed) {
    return;
  }
  std::va_list args;
  va_start(args, format);
  errno = 0;
  const int written = std::vfprintf(listing.out, format, args);
  // Saved at once, before another call can change it.
  const int error = errno;
  va_end(args);
  if (written < 0) {
    listing.failed = true;
    listing.error = error;
  }
}

void Flush(Listing& listing) {
  Drain(listing);
  if (listing.failed) {
    return;
  }
  if (!FlushChecked(listing.out, &listing.error)) {
    listing.failed = true;
  }
}

int FinishListing(Listing& listing, std::FILE* err, const char* program, int status) {
  Flush(listing);
  if (listing.failed) {
    // A failed write to err leaves nowhere to report it; the status says it.
    ReportStdoutFailure(err, program, Reason(listing.error, "write error"));
    return 1;
  }
  return status;
}

const char* Reason(int error, const char* fallback) {
  return error != 0 ? std::strerror(error) : fallback;
}
