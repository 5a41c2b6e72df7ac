// Damaged images: every case is a small image with one kind of damage and the
// exact answers the reader must give on it (disk count, counts returned, bytes
// that arrive in the destination, and no byte written past them). Inputs that
// the fuzz targets ever report are added here as cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/D88Image.h"
#include "diskimage/ScanMemory.h"
#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SearchedImage.h"

namespace {

constexpr std::uint32_t k2To31 = 0x80000000u;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

// The base disk of most cases: tracks 0 and 1, each with sectors R 1 to 3 of
// 128 bytes (N 0). Record k of track t starts at 688 + 432 t + 144 k.
constexpr std::size_t kHeader = 688;
constexpr std::size_t kRecord = 16 + 128;
constexpr std::size_t kTrackBytes = 3 * kRecord;
constexpr std::size_t kTinySize = kHeader + 2 * kTrackBytes;  // 1,552

DiskSpec Tiny(int tag) {
  return PatternDisk("TINY", tag, 1, 3, 0);
}

std::size_t RecordAt(int track, int k) {
  return kHeader + static_cast<std::size_t>(track) * kTrackBytes +
         static_cast<std::size_t>(k) * kRecord;
}

Bytes Ids(std::vector<std::vector<int>> ids) {
  Bytes bytes;
  for (const std::vector<int>& id : ids) {
    for (int b : id) {
      bytes.push_back(static_cast<std::uint8_t>(b));
    }
  }
  return bytes;
}

enum class Op { kReadSector, kReadSectors, kGetSectorIds };

// One call on a selected disk: ReadSector(track, c, h, r, n, dest, size),
// ReadSectors(track, c, h, r, n, dest, size) or GetSectorIds(track, dest,
// size), with the count it must return and the bytes that must arrive.
struct Request {
  int disk;
  Op op;
  int track;
  int c, h, r, n;
  int size;
  int result;
  Bytes arrived;
  int firstSector = 1;
  int lastSector = 3;
};

Request Sector(int disk, int track, int c, int h, int r, int n, int maxLen, int result,
               Bytes arrived) {
  return {disk, Op::kReadSector, track, c, h, r, n, maxLen, result, std::move(arrived)};
}

Request Run(int disk, int track, int c, int h, int r, int n, int length, int result,
            Bytes arrived) {
  return {disk, Op::kReadSectors, track, c, h, r, n, length, result, std::move(arrived)};
}

Request IdList(int disk, int track, int destLen, Bytes ids) {
  const int result = static_cast<int>(ids.size());
  return {disk, Op::kGetSectorIds, track, 0, 0, 0, 0, destLen, result, std::move(ids)};
}

struct DamageCase {
  std::string label;
  Bytes image;
  int diskCount;
  std::vector<std::pair<int, std::uint64_t>> diskOffsets;  // disk index -> header offset
  std::vector<Request> requests;
  std::uint64_t seed = 0;  // for the reader's ID table; 0 seeds it per run
  int blockLimit = 0;      // blocks the reader's memory keeps; 0 for all it has
  // Builds `image` when the case runs, for an image of many records: every
  // start of the test program makes the cases.
  std::function<Bytes()> build = nullptr;
};

void PrintTo(const DamageCase& c, std::ostream* os) {
  *os << c.label;
}

// Disk sizes of 2^31 and 2^32 - 1 step past the end of the file: one disk,
// read in full, and the second disk's bytes are only trailing bytes.
DamageCase HugeDiskSize(std::uint32_t size) {
  DiskSpec first = Tiny(1);
  first.diskSize = size;
  return {"DiskSize" + std::to_string(size),
          BuildImage(ImageOf({first, Tiny(2)})),
          1,
          {{0, 0}},
          {Sector(0, 0, 0, 0, 1, 0, 128, 128, DataOf(1, 0, 1, 128)),
           Sector(0, 1, 0, 1, 3, 0, 128, 128, DataOf(1, 1, 3, 128)),
           IdList(0, 1, 64, Ids({{0, 1, 1, 0}, {0, 1, 2, 0}, {0, 1, 3, 0}}))}};
}

// Two disk sizes that add up to 2^32: the third disk would start at 2^32,
// past the end of the file, not back at offset 0.
DamageCase DiskSizesAddingUpTo2To32() {
  DiskSpec second = Tiny(2);
  second.diskSize = static_cast<std::uint32_t>(0x100000000ull - kTinySize);
  return {"DiskSizesAddingUpTo2To32",
          BuildImage(ImageOf({Tiny(1), second, Tiny(3)})),
          2,
          {{0, 0}, {1, kTinySize}},
          {Sector(1, 0, 0, 0, 1, 0, 128, 128, DataOf(2, 0, 1, 128))}};
}

// Under a disk size of 2^32 - 1 every track offset passes the size test, so
// these tracks are looked up, and nothing is there.
DamageCase TrackOffsetsPastTheEndOfTheFile() {
  DiskSpec disk = Tiny(1);
  disk.diskSize = kMax32;
  disk.trackOffsetOverrides = {
      {2, k2To31}, {3, kMax32}, {4, 100000}, {5, static_cast<std::uint32_t>(kTinySize)}};
  std::vector<Request> requests;
  for (int track = 2; track <= 5; ++track) {
    requests.push_back(Sector(0, track, track / 2, track % 2, 1, 0, 128, 0, {}));
    requests.push_back(IdList(0, track, 64, {}));
    requests.push_back(Run(0, track, track / 2, track % 2, 1, 0, 256, 0, {}));
  }
  // The sound tracks still read, the run from track 1 stops at the empty track 2.
  requests.push_back(Run(0, 1, 0, 1, 1, 0, 512, 384,
                         Join({DataOf(1, 1, 1, 128), DataOf(1, 1, 2, 128), DataOf(1, 1, 3, 128)})));
  return {"TrackOffsetsPastTheEndOfTheFile", BuildImage(ImageOf({disk})), 1, {{0, 0}}, requests};
}

// A disk size smaller than the disk's records: track 1 (at 1,120) lies above
// the disk size of 1,000 and is absent, though its records are in the file.
DamageCase TrackPastTheDiskSize() {
  DiskSpec disk = Tiny(1);
  disk.diskSize = 1000;
  return {"TrackPastTheDiskSize",
          BuildImage(ImageOf({disk})),
          1,
          {{0, 0}},
          {Sector(0, 0, 0, 0, 2, 0, 128, 128, DataOf(1, 0, 2, 128)),
           Sector(0, 1, 0, 1, 1, 0, 128, 0, {}), IdList(0, 1, 64, {}),
           Run(0, 0, 0, 0, 1, 0, 768, 384,
               Join({DataOf(1, 0, 1, 128), DataOf(1, 0, 2, 128), DataOf(1, 0, 3, 128)}))}};
}

// Track 1 of disk 0 has the offset 1,552, its own disk size: it is present
// and its "record" is the next disk's header. Disk 1's name is made to read
// as a record C 5 H 1 R 7 N 1, count 1, data size 16: the data is bytes 16 to
// 31 of disk 1's header.
DamageCase TrackTablePointsIntoTheNextDisk() {
  DiskSpec first = Tiny(1);
  first.trackOffsetOverrides[1] = static_cast<std::uint32_t>(kTinySize);
  DiskSpec second = Tiny(2);
  second.name = std::string("\x05\x01\x07\x01\x01\x00zzzzzzzz\x10\x00", 16);
  const Bytes image = BuildImage(ImageOf({first, second}));
  return {"TrackTablePointsIntoTheNextDisk",
          image,
          2,
          {{0, 0}, {1, kTinySize}},
          {Sector(0, 1, 5, 1, 7, 1, 256, 16, Slice(image, kTinySize + 16, 16)),
           IdList(0, 1, 64, Ids({{5, 1, 7, 1}})), Sector(0, 1, 0, 1, 1, 0, 128, 0, {}),
           Sector(1, 1, 0, 1, 1, 0, 128, 128, DataOf(2, 1, 1, 128))}};
}

// A file cut inside the second disk's header holds one disk; cut inside the
// first, none.
DamageCase CutInsideADiskHeader(std::size_t cutAt, int diskCount) {
  DamageCase c{"CutInsideADiskHeaderAt" + std::to_string(cutAt),
               BuildImage(ImageOf({Tiny(1), Tiny(2)}, cutAt)),
               diskCount,
               {},
               {}};
  if (diskCount == 1) {
    c.diskOffsets = {{0, 0}};
    c.requests = {
        Sector(0, 1, 0, 1, 3, 0, 128, 128, DataOf(1, 1, 3, 128)),
        Run(0, 1, 0, 1, 2, 0, 256, 256, Join({DataOf(1, 1, 2, 128), DataOf(1, 1, 3, 128)}))};
  }
  return c;
}

// Cut 8 bytes into the header of track 1 R 1, or of track 1 R 2: the records
// before the cut are read, the cut one and all after it are not.
DamageCase CutInsideASectorHeader(int k) {
  const std::size_t cutAt = RecordAt(1, k) + 8;
  std::vector<Request> requests = {
      Sector(0, 1, 0, 1, k + 1, 0, 128, 0, {}),
      // R 1 to 3 of track 0, then the wrap to track 1 R 1.
      Run(0, 0, 0, 0, 1, 0, 768, k == 0 ? 384 : 512,
          k == 0 ? Join({DataOf(1, 0, 1, 128), DataOf(1, 0, 2, 128), DataOf(1, 0, 3, 128)})
                 : Join({DataOf(1, 0, 1, 128), DataOf(1, 0, 2, 128), DataOf(1, 0, 3, 128),
                         DataOf(1, 1, 1, 128)}))};
  if (k == 0) {
    requests.push_back(IdList(0, 1, 64, {}));
  } else {
    requests.push_back(IdList(0, 1, 64, Ids({{0, 1, 1, 0}})));
    requests.push_back(Sector(0, 1, 0, 1, 1, 0, 128, 128, DataOf(1, 1, 1, 128)));
  }
  return {"CutInsideTheHeaderOfTrack1Record" + std::to_string(k),
          BuildImage(ImageOf({Tiny(1)}, cutAt)),
          1,
          {{0, 0}},
          requests};
}

// Cut 50 bytes into the data of track 1 R 1: those 50 bytes arrive and are
// counted, and a run ends there with the bytes of the short piece in place.
DamageCase CutInsideSectorData() {
  const Bytes r1 = DataOf(1, 1, 1, 128);
  const Bytes first50 = Slice(r1, 0, 50);
  return {"CutInsideSectorData",
          BuildImage(ImageOf({Tiny(1)}, RecordAt(1, 0) + 16 + 50)),
          1,
          {{0, 0}},
          {Sector(0, 1, 0, 1, 1, 0, 128, 50, first50),
           Sector(0, 1, 0, 1, 1, 0, 20, 20, Slice(r1, 0, 20)), Sector(0, 1, 0, 1, 2, 0, 128, 0, {}),
           IdList(0, 1, 64, Ids({{0, 1, 1, 0}})),
           Run(0, 0, 0, 0, 1, 0, 768, 384,
               Join({DataOf(1, 0, 1, 128), DataOf(1, 0, 2, 128), DataOf(1, 0, 3, 128), first50})),
           // A last piece that fits in what arrived of the cut sector is whole.
           Run(0, 0, 0, 0, 3, 0, 128 + 40, 168, Join({DataOf(1, 0, 3, 128), Slice(r1, 0, 40)}))}};
}

// A data size of 65,535 on the file's last record: only its 128 bytes are
// there. On a middle record: its "data" runs to the end of the file, and the
// records behind it are skipped over.
DamageCase DataSizePastTheEndOfTheFile(int track, int k) {
  DiskSpec disk = Tiny(1);
  disk.tracks[static_cast<std::size_t>(track)].sectors[static_cast<std::size_t>(k)].dataSize =
      0xFFFF;
  const Bytes image = BuildImage(ImageOf({disk}));
  const std::size_t dataAt = RecordAt(track, k) + 16;
  const std::size_t toEnd = image.size() - dataAt;
  DamageCase c{
      "DataSizePastTheEndOfTheFileOnTrack" + std::to_string(track) + "Record" + std::to_string(k),
      image,
      1,
      {{0, 0}},
      {Sector(0, track, 0, track, k + 1, 0, 1024,
              static_cast<int>(std::min<std::size_t>(toEnd, 1024)),
              Slice(image, dataAt, std::min<std::size_t>(toEnd, 1024))),
       Sector(0, track, 0, track, k + 1, 0, 100, 100, Slice(image, dataAt, 100))}};
  if (k < 2) {
    // R 3 lies inside the long record and is not found; neither are its IDs.
    c.requests.push_back(Sector(0, track, 0, track, 3, 0, 128, 0, {}));
    c.requests.push_back(IdList(0, track, 64, Ids({{0, track, 1, 0}, {0, track, 2, 0}})));
    // Track 1 has its own offset and is still read.
    c.requests.push_back(Sector(0, 1, 0, 1, 1, 0, 128, 128, DataOf(1, 1, 1, 128)));
  }
  return c;
}

// Sector counts that disagree between the records of track 0.
DamageCase SectorCount(int k, std::uint16_t count) {
  DiskSpec disk = Tiny(1);
  disk.tracks[0].sectors[static_cast<std::size_t>(k)].sectorCount = count;
  DamageCase c{"SectorCount" + std::to_string(count) + "OnRecord" + std::to_string(k),
               BuildImage(ImageOf({disk})),
               1,
               {{0, 0}},
               {}};
  const Bytes track0Ids = Ids({{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 3, 0}});
  const Bytes track1Ids = Ids({{0, 1, 1, 0}, {0, 1, 2, 0}, {0, 1, 3, 0}});
  if (count == 0) {
    // The search stops at the record with count 0, even when its ID matches;
    // the ID list does not look at the count.
    c.requests = {Sector(0, 0, 0, 0, 1, 0, 128, 128, DataOf(1, 0, 1, 128)),
                  Sector(0, 0, 0, 0, 2, 0, 128, 0, {}), Sector(0, 0, 0, 0, 3, 0, 128, 0, {}),
                  IdList(0, 0, 64, track0Ids)};
  } else if (count == 1) {
    // Count 1 on the first record ends the track after it.
    c.requests = {Sector(0, 0, 0, 0, 1, 0, 128, 128, DataOf(1, 0, 1, 128)),
                  Sector(0, 0, 0, 0, 2, 0, 128, 0, {}), Sector(0, 0, 0, 0, 3, 0, 128, 0, {}),
                  IdList(0, 0, 64, Ids({{0, 0, 1, 0}}))};
  } else {
    // Count 65,535 on the last record lets the search run on into track 1,
    // where it finds track 1's sectors, and on to the end of the file.
    c.requests = {Sector(0, 0, 0, 0, 3, 0, 128, 128, DataOf(1, 0, 3, 128)),
                  Sector(0, 0, 0, 1, 2, 0, 128, 128, DataOf(1, 1, 2, 128)),
                  Sector(0, 0, 0, 0, 9, 0, 128, 0, {}),
                  IdList(0, 0, 64, Join({track0Ids, track1Ids})),
                  IdList(0, 0, 16, Join({track0Ids, Slice(track1Ids, 0, 4)}))};
  }
  return c;
}

// A record with no data: found by its ID it counts as missing, and the
// records behind it are still found.
DamageCase ZeroLengthRecord() {
  DiskSpec disk = Tiny(1);
  disk.tracks[0].sectors[0].data.clear();
  const Bytes image = BuildImage(ImageOf({disk}));
  return {"ZeroLengthRecord",
          image,
          1,
          {{0, 0}},
          {Sector(0, 0, 0, 0, 1, 0, 128, 0, {}),
           Sector(0, 0, 0, 0, 2, 0, 128, 128, DataOf(1, 0, 2, 128)),
           IdList(0, 0, 64, Ids({{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 3, 0}})),
           Run(0, 0, 0, 0, 1, 0, 256, 0, {}),
           Run(0, 0, 0, 0, 3, 0, 256, 256, Join({DataOf(1, 0, 3, 128), DataOf(1, 1, 1, 128)}))}};
}

// Track 0's third record carries R 1 again: the first in track order wins,
// also inside a run, which then finds no R 3.
DamageCase DuplicateIds() {
  DiskSpec disk = Tiny(1);
  disk.tracks[0].sectors[2].r = 1;
  return {"DuplicateIds",
          BuildImage(ImageOf({disk})),
          1,
          {{0, 0}},
          {Sector(0, 0, 0, 0, 1, 0, 128, 128, DataOf(1, 0, 1, 128)),
           Sector(0, 0, 0, 0, 3, 0, 128, 0, {}),
           IdList(0, 0, 64, Ids({{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 1, 0}})),
           Run(0, 0, 0, 0, 1, 0, 384, 256, Join({DataOf(1, 0, 1, 128), DataOf(1, 0, 2, 128)}))}};
}

// 64 disks all count; a 65th is not seen.
DamageCase ManyDisks(int count) {
  std::vector<DiskSpec> disks;
  for (int tag = 0; tag < count; ++tag) {
    disks.push_back(Tiny(tag));
  }
  return {std::to_string(count) + "Disks",
          BuildImage(ImageOf(disks)),
          64,
          {{0, 0}, {1, kTinySize}, {63, 63 * kTinySize}},
          {Sector(0, 1, 0, 1, 1, 0, 128, 128, DataOf(0, 1, 1, 128)),
           Sector(63, 1, 0, 1, 1, 0, 128, 128, DataOf(63, 1, 1, 128)),
           Sector(63, 0, 0, 0, 3, 0, 128, 128, DataOf(63, 0, 3, 128))}};
}

// A record with the sector count `count`; 65,535 ends no search of these
// cases.
SectorSpec Counted(int c, int h, int r, int n, Bytes data, std::uint16_t count = 0xFFFF) {
  SectorSpec s = MakeSector(c, h, r, n, std::move(data));
  s.sectorCount = count;
  return s;
}

// Forty records share one ID and carry the sector count 40, and R 1 follows
// them: from the track's start the count of the fortieth ends the search
// before R 1, each time it is asked; from the second record (track 1) the
// search reaches R 1.
DamageCase CountEndInsideARunOfOneId() {
  std::vector<SectorSpec> sectors;
  for (int k = 0; k < 40; ++k) {
    sectors.push_back(Counted(0, 0, 0xF0, 0, DataOf(k, 0, 0xF0, 128), 40));
  }
  sectors.push_back(Counted(0, 0, 1, 0, DataOf(1, 0, 1, 128), 40));
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, sectors)};
  disk.trackOffsetOverrides[1] = static_cast<std::uint32_t>(kHeader + kRecord);
  return {"CountEndInsideARunOfOneId",
          BuildImage(ImageOf({disk})),
          1,
          {{0, 0}},
          {Sector(0, 0, 0, 0, 1, 0, 128, 0, {}),
           Sector(0, 0, 0, 0, 0xF0, 0, 128, 128, DataOf(0, 0, 0xF0, 128)),
           Sector(0, 1, 0, 0, 1, 0, 128, 128, DataOf(1, 0, 1, 128)),
           Sector(0, 0, 0, 0, 1, 0, 128, 0, {}),
           Sector(0, 1, 0, 0, 0xF0, 0, 128, 128, DataOf(1, 0, 0xF0, 128)),
           Sector(0, 0, 0, 0, 1, 0, 128, 0, {})}};
}

// More distinct IDs than the reader's ID table keeps come first; then an ID
// whose first record has no data and whose second has 128 bytes. The first
// in track order wins, each time: it reads as missing. R 3 behind them, asked
// for last, is still found.
DamageCase ZeroLengthFirstMatchPastTheIdTable() {
  DamageCase c{
      "ZeroLengthFirstMatchPastTheIdTable",
      {},
      1,
      {{0, 0}},
      {Sector(0, 0, 0, 0, 2, 0, 128, 128, DataOf(1, 0, 2, 128)),
       Sector(0, 0, 0, 0, 1, 0, 128, 0, {}), Sector(0, 0, 0x10, 0xF1, 0xF3, 0xFE, 16, 0, {}),
       Sector(0, 0, 0, 0, 1, 0, 128, 0, {}),
       Sector(0, 0, 0, 0, 3, 0, 128, 128, DataOf(1, 0, 3, 128))}};
  c.build = [] {
    std::vector<SectorSpec> sectors = MakeChain(62000, 0, 0xFFFF, true);
    sectors.insert(
        sectors.end(),
        {Counted(0, 0, 1, 0, {}), Counted(0, 0, 1, 0, DataOf(1, 0, 1, 128)),
         Counted(0, 0, 2, 0, DataOf(1, 0, 2, 128)), Counted(0, 0, 3, 0, DataOf(1, 0, 3, 128))});
    DiskSpec disk;
    disk.tracks = {MakeTrack(0, sectors)};
    return BuildImage(ImageOf({disk}));
  };
  return c;
}

// `count` IDs from `first` on whose probes in a table of the reader's
// memory start at the slot of `first`, under `seed`; `key` is the block
// whose IDs the table keeps.
std::vector<std::uint32_t> IdsSharingASlot(std::uint64_t seed, int key, std::uint32_t first,
                                           std::size_t count) {
  const std::size_t target = ScanMemory::IdSlotForTesting(seed, key, first);
  std::vector<std::uint32_t> ids = {first};
  for (std::uint32_t low = 1; ids.size() < count && low < (1u << 24); ++low) {
    if (ScanMemory::IdSlotForTesting(seed, key, first | low) == target) {
      ids.push_back(first | low);
    }
  }
  return ids;
}

// The 8 bytes of data of the record of ids[k]; none for an ID not found.
Bytes DataOfId(std::size_t k) {
  return DataOf(static_cast<int>(k), 0, 2, 8);
}

// A record of `ids[k]` and its data on track 0; and the lookup that finds it.
SectorSpec RecordOfId(const std::vector<std::uint32_t>& ids, std::size_t k) {
  const std::uint32_t id = ids[k];
  return Counted(static_cast<int>(id & 0xFF), static_cast<int>(id >> 8 & 0xFF),
                 static_cast<int>(id >> 16 & 0xFF), static_cast<int>(id >> 24), DataOfId(k));
}
Request LookupOfId(const std::vector<std::uint32_t>& ids, std::size_t k) {
  const std::uint32_t id = k < ids.size() ? ids[k] : 0;
  return Sector(0, 0, static_cast<int>(id & 0xFF), static_cast<int>(id >> 8 & 0xFF),
                static_cast<int>(id >> 16 & 0xFF), static_cast<int>(id >> 24), 8, 8, DataOfId(k));
}

// 33 IDs whose probes in the reader's ID table all start at one slot under
// a fixed seed, one more than a probe passes: each is still found, the last
// too, also when asked again.
DamageCase ThirtyThreeIdsInOneSlot() {
  constexpr std::uint64_t kSeed = 0x0123456789ABCDEFu;
  const std::vector<std::uint32_t> ids = IdsSharingASlot(kSeed, 0, 0xFE000000u, 33);
  std::vector<SectorSpec> sectors;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    sectors.push_back(RecordOfId(ids, k));
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, sectors)};
  DamageCase c{"ThirtyThreeIdsInOneSlot",
               BuildImage(ImageOf({disk})),
               1,
               {{0, 0}},
               {LookupOfId(ids, 0), LookupOfId(ids, 32), LookupOfId(ids, 16), LookupOfId(ids, 32)}};
  c.seed = kSeed;
  return c;
}

// 40 IDs whose probes in the reader's table of asked IDs all start at one
// slot under a fixed seed (that table's key is the ID's under block
// 0xA5A5A5A5), behind more distinct IDs than the ID table keeps: the IDs
// past the probe's 32 find no slot there, and their blocks keep only what
// was asked. One of them asked before the search has read its record, and
// one asked again after, twice, are found all the same.
DamageCase AskedIdsWithoutASlot() {
  constexpr std::uint64_t kSeed = 0x0FEDCBA987654321u;
  const std::vector<std::uint32_t> ids =
      IdsSharingASlot(kSeed, static_cast<int>(0xA5A5A5A5u), 0xFD000000u, 40);
  std::vector<Request> requests = {LookupOfId(ids, 0)};
  for (std::size_t k = 39; k >= 1; --k) {
    requests.push_back(LookupOfId(ids, k));
  }
  for (const std::size_t k : {std::size_t{36}, std::size_t{36}, std::size_t{0}}) {
    requests.push_back(LookupOfId(ids, k));
  }
  DamageCase c{"AskedIdsWithoutASlot", {}, 1, {{0, 0}}, requests};
  c.seed = kSeed;
  c.build = [ids] {
    std::vector<SectorSpec> sectors = MakeChain(62000, 0, 0xFFFF, true);
    for (std::size_t k = 0; k < ids.size(); ++k) {
      sectors.push_back(RecordOfId(ids, k));
    }
    DiskSpec disk;
    disk.tracks = {MakeTrack(0, sectors)};
    return BuildImage(ImageOf({disk}));
  };
  return c;
}

// Disk B's probe sector behind 70,000 records, the 65,542nd of which has the
// count 6: its count - 1 is its index less 65,536, which ends nothing. The
// sector is found from the track's start, each time.
DamageCase CountThatWouldWrapPast65536() {
  DamageCase c{"CountThatWouldWrapPast65536",
               {},
               1,
               {{0, 0}},
               {Sector(0, 1, 0, 1, 1, 3, 1024, 1024, DataOf(1, 1, 1, 1024)),
                Sector(0, 1, 0, 1, 2, 3, 1024, 0, {}),
                Sector(0, 1, 0, 1, 1, 3, 1024, 1024, DataOf(1, 1, 1, 1024))}};
  c.build = [] {
    // Counts of 2, then 1: none ends a search from the first record.
    std::vector<SectorSpec> sectors = MakeChain(70000, 0, 1, false);
    sectors[0].sectorCount = 2;
    sectors[65541].sectorCount = 6;
    sectors.push_back(Counted(0, 1, 1, 3, DataOf(1, 1, 1, 1024)));
    DiskSpec disk;
    disk.tracks = {MakeTrack(1, sectors)};
    return BuildImage(ImageOf({disk}));
  };
  return c;
}

// Data past the window's far skip whose first 16 bytes, read as a record's
// header, would end a search by a sector count of 0.
Bytes FarData(int k) {
  Bytes data = DataOf(k, 2, 3, 10000 + 100 * static_cast<std::size_t>(k));
  std::fill(data.begin(), data.begin() + 16, 0);
  return data;
}

// The reader's memory held to one block, which 4,096 records fill; then far
// records (past the window's far skip) and disk A's probe sector: the search
// that goes on past the full memory starts at each record's own header, from
// the track's start and from a track that starts at the first far record.
DamageCase MemoryFullBeforeFarRecords() {
  DamageCase c{"MemoryFullBeforeFarRecords",
               {},
               1,
               {{0, 0}},
               {Sector(0, 39, 19, 1, 16, 1, 256, 256, DataOf(1, 39, 16, 256)),
                Sector(0, 38, 19, 1, 16, 1, 256, 256, DataOf(1, 39, 16, 256)),
                Sector(0, 39, 0xF0, 0xF0, 0xF2, 0xFE, 64, 64, Slice(FarData(1), 0, 64)),
                Sector(0, 39, 19, 1, 16, 1, 256, 256, DataOf(1, 39, 16, 256)),
                Sector(0, 38, 0xF0, 0xF0, 0xF3, 0xFE, 64, 64, Slice(FarData(2), 0, 64))}};
  c.build = [] {
    std::vector<SectorSpec> sectors = MakeChain(4096, 0, 0xFFFF, false);
    for (int k = 0; k < 3; ++k) {
      sectors.push_back(Counted(0xF0, 0xF0, 0xF1 + k, 0xFE, FarData(k)));
    }
    sectors.push_back(Counted(19, 1, 16, 1, DataOf(1, 39, 16, 256)));
    DiskSpec disk;
    disk.tracks = {MakeTrack(39, sectors)};
    disk.trackOffsetOverrides[38] = static_cast<std::uint32_t>(kHeader + 4096 * 16);
    return BuildImage(ImageOf({disk}));
  };
  c.blockLimit = 1;
  return c;
}

std::vector<DamageCase> DamageCases() {
  return {
      HugeDiskSize(k2To31),
      HugeDiskSize(kMax32),
      DiskSizesAddingUpTo2To32(),
      TrackOffsetsPastTheEndOfTheFile(),
      TrackPastTheDiskSize(),
      TrackTablePointsIntoTheNextDisk(),
      CutInsideADiskHeader(300, 0),
      CutInsideADiskHeader(kHeader - 1, 0),
      CutInsideADiskHeader(kTinySize + 300, 1),
      CutInsideASectorHeader(0),
      CutInsideASectorHeader(1),
      CutInsideSectorData(),
      DataSizePastTheEndOfTheFile(1, 2),
      DataSizePastTheEndOfTheFile(0, 1),
      SectorCount(1, 0),
      SectorCount(0, 1),
      SectorCount(2, 65535),
      ZeroLengthRecord(),
      DuplicateIds(),
      ManyDisks(64),
      ManyDisks(65),
      CountEndInsideARunOfOneId(),
      ZeroLengthFirstMatchPastTheIdTable(),
      ThirtyThreeIdsInOneSlot(),
      AskedIdsWithoutASlot(),
      CountThatWouldWrapPast65536(),
      MemoryFullBeforeFarRecords(),
  };
}

const char* OpName(Op op) {
  switch (op) {
    case Op::kReadSector:
      return "ReadSector";
    case Op::kReadSectors:
      return "ReadSectors";
    case Op::kGetSectorIds:
      return "GetSectorIds";
  }
  return "?";
}

class DamagedImageTest : public testing::TestWithParam<DamageCase> {
 protected:
  MemorySettingsForTest m_settings{GetParam().seed, GetParam().blockLimit};
};

TEST_P(DamagedImageTest, GivesExactlyWhatIsInTheFile) {
  const DamageCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.Write("damaged.d88", c.build ? c.build() : c.image);
  D88Image image;
  ASSERT_TRUE(image.Open(path.c_str()));
  ASSERT_EQ(image.GetDiskCount(), c.diskCount);
  for (const auto& [index, offset] : c.diskOffsets) {
    EXPECT_EQ(image.GetDiskOffset(index), offset) << "disk " << index;
  }
  EXPECT_FALSE(image.SelectDisk(c.diskCount));

  for (const Request& q : c.requests) {
    SCOPED_TRACE(testing::Message()
                 << OpName(q.op) << " on disk " << q.disk << ", track " << q.track << ", C " << q.c
                 << " H " << q.h << " R " << q.r << " N " << q.n << ", size " << q.size);
    ASSERT_TRUE(image.SelectDisk(q.disk));
    image.SetSectorRange(q.firstSector, q.lastSector);
    // Room for the request, and a guard behind it that no call may touch.
    Bytes dest(static_cast<std::size_t>(q.size) + 64, kGuardByte);
    int got = 0;
    switch (q.op) {
      case Op::kReadSector:
        got = image.ReadSector(q.track, {q.c, q.h, q.r, q.n}, dest.data(), q.size);
        break;
      case Op::kReadSectors:
        got = image.ReadSectors(q.track, {q.c, q.h, q.r, q.n}, dest.data(), q.size);
        break;
      case Op::kGetSectorIds:
        got = image.GetSectorIds(q.track, dest.data(), q.size);
        break;
    }
    EXPECT_EQ(got, q.result);
    ASSERT_LE(q.arrived.size(), dest.size());
    EXPECT_EQ(Slice(dest, 0, q.arrived.size()), q.arrived);
    EXPECT_TRUE(GuardIntactFrom(dest, q.arrived.size()))
        << "bytes written past the ones that arrived";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedImageTest, testing::ValuesIn(DamageCases()),
                         [](const testing::TestParamInfo<DamageCase>& info) {
                           return info.param.label;
                         });

}  // namespace
