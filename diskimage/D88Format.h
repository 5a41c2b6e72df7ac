// Layout of a D88 file: a chain of disk images, each a 688-byte header with a
// track table, followed by sector records (a 16-byte header and the data).
#ifndef DISKIMAGE_D88FORMAT_H
#define DISKIMAGE_D88FORMAT_H

constexpr int kMaxDisks = 64;
constexpr int kTrackCount = 164;
constexpr int kDiskHeaderSize = 688;
constexpr int kSectorHeaderSize = 16;

// Disk header fields.
constexpr int kDiskNameLength = 16;
constexpr int kMediaTypeOffset = 0x1B;
constexpr int kDiskSizeOffset = 0x1C;
constexpr int kTrackTableOffset = 0x20;

// Sector header fields.
constexpr int kSectorCOffset = 0;
constexpr int kSectorHOffset = 1;
constexpr int kSectorROffset = 2;
constexpr int kSectorNOffset = 3;
constexpr int kSectorCountOffset = 4;
constexpr int kSectorDataSizeOffset = 14;

// Size codes 0 to 23 keep 128 << n a positive int.
constexpr int kMaxSizeCode = 23;

static_assert(kTrackTableOffset + kTrackCount * 4 == kDiskHeaderSize,
              "the track table ends the disk header");

#endif  // DISKIMAGE_D88FORMAT_H
