// Layout of a D88 file: a chain of disk images laid end to end, each a 688-byte
// disk header with a track table, followed by sector records (a 16-byte sector
// header and the sector's data). Integers are little-endian and unsigned.
#ifndef DISKIMAGE_D88FORMAT_H
#define DISKIMAGE_D88FORMAT_H

// Capacities.
constexpr int kMaxDisks = 64;          // disks the directory holds
constexpr int kTrackCount = 164;       // entries of a track table (82 cylinders, 2 heads)
constexpr int kDiskHeaderSize = 688;   // bytes of a disk header, track table included
constexpr int kSectorHeaderSize = 16;  // bytes of a sector header
constexpr int kMaxSizeCode = 23;       // largest N for which 128 << N is a positive int

// Disk header, byte by byte.
constexpr int kDiskNameOffset = 0x00;  // 16 bytes: name, ended early by a NUL
constexpr int kDiskNameLength = 16;
constexpr int kDiskReservedOffset = 0x10;  // 10 bytes: reserved, not read
constexpr int kWriteProtectOffset = 0x1A;  // 1 byte: 0x00 writable, 0x10 write-protected
constexpr int kMediaTypeOffset = 0x1B;     // 1 byte: 0x00 2D, 0x10 2DD, 0x20 2HD; not interpreted
constexpr int kDiskSizeOffset = 0x1C;      // 4 bytes: length of this disk image, header included
constexpr int kTrackTableOffset = 0x20;    // 164 x 4 bytes: offset of each track's first record
                                           // from this header's first byte; 0 = no track

// Sector header, byte by byte.
constexpr int kSectorCOffset = 0x00;         // 1 byte: C, cylinder of the sector ID
constexpr int kSectorHOffset = 0x01;         // 1 byte: H, head of the sector ID
constexpr int kSectorROffset = 0x02;         // 1 byte: R, sector number of the sector ID
constexpr int kSectorNOffset = 0x03;         // 1 byte: N, size code: 128 << N bytes
constexpr int kSectorCountOffset = 0x04;     // 2 bytes: records in this track, repeated in each
constexpr int kSectorDensityOffset = 0x06;   // 1 byte: 0x00 double density, 0x40 single
constexpr int kSectorDeletedOffset = 0x07;   // 1 byte: 0x00 normal data, 0x10 deleted data mark
constexpr int kSectorStatusOffset = 0x08;    // 1 byte: FDC status of the read, 0x00 = no error
constexpr int kSectorReservedOffset = 0x09;  // 5 bytes: reserved, not read
constexpr int kSectorDataSizeOffset = 0x0E;  // 2 bytes: data bytes that follow this header
constexpr int kSectorIdSize = 4;             // C, H, R, N

// A sector ID as a caller asks for it: the C, H, R and N of a sector header.
// An image holds bytes; a value outside 0 to 255 matches no record.
struct SectorId {
  int c;
  int h;
  int r;
  int n;
};

static_assert(kTrackTableOffset + kTrackCount * 4 == kDiskHeaderSize,
              "the track table ends the disk header");
static_assert(kSectorDataSizeOffset + 2 == kSectorHeaderSize,
              "the data size ends the sector header");

#endif  // DISKIMAGE_D88FORMAT_H
