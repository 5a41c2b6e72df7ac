#include "lister/PlainListing.h"

#include <cstring>

#include "console/ShownText.h"
#include "lister/TrackRecords.h"

namespace {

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

// An entry that lies in the track's data is marked: its offset is sector
// bytes, and so is what is listed for it.
void ListTrack(D88Image& image, int track, bool inData, Listing& listing) {
  TrackRecords records;
  ReadTrackRecords(image, track, records);
  const int c = track / 2;
  const int h = track % 2;
  const char* inDataMark = inData ? " entry-in-data" : "";
  Emit(listing, "track %3d offset %7lu c %2d h %d", track,
       static_cast<unsigned long>(image.GetTrackOffset(track)), c, h);
  if (IsUnformatted(records)) {
    Emit(listing, " unformatted%s\n", inDataMark);
    return;
  }
  int mismatched = 0;
  for (int i = 0; i < records.count; ++i) {
    const unsigned char* header = records.headers + i * kSectorHeaderSize;
    if (header[kSectorCOffset] != c || header[kSectorHOffset] != h) {
      ++mismatched;
    }
  }
  // A full array may have cut the track short; "+" says so.
  Emit(listing, " records %2d%s mismatch %2d ids", records.count, records.full ? "+" : "",
       mismatched);
  for (int i = 0; i < records.count; ++i) {
    ListRecord(records.headers + i * kSectorHeaderSize, c, h, listing);
  }
  // A header of sector count 0 ended the list, as it ends a search.
  Emit(listing, "%s%s\n", records.ended ? " end" : "", inDataMark);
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

void ListDiskPlain(D88Image& image, int index, std::uint64_t missing, Listing& listing) {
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
  if (missing != 0) {
    Emit(listing, " short %llu", static_cast<unsigned long long>(missing));
  }
  const int entries = TableEntries(image);
  if (entries < kTrackCount) {
    Emit(listing, " table %d", entries);
  }
  Emit(listing, " name \"%s\"\n", name);
  for (int t = 0; t < kTrackCount && !listing.failed; ++t) {
    if (image.IsTrackPresent(t)) {
      ListTrack(image, t, t >= entries, listing);
    }
  }
}
