#include "lister/Lister.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kProgramName[] = "d88ls";
constexpr char kUsageFormat[] = "Usage: %s IMAGE.d88\n";

// The lister's own image; it holds a 64 KiB read window, too big for the stack.
D88Image g_listedImage;

// The listing's output stream, with the first write that failed and why, so
// that the listing stops there and the reason can be given.
struct Listing {
  std::FILE* out;
  bool failed;
  int error;
};

[[gnu::format(printf, 2, 3)]] void Emit(Listing& listing, const char* format, ...) {
  if (listing.failed) {
    return;
  }
  std::va_list args;
  va_start(args, format);
  errno = 0;
  const int written = std::vfprintf(listing.out, format, args);
  const int error = errno;
  va_end(args);
  if (written < 0) {
    listing.failed = true;
    listing.error = error;
  }
}

// Buffered lines may fail only when they reach the file.
void Flush(Listing& listing) {
  if (listing.failed) {
    return;
  }
  errno = 0;
  if (std::fflush(listing.out) != 0 || std::ferror(listing.out)) {
    listing.failed = true;
    listing.error = errno;
  }
}

const char* Reason(int error, const char* fallback) {
  return error != 0 ? std::strerror(error) : fallback;
}

void ListTrack(D88Image& image, int track, Listing& listing) {
  unsigned char ids[kIdBufferSize];
  const int count = image.GetSectorIds(track, ids, kIdBufferSize) / kSectorIdSize;
  const int c = track / 2;
  const int h = track % 2;
  int mismatched = 0;
  for (int i = 0; i < count; ++i) {
    if (ids[i * kSectorIdSize] != c || ids[i * kSectorIdSize + 1] != h) {
      ++mismatched;
    }
  }
  // A full array may have cut the track short; "+" says so.
  Emit(listing, "track %3d offset %7lu c %2d h %d records %2d%s mismatch %2d ids", track,
       static_cast<unsigned long>(image.GetTrackOffset(track)), c, h, count,
       count == kMaxListedIds ? "+" : "", mismatched);
  for (int i = 0; i < count; ++i) {
    const unsigned char* id = ids + i * kSectorIdSize;
    const bool foreign = id[0] != c || id[1] != h;
    Emit(listing, " %d-%d-%d-%d%s", id[0], id[1], id[2], id[3], foreign ? "*" : "");
  }
  Emit(listing, "\n");
}

void ListDisk(D88Image& image, int index, Listing& listing) {
  int present = 0;
  for (int t = 0; t < kTrackCount; ++t) {
    if (image.IsTrackPresent(t)) {
      ++present;
    }
  }
  char name[kEscapedNameSize];
  EscapeDiskName(image.GetDiskName(), name);
  // The name goes last: it may hold spaces, and the columns before it stay
  // fixed for awk and cut.
  Emit(listing, "disk %d offset %llu size %lu media 0x%02X tracks %d name \"%s\"\n", index,
       static_cast<unsigned long long>(image.GetDiskOffset(index)),
       static_cast<unsigned long>(image.GetDiskSize()), static_cast<unsigned>(image.GetMediaType()),
       present, name);
  for (int t = 0; t < kTrackCount && !listing.failed; ++t) {
    if (image.IsTrackPresent(t)) {
      ListTrack(image, t, listing);
    }
  }
}

}  // namespace

void EscapeDiskName(const char* name, char* dest) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  int at = 0;
  for (int i = 0; i < kDiskNameLength && name[i] != '\0'; ++i) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte == '\\') {
      dest[at++] = '\\';
      dest[at++] = '\\';
    } else if (byte >= 0x20 && byte < 0x7F && byte != '"') {
      dest[at++] = static_cast<char>(byte);
    } else {
      dest[at++] = '\\';
      dest[at++] = 'x';
      dest[at++] = kHexDigits[byte >> 4];
      dest[at++] = kHexDigits[byte & 0x0F];
    }
  }
  dest[at] = '\0';
}

int ListOpenImage(D88Image& image, const char* path, std::FILE* out, std::FILE* err) {
  Listing listing = {out, false, 0};
  int status = 0;
  const int diskCount = image.GetDiskCount();
  if (diskCount == 0) {
    Emit(listing, "no disk images found\n");
  }
  for (int i = 0; i < diskCount && !listing.failed; ++i) {
    if (image.SelectDisk(i)) {
      ListDisk(image, i, listing);
      continue;
    }
    // The file changed or failed under us. Flush first so that a combined
    // capture shows the error where it happened.
    Flush(listing);
    std::fprintf(err, "%s: %s: disk %d: cannot read its header\n", kProgramName, path, i);
    status = 1;
  }
  Flush(listing);
  if (listing.failed) {
    // A failed write to err leaves nowhere to report it; the status says it.
    std::fprintf(err, "%s: cannot write to standard output: %s\n", kProgramName,
                 Reason(listing.error, "write error"));
    return 1;
  }
  return status;
}

int ListImage(const char* path, std::FILE* out, std::FILE* err) {
  // A null path would only close the image and list nothing.
  if (path == nullptr) {
    std::fprintf(err, "%s: no image given\n", kProgramName);
    return 1;
  }
  errno = 0;
  if (!g_listedImage.Open(path)) {
    // errno still holds the reason: fopen's, or the failed read's (a
    // directory opens but reads fail with EISDIR).
    const int error = errno;
    std::fprintf(err, "%s: %s: %s\n", kProgramName, path, Reason(error, "cannot be read"));
    return 1;
  }
  const int status = ListOpenImage(g_listedImage, path, out, err);
  // Closing cannot fail; it only lets the next call start afresh.
  static_cast<void>(g_listedImage.Open(nullptr));
  return status;
}

int ListerMain(int argc, char** argv) {
  if (argc != 2 || argv[1] == nullptr) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : kProgramName;
    std::fprintf(stderr, kUsageFormat, program);
    return 1;
  }
  return ListImage(argv[1], stdout, stderr);
}
