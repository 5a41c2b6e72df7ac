#include "lister/Lister.h"

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "console/LicenceLine.h"
#include "console/ShownText.h"

namespace {

constexpr char kProgramName[] = "d88ls";
constexpr char kUsageFormat[] = "Usage: %s IMAGE.d88\n";
constexpr char kHelpText[] =
    "Lists what is inside a D88 floppy-disk image, to find out why d88cut does\n"
    "not recognise a disk or cuts a file short: one line for each disk image,\n"
    "one for each track present with the ID of every sector record, and the\n"
    "unusual fields of a record's header (data size, deleted mark, FDC status).\n"
    "It writes nothing but its listing.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Every column and mark is described in man d88ls.\n";
constexpr char kHelpOption[] = "--help";
constexpr char kVersionOption[] = "--version";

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

// The record's ID, then only what is unusual about it: a data size other than
// its size code's, a deleted-data mark, an FDC status that reports an error.
void ListRecord(const unsigned char* header, int c, int h, Listing& listing) {
  const int n = header[kSectorNOffset];
  const bool foreign = header[kSectorCOffset] != c || header[kSectorHOffset] != h;
  Emit(listing, " %d-%d-%d-%d%s", header[kSectorCOffset], header[kSectorHOffset],
       header[kSectorROffset], n, foreign ? "*" : "");
  const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
  // No data size matches a size code too large for an int.
  if (n > kMaxSizeCode || dataSize != 128 << n) {
    Emit(listing, "=%d", dataSize);
  }
  const unsigned deleted = header[kSectorDeletedOffset];
  if (deleted == 0x10) {
    Emit(listing, "d");
  } else if (deleted != 0) {
    Emit(listing, "d%02X", deleted);
  }
  const unsigned status = header[kSectorStatusOffset];
  if (status != 0) {
    Emit(listing, "!%02X", status);
  }
}

// "d88ls: ", `lead`, the path and the rest of the message, after what is
// already listed.
[[gnu::format(printf, 5, 6)]] void ReportOn(Listing& listing, std::FILE* err, const char* lead,
                                            const char* path, const char* format, ...) {
  Flush(listing);
  static char shown[kShownPathSize];
  ShowPath(path, shown, sizeof shown);
  std::fprintf(err, "%s: %s%s", kProgramName, lead, shown);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(err, format, args);
  va_end(args);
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
  unsigned char headers[kHeaderBufferSize];
  const int count = image.GetSectorHeaders(track, headers, kHeaderBufferSize) / kSectorHeaderSize;
  const int c = track / 2;
  const int h = track % 2;
  int mismatched = 0;
  for (int i = 0; i < count; ++i) {
    const unsigned char* header = headers + i * kSectorHeaderSize;
    if (header[kSectorCOffset] != c || header[kSectorHOffset] != h) {
      ++mismatched;
    }
  }
  // A full array may have cut the track short; "+" says so.
  Emit(listing, "track %3d offset %7lu c %2d h %d records %2d%s mismatch %2d ids", track,
       static_cast<unsigned long>(image.GetTrackOffset(track)), c, h, count,
       count == kMaxListedIds ? "+" : "", mismatched);
  for (int i = 0; i < count; ++i) {
    ListRecord(headers + i * kSectorHeaderSize, c, h, listing);
  }
  Emit(listing, "\n");
}

// `fileLength` is 0 when it could not be told; no disk is then called short.
void ListDisk(D88Image& image, int index, std::uint64_t fileLength, Listing& listing) {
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
  Emit(listing, "disk %d offset %llu size %lu media 0x%02X tracks %d wp 0x%02X", index,
       static_cast<unsigned long long>(image.GetDiskOffset(index)),
       static_cast<unsigned long>(image.GetDiskSize()), static_cast<unsigned>(image.GetMediaType()),
       present, static_cast<unsigned>(image.GetWriteProtect()));
  // Sums of a 64-disk directory's 32-bit sizes cannot overflow 64 bits.
  const std::uint64_t end = image.GetDiskOffset(index) + image.GetDiskSize();
  if (fileLength != 0 && end > fileLength) {
    Emit(listing, " short %llu", static_cast<unsigned long long>(end - fileLength));
  }
  Emit(listing, " name \"%s\"\n", name);
  for (int t = 0; t < kTrackCount && !listing.failed; ++t) {
    if (image.IsTrackPresent(t)) {
      ListTrack(image, t, listing);
    }
  }
}

// Flushes the listing and turns a failed write into the message and status 1.
int FinishListing(Listing& listing, std::FILE* err, int status) {
  Flush(listing);
  if (listing.failed) {
    // A failed write to err leaves nowhere to report it; the status says it.
    std::fprintf(err, "%s: cannot write to standard output: %s\n", kProgramName,
                 Reason(listing.error, "write error"));
    return 1;
  }
  return status;
}

}  // namespace

void EscapeDiskName(const char* name, char* dest) {
  int at = 0;
  for (int i = 0; i < kDiskNameLength && name[i] != '\0'; ++i) {
    EscapeNameByte(static_cast<unsigned char>(name[i]), dest + at);
    at += static_cast<int>(std::strlen(dest + at));
  }
  dest[at] = '\0';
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
  std::uint64_t fileLength = 0;
  if (diskCount > 0) {
    errno = 0;
    if (!image.GetFileLength(fileLength)) {
      const int error = errno;
      ReportOn(listing, err, "", path, ": cannot tell the file's length: %s\n",
               Reason(error, "unknown error"));
      fileLength = 0;
      status = 1;
    }
  }
  for (int i = 0; i < diskCount && !listing.failed; ++i) {
    if (image.SelectDisk(i)) {
      ListDisk(image, i, fileLength, listing);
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
  return FinishListing(listing, err, status);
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
  // Only the exact words: "./--help" still names a file.
  if (argc == 2 && argv[1] != nullptr &&
      (std::strcmp(argv[1], kHelpOption) == 0 || std::strcmp(argv[1], kVersionOption) == 0)) {
    Listing listing = {stdout, false, 0};
    if (std::strcmp(argv[1], kHelpOption) == 0) {
      Emit(listing, kUsageFormat, argv[0] != nullptr ? argv[0] : kProgramName);
      Emit(listing, "%s", kHelpText);
    } else {
      Emit(listing, "%s %s\n", kProgramName, D88CUT_VERSION);
      Emit(listing, "%s", kLicenceLine);
    }
    return FinishListing(listing, stderr, 0);
  }
  if (argc != 2 || argv[1] == nullptr) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : kProgramName;
    std::fprintf(stderr, kUsageFormat, program);
    return 1;
  }
  return ListImage(argv[1], stdout, stderr);
}
