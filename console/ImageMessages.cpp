/*
 * Turns an open failure, the first bytes of an image and the extent of a disk into what the tools
 * tell the user. Nothing is printed here: the functions hand back formats, text or a number, and
 * the caller writes the message. The archive check reads the start of an image that is already
 * open and compares it with a table of signatures, taking the first that matches.
 */
#include "console/ImageMessages.h"

#include <cstdio>

static_assert(kMaxStreamedImageSize == std::uint64_t{1} << 30, "the messages say 1 GiB");

OpenFailureText DescribeOpenFailure(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::kStreamTooLarge:
      return {kStreamTooLargeFormat, ""};
    case OpenFailure::kReadError:
      return {kReadErrorFormat, "cannot be read"};
    case OpenFailure::kNoTempFile:
      return {kNoTempCopyFormat, "cannot be made"};
    // Both end in the format that gives the system's reason alone, as would a value without a
    // case.
    case OpenFailure::kNone:
    case OpenFailure::kCannotOpen:
      break;
  }
  return {kCannotOpenFormat, "cannot be opened"};
}

namespace {

// A signature at `offset` of the file; '?' in it stands for any byte.
struct Signature {
  int offset;
  const char* bytes;
  // Given apart from the bytes because a signature may contain a NUL, as the last one in the table
  // does.
  int length;
  const char* kind;
  bool gzip;
};

// clang-format off
constexpr Signature kSignatures[] = {
    // offset bytes                  length kind              gzip
    {0,      "\x1F\x8B",                 2, "a gzip file",    true},
    {0,      "PK\x03\x04",               4, "a zip archive",  false},
    {2,      "-lh?-",                    5, "an LZH archive", false},
    {2,      "-lz?-",                    5, "an LZH archive", false},
    {0,      "7z\xBC\xAF\x27\x1C",         6, "a 7z archive",   false},
    {0,      "\xFD" "7zXZ\x00",           6, "an xz file",     false},
};
// clang-format on
// The first bytes that hold every signature where it lies.
constexpr int kSignatureReach = 7;

bool Matches(const Signature& signature, const unsigned char* start, int count) {
  // A file of 6 bytes cannot match "-lh?-", which needs 2 + 5 = 7.
  if (count < signature.offset + signature.length) {
    return false;
  }
  for (int i = 0; i < signature.length; ++i) {
    const char want = signature.bytes[i];
    // Without the cast, 0x8B would be negative where char is signed and never equal the byte read.
    if (want != '?' && start[signature.offset + i] != static_cast<unsigned char>(want)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool FindArchive(D88Image& image, const char* shown, const char* tool, ArchiveText* text) {
  unsigned char start[kSignatureReach];
  const int count = image.ReadFileStart(start, kSignatureReach);
  for (const Signature& signature : kSignatures) {
    if (!Matches(signature, start, count)) {
      continue;
    }
    text->kind = signature.kind;
    text->hint[0] = '\0';
    if (signature.gzip) {
      const int length =
          std::snprintf(text->hint, sizeof text->hint, " (zcat %s | %s -)", shown, tool);
      // snprintf returns the length it wanted, so 200 or more means the hint was cut; the word
      // IMAGE then replaces the path, as a command with half a path would be useless.
      if (length < 0 || static_cast<std::size_t>(length) >= sizeof text->hint) {
        std::snprintf(text->hint, sizeof text->hint, " (zcat IMAGE | %s -)", tool);
      }
    }
    return true;
  }
  return false;
}

std::uint64_t MissingDiskBytes(const D88Image& image, int index, std::uint64_t fileLength) {
  // Sums of a 64-disk directory's 32-bit sizes cannot overflow 64 bits.
  const std::uint64_t end = image.GetDiskOffset(index) + image.GetDiskSize();
  // A disk at 1000 of size 500 ends at 1500; in a file of 1200 bytes, 300 are missing.
  return fileLength != 0 && end > fileLength ? end - fileLength : 0;
}
