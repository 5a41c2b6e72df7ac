#include "lister/Lister.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kProgramName[] = "d88ls";
constexpr char kUsageFormat[] = "Usage: %s IMAGE.d88\n";

static_assert(kMaxStreamedImageSize == std::uint64_t{1} << 30, "the messages say 1 GiB");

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

// "d88ls: ", `lead`, the path and the rest of the message, after what is
// already listed.
[[gnu::format(printf, 5, 6)]] void ReportOn(Listing& listing, std::FILE* err, const char* lead,
                                            const char* path, const char* format, ...) {
  Flush(listing);
  std::fprintf(err, "%s: %s", kProgramName, lead);
  WriteEscaped(err, path);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(err, format, args);
  va_end(args);
}

// The escaped form of one byte, at most "\xNN" and a NUL.
void EscapeByte(unsigned char byte, char* dest) {
  static const char kHexDigits[] = "0123456789ABCDEF";
  int at = 0;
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
  dest[at] = '\0';
}

// A read of the image failed while listing: say so once, and go on.
bool ReportReadError(D88Image& image, Listing& listing, std::FILE* err, const char* path) {
  const int error = image.GetReadError();
  if (error == 0) {
    return false;
  }
  ReportOn(listing, err, "", path, ": read error: %s\n", std::strerror(error));
  image.ClearReadError();
  return true;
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
  int at = 0;
  for (int i = 0; i < kDiskNameLength && name[i] != '\0'; ++i) {
    EscapeByte(static_cast<unsigned char>(name[i]), dest + at);
    at += static_cast<int>(std::strlen(dest + at));
  }
  dest[at] = '\0';
}

void WriteEscaped(std::FILE* stream, const char* text) {
  for (const char* at = text; *at != '\0'; ++at) {
    char escaped[5];
    EscapeByte(static_cast<unsigned char>(*at), escaped);
    std::fputs(escaped, stream);
  }
}

int ListOpenImage(D88Image& image, const char* path, std::FILE* out, std::FILE* err) {
  Listing listing = {out, false, 0};
  int status = 0;
  // A read error may have cut the directory short.
  if (ReportReadError(image, listing, err, path)) {
    status = 1;
  }
  if (image.HasMoreDisks()) {
    ReportOn(listing, err, "warning: ", path,
             " holds more than %d disk images; only the first %d are listed\n", kMaxDisks,
             kMaxDisks);
    status = 1;
  }
  const int diskCount = image.GetDiskCount();
  if (diskCount == 0 && status == 0) {
    Emit(listing, "no disk images found\n");
  }
  for (int i = 0; i < diskCount && !listing.failed; ++i) {
    if (image.SelectDisk(i)) {
      ListDisk(image, i, listing);
      if (ReportReadError(image, listing, err, path)) {
        status = 1;
      }
      continue;
    }
    // The file changed or failed under us; ReportOn flushes first so that a
    // combined capture shows the error where it happened.
    ReportOn(listing, err, "", path, ": disk %d: cannot read its header: %s\n", i,
             Reason(image.GetReadError(), "the image ends before it"));
    image.ClearReadError();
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
  if (!g_listedImage.Open(path)) {
    const int error = g_listedImage.GetOpenError();
    Listing none = {out, false, 0};
    switch (g_listedImage.GetOpenFailure()) {
      case OpenFailure::kStreamTooLarge:
        ReportOn(none, err, "", path,
                 ": the image is larger than 1 GiB, the most read from a pipe; "
                 "save it to a file first\n");
        break;
      case OpenFailure::kReadError:
        ReportOn(none, err, "", path, ": read error: %s\n", Reason(error, "cannot be read"));
        break;
      case OpenFailure::kNoTempFile:
        ReportOn(none, err, "", path, ": cannot make a temporary copy: %s\n",
                 Reason(error, "cannot be made"));
        break;
      case OpenFailure::kNone:
      case OpenFailure::kCannotOpen:
        ReportOn(none, err, "", path, ": %s\n", Reason(error, "cannot be opened"));
        break;
    }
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
