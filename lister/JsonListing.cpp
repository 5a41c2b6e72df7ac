/*
 * Streams the JSON document piece by piece, so its validity rests on the order of the calls:
 * document, image, either an error or the disks, then the warnings, which close the image's
 * object. No nesting is remembered between calls; the caller passes a position from which the
 * separating comma is chosen. Disk, track and record objects are written from the disk the caller
 * has selected in the image, and the warnings from the lines kept in ImageReports.
 */
#include "lister/JsonListing.h"

#include <cstring>

#include "console/JsonText.h"
#include "lister/ListerName.h"
#include "lister/TrackRecords.h"

namespace {

// A record whose header lies at file offset `offset`.
void PutRecord(Listing& listing, const unsigned char* header, std::uint64_t offset) {
  // The first member is written by hand because PutMember brings its own leading comma.
  PutLiteral(listing, "{\"c\":");
  PutNumber(listing, header[kSectorCOffset]);
  PutMember(listing, "h", header[kSectorHOffset]);
  PutMember(listing, "r", header[kSectorROffset]);
  PutMember(listing, "n", header[kSectorNOffset]);
  PutMember(listing, "sectors", static_cast<unsigned>(DecodeLe16(header + kSectorCountOffset)));
  PutMember(listing, "size", static_cast<unsigned>(DecodeLe16(header + kSectorDataSizeOffset)));
  PutMember(listing, "deleted", header[kSectorDeletedOffset]);
  PutMember(listing, "status", header[kSectorStatusOffset]);
  PutMember(listing, "offset", offset);
  Put(listing, '}');
}

// The track of the selected disk that starts at file offset `start`.
void PutTrack(Listing& listing, D88Image& image, int track, std::uint64_t start, bool inData) {
  TrackRecords records;
  ReadTrackRecords(image, track, records);
  PutLiteral(listing, "{\"index\":");
  PutNumber(listing, static_cast<unsigned>(track));
  PutMember(listing, "offset", image.GetTrackOffset(track));
  // Cylinder and head come from the table index, not from the record headers, whose own values may
  // differ: index 5 gives c 2, h 1.
  PutMember(listing, "c", static_cast<unsigned>(track / 2));
  PutMember(listing, "h", static_cast<unsigned>(track % 2));
  // Written only when true, so a reader has to take its absence as false; "records_full" is there
  // either way.
  if (inData) {
    PutLiteral(listing, ",\"entry_in_data\":true");
  }
  // A full array may have cut the track short, as "+" says in the plain listing.
  PutText(listing, records.full ? ",\"records_full\":true" : ",\"records_full\":false");
  PutLiteral(listing, ",\"records\":[");
  for (int i = 0; i < records.count; ++i) {
    if (i > 0) {
      Put(listing, ',');
    }
    const unsigned char* header = records.headers + i * kSectorHeaderSize;
    PutRecord(listing, header, start);
    // The records lie end to end, as the reader walks them.
    start +=
        kSectorHeaderSize + static_cast<std::uint64_t>(DecodeLe16(header + kSectorDataSizeOffset));
  }
  PutLiteral(listing, "]}");
}

}  // namespace

void BeginJsonDocument(Listing& listing) {
  Put(listing, '[');
}

void EndJsonDocument(Listing& listing) {
  PutLiteral(listing, "\n]\n");
}

void BeginJsonImage(Listing& listing, const char* path, int position) {
  // The position also counts images that could not be opened, since they get an object too.
  PutText(listing, position > 0 ? ",\n{" : "\n{");
  PutKey(listing, "path");
  const std::size_t length = std::strlen(path);
  PutJsonText(listing, path, length);
  // The hex form keeps the exact bytes of a path that JSON text cannot carry unchanged.
  if (!IsValidUtf8(path, length)) {
    Put(listing, ',');
    PutKey(listing, "path_hex");
    PutHexString(listing, path, length);
  }
}

// Takes the place of the disks in the object; EndJsonImage still has to follow to close it.
void PutJsonError(Listing& listing, const char* reason, std::size_t length) {
  Put(listing, ',');
  PutKey(listing, "error");
  PutJsonText(listing, reason, length);
}

void BeginJsonDisks(Listing& listing) {
  PutLiteral(listing, ",\"disks\":[");
}

void EndJsonDisks(Listing& listing) {
  PutLiteral(listing, "\n]");
}

void PutJsonDisk(Listing& listing, D88Image& image, int index, std::uint64_t missing,
                 int position) {
  // The comma depends on position, not index: if disk 0 cannot be selected, disk 1 comes with
  // index 1 but position 0 and must have none.
  PutText(listing, position > 0 ? ",\n{\"index\":" : "\n{\"index\":");
  PutNumber(listing, static_cast<unsigned>(index));
  PutMember(listing, "offset", image.GetDiskOffset(index));
  PutMember(listing, "size", image.GetDiskSize());
  PutMember(listing, "media", static_cast<unsigned>(image.GetMediaType()));
  PutMember(listing, "write_protect", static_cast<unsigned>(image.GetWriteProtect()));
  PutMember(listing, "short", missing);
  // Present tracks with an index at or above this count are the ones marked "entry_in_data".
  const int entries = TableEntries(image);
  PutMember(listing, "table_entries", static_cast<unsigned>(entries));
  Put(listing, ',');
  PutKey(listing, "name");
  const char* name = image.GetDiskName();
  PutJsonName(listing, name);
  Put(listing, ',');
  PutKey(listing, "name_hex");
  PutHexString(listing, name, NameLength(name));
  PutLiteral(listing, ",\"tracks\":[");
  // Absent tracks are skipped, so t cannot decide the comma: the first one present may be track 2.
  bool first = true;
  for (int t = 0; t < kTrackCount && !listing.failed; ++t) {
    if (image.IsTrackPresent(t)) {
      PutText(listing, first ? "\n" : ",\n");
      first = false;
      // Track offsets count from the disk's start, record offsets from the file's. For a disk at
      // 1000 and a track at 700, the track shows 700 and its first record 1700.
      PutTrack(listing, image, t, image.GetDiskOffset(index) + image.GetTrackOffset(t),
               t >= entries);
    }
  }
  PutLiteral(listing, "]}");
}

void EndJsonImage(Listing& listing, const ImageReports& reports, int from) {
  PutLiteral(listing, ",\"warnings\":[");
  const std::size_t shownLength = std::strlen(reports.shown);
  for (int i = from; i < reports.count; ++i) {
    if (i > from) {
      Put(listing, ',');
    }
    // The line's parts as they went to standard error; its line feed ends the
    // line there, not the string.
    const char* tail = reports.tails[i];
    std::size_t tailLength = std::strlen(tail);
    // A tail cut to fit its buffer has lost its line feed, so the last byte is dropped only if it
    // is one.
    if (tailLength > 0 && tail[tailLength - 1] == '\n') {
      --tailLength;
    }
    Put(listing, '"');
    PutLiteral(listing, kProgramName);
    PutLiteral(listing, ": ");
    if (reports.warning[i]) {
      PutLiteral(listing, kWarningLead);
    }
    PutJsonCharacters(listing, reports.shown, shownLength);
    PutJsonCharacters(listing, tail, tailLength);
    Put(listing, '"');
  }
  PutLiteral(listing, "]}");
}
