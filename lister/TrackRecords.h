// The records of one track and the entries of a disk's track table as both
// listings read them.
#ifndef LISTER_TRACKRECORDS_H
#define LISTER_TRACKRECORDS_H

#include <cstdint>

#include "diskimage/D88Image.h"

// Room for the record headers of one track; real tracks hold far fewer.
constexpr int kMaxListedIds = 256;
constexpr int kHeaderBufferSize = kMaxListedIds * kSectorHeaderSize;

// A track's records as a sector search sees them: whole headers in file order,
// up to a header whose sector count is 0, which ends every search that reaches
// it (some tools fill the tracks they do not use with such headers).
struct TrackRecords {
  int count;   // the records listed
  bool full;   // kMaxListedIds were listed: the track may hold more
  bool ended;  // a header of sector count 0 ended the list
  unsigned char headers[kHeaderBufferSize];
};

inline void ReadTrackRecords(D88Image& image, int track, TrackRecords& records) {
  const int copied =
      image.GetSectorHeaders(track, records.headers, kHeaderBufferSize) / kSectorHeaderSize;
  records.count = copied;
  records.ended = false;
  for (int i = 0; i < copied; ++i) {
    if (DecodeLe16(records.headers + i * kSectorHeaderSize + kSectorCountOffset) == 0) {
      records.count = i;
      records.ended = true;
      break;
    }
  }
  records.full = !records.ended && copied == kMaxListedIds;
}

// A track whose first header already has a sector count of 0.
inline bool IsUnformatted(const TrackRecords& records) {
  return records.ended && records.count == 0;
}

// The entries of the selected disk's track table that lie before the first
// track's data. Some tools write fewer than kTrackCount: the data begins where
// the table would go on, and the entries read there are sector bytes. Entry i
// lies in data when its own bytes are at or past the least non-zero offset of
// the entries before it.
inline int TableEntries(const D88Image& image) {
  std::uint64_t dataStart = UINT64_MAX;
  for (int t = 0; t < kTrackCount; ++t) {
    if (static_cast<std::uint64_t>(kTrackTableOffset) + 4 * static_cast<std::uint64_t>(t) >=
        dataStart) {
      return t;
    }
    const std::uint32_t offset = image.GetTrackOffset(t);
    if (offset != 0 && offset < dataStart) {
      dataStart = offset;
    }
  }
  return kTrackCount;
}

#endif  // LISTER_TRACKRECORDS_H
