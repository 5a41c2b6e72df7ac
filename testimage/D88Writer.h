// Builds D88 images from a short description, for the tests and the demo. Every
// field can be overridden, so that damaged images are as easy to make as sound
// ones.
#ifndef TESTIMAGE_D88WRITER_H
#define TESTIMAGE_D88WRITER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct SectorSpec {
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 1;
  std::uint8_t n = 1;
  Bytes data;
  std::optional<std::uint16_t> sectorCount;  // default: the records in the track
  std::optional<std::uint16_t> dataSize;     // default: data.size()
  std::uint8_t density = 0;                  // 0x00 double, 0x40 single
  std::uint8_t deleted = 0;                  // 0x10: deleted data mark
  std::uint8_t status = 0;                   // FDC status of the read
};

struct TrackSpec {
  int index = 0;  // slot in the track table
  std::vector<SectorSpec> sectors;
};

struct DiskSpec {
  std::string name;  // up to 16 bytes are written; no NUL is added after 16
  std::uint8_t mediaType = 0;
  std::uint8_t writeProtect = 0;                      // 0x10: write-protected
  std::vector<TrackSpec> tracks;                      // laid out in this order after the header
  std::optional<std::uint32_t> diskSize;              // default: the disk's real length
  std::map<int, std::uint32_t> trackOffsetOverrides;  // track index -> table entry
  Bytes trailing;                                     // bytes after the last track, inside the disk
};

struct ImageSpec {
  std::vector<DiskSpec> disks;
  Bytes trailing;                    // bytes after the last disk
  std::optional<std::size_t> cutAt;  // keep only the first cutAt bytes
};

// An image of these disks, cut after `cutAt` bytes when given.
ImageSpec ImageOf(std::vector<DiskSpec> disks, std::optional<std::size_t> cutAt = {});

// The whole file.
Bytes BuildImage(const ImageSpec& spec);
bool WriteFileBytes(const std::string& path, const Bytes& bytes);

// Data of `size` bytes, each from fill(i).
Bytes MakeData(std::size_t size, const std::function<std::uint8_t(std::size_t)>& fill);
Bytes FilledData(std::size_t size, std::uint8_t value);

// A record with the ID (c, h, r, n) and `data`; counts and sizes as default.
SectorSpec MakeSector(int c, int h, int r, int n, Bytes data);
TrackSpec MakeTrack(int index, std::vector<SectorSpec> sectors);

// A track laid out the usual way: C = index / 2, H = index % 2, sectors R
// firstR to firstR + count - 1 of size code n, data from fill(r, i).
TrackSpec StandardTrack(int index, int firstR, int count, int n,
                        const std::function<std::uint8_t(int r, std::size_t i)>& fill);

// `records` records that no lookup of the tool matches (H and R of 0xF0 and
// up, N 0xFE), each with `dataSize` zero bytes and the sector count
// `sectorCount`. With `distinctIds` every record has an ID of its own (up to
// 65,536 of them); otherwise all share one.
std::vector<SectorSpec> MakeChain(int records, std::size_t dataSize, std::uint16_t sectorCount,
                                  bool distinctIds);

// A standard track of sectors R 1 to `count` filled with PatternByte(diskId, ...).
TrackSpec PatternTrack(int diskId, int index, int count, int n);

// Recognisable contents: a different byte pattern for every disk, track,
// sector and position.
std::uint8_t PatternByte(int disk, int track, int r, std::size_t i);

// A disk of tracks 0 to `lastTrack`, each a PatternTrack of `sectors` sectors.
DiskSpec PatternDisk(const char* name, int diskId, int lastTrack, int sectors, int n);

// The three disks of the set, laid out as the tool expects: A has 16 sectors of
// 256 bytes per track, B and D have 5 sectors of 1,024 bytes, on tracks 0 to
// `lastTrack`. `diskId` seeds the pattern.
DiskSpec MakeDiskA(int diskId, int lastTrack = 79);
DiskSpec MakeDiskB(int diskId, int lastTrack = 79);
DiskSpec MakeDiskD(int diskId, int lastTrack = 79);

#endif  // TESTIMAGE_D88WRITER_H
