// The records of one track as both listings read them: their whole headers,
// in file order, up to a fixed number.
#ifndef LISTER_TRACKRECORDS_H
#define LISTER_TRACKRECORDS_H

#include "diskimage/D88Image.h"

// Room for the record headers of one track; real tracks hold far fewer.
constexpr int kMaxListedIds = 256;
constexpr int kHeaderBufferSize = kMaxListedIds * kSectorHeaderSize;

// The number of records whose headers arrived in `headers`; kMaxListedIds
// means the track may hold more.
inline int ReadTrackRecords(D88Image& image, int track, unsigned char* headers) {
  return image.GetSectorHeaders(track, headers, kHeaderBufferSize) / kSectorHeaderSize;
}

#endif  // LISTER_TRACKRECORDS_H
