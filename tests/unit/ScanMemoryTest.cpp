// The reader keeps what its searches have read for the whole file, by file
// position, so that tracks and disks that reach the same records share it.
// Each case is an image of a shape the memory treats specially, with lookups;
// every answer must be the one the plain in-memory search of ReferenceImage
// gives, whatever came before it. The lookups run in order, then in reverse
// with the memory kept, then in another order after the file is opened again.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/D88Image.h"
#include "diskimage/ScanMemory.h"
#include "fuzz/ReferenceImage.h"
#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SearchedImage.h"

namespace {

constexpr std::size_t kHeader = 688;

struct Ask {
  int disk;
  int track;
  std::uint32_t id;  // C, H, R, N from the lowest byte up
  int length;
  bool run;  // ReadSectors over the sector range 1 to 5, else ReadSector
};

struct MemoryCase {
  std::string label;
  Bytes image;
  std::vector<Ask> asks;
  std::uint64_t seed = 0;   // for the memory's hash; 0 seeds it per run
  int blockLimit = 0;       // the blocks the memory may hold; 0: all it has
  int coarseningLimit = 0;  // the times its blocks may double; 0: all it has
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.label;
}

std::uint32_t IdOf(int c, int h, int r, int n) {
  return static_cast<std::uint32_t>(c | h << 8 | r << 16 | n << 24);
}

SectorSpec Record(std::uint32_t id, std::uint16_t count, std::size_t dataSize, int tag) {
  SectorSpec s =
      MakeSector(static_cast<int>(id & 0xFF), static_cast<int>(id >> 8 & 0xFF),
                 static_cast<int>(id >> 16 & 0xFF), static_cast<int>(id >> 24),
                 MakeData(dataSize, [tag](std::size_t i) { return PatternByte(tag, 1, 2, i); }));
  s.sectorCount = count;
  return s;
}

// R 1 to `count` of C c, H h, N 1, 256 bytes each, with the count `count`.
std::vector<SectorSpec> RealTrack(int c, int h, int count, int tag) {
  std::vector<SectorSpec> records;
  for (int r = 1; r <= count; ++r) {
    records.push_back(Record(IdOf(c, h, r, 1), static_cast<std::uint16_t>(count), 256, tag + r));
  }
  return records;
}

// The file offset, from the disk header, of record k of a run of records of
// `dataSize` bytes that starts right after the header.
std::uint32_t OffsetOf(int k, std::size_t dataSize) {
  return static_cast<std::uint32_t>(kHeader + static_cast<std::size_t>(k) * (16 + dataSize));
}

// The usual lookups of a track: its real sectors, one that is missing, and a
// run over them.
void AskTrack(std::vector<Ask>& asks, int disk, int track, int c, int h) {
  for (int r : {1, 3, 5, 9}) {
    asks.push_back({disk, track, IdOf(c, h, r, 1), 256, false});
  }
  asks.push_back({disk, track, IdOf(c, h, 2, 1), 1000, true});
}

// 100 IDs whose probes start in one group of slots of the ID table, then a
// chain that alternates between two of them: more IDs than a probe passes.
MemoryCase CollidingIds() {
  constexpr std::uint64_t kSeed = 0x5EED5EED12345678u;
  const std::size_t target = ScanMemory::IdSlotForTesting(kSeed, 0, 0xFE000000u) & ~std::size_t{7};
  std::vector<std::uint32_t> ids;
  for (std::uint32_t low = 0; ids.size() < 100 && low < (1u << 24); ++low) {
    const std::uint32_t id = low | 0xFE000000u;
    if ((ScanMemory::IdSlotForTesting(kSeed, 0, id) & ~std::size_t{7}) == target) {
      ids.push_back(id);
    }
  }
  std::vector<SectorSpec> records;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    records.push_back(Record(ids[k], kNoEnd, 4, static_cast<int>(k)));
  }
  for (int k = 0; k < 3000; ++k) {
    records.push_back(Record(ids[static_cast<std::size_t>(k % 2)], kNoEnd, 0, 0));
  }
  records = Join({records, RealTrack(0, 0, 5, 100)});
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, records)};
  for (int t = 1; t < 4; ++t) {
    disk.trackOffsetOverrides[t] = kHeader;
  }
  disk.trackOffsetOverrides[4] = OffsetOf(50, 4);
  std::vector<Ask> asks;
  for (std::size_t k = 0; k < ids.size(); k += 7) {
    asks.push_back({0, 0, ids[k], 256, false});
    asks.push_back({0, 4, ids[k], 256, false});
  }
  AskTrack(asks, 0, 0, 0, 0);
  AskTrack(asks, 0, 4, 0, 0);
  return {"CollidingIds", BuildImage(ImageOf({disk})), asks, kSeed};
}

// A track whose first record has the ID 0-0-0-0, the value a new block's
// recent IDs start with: searched for another ID first, it must still be
// found by its own.
MemoryCase FirstRecordOfIdZero() {
  DiskSpec disk;
  disk.tracks = {
      MakeTrack(0, Join({{Record(IdOf(0, 0, 0, 0), kNoEnd, 256, 7)}, RealTrack(0, 0, 3, 20)}))};
  std::vector<Ask> asks = {{0, 0, IdOf(0, 0, 3, 1), 256, false},
                           {0, 0, IdOf(0, 0, 0, 0), 256, false}};
  return {"FirstRecordOfIdZero", BuildImage(ImageOf({disk})), asks};
}

// Two disks with 36,000 distinct IDs each: more than the ID table keeps, so
// the later blocks keep only the IDs asked for, and are read again for an ID
// asked for after they were read.
MemoryCase MoreDistinctIdsThanTheTable() {
  std::vector<DiskSpec> disks;
  std::vector<Ask> asks;
  for (int d = 0; d < 2; ++d) {
    DiskSpec disk;
    disk.tracks = {
        MakeTrack(0, Join({MakeChain(36000, 0, kNoEnd, true), RealTrack(0, 0, 5, 10 * d)})),
        MakeTrack(1, RealTrack(0, 1, 5, 50 + 10 * d))};
    disk.trackOffsetOverrides[2] = OffsetOf(30000, 0);
    disks.push_back(disk);
    AskTrack(asks, d, 0, 0, 0);
    AskTrack(asks, d, 1, 0, 1);
    AskTrack(asks, d, 2, 0, 0);
    for (int k : {5, 35990, 20000, 4097, 31000}) {
      const SectorId chainId = ChainIdOf(k);
      const std::uint32_t id = IdOf(chainId.c, chainId.h, chainId.r, chainId.n);
      asks.push_back({d, 0, id, 256, false});
      asks.push_back({d, 2, id, 256, false});
    }
  }
  return {"MoreDistinctIdsThanTheTable", BuildImage(ImageOf(disks)), asks};
}

// A block that begins once the ID table is full: track 0's search fills it
// with the first 65,535 of a chain of distinct IDs (the count of 65,535 ends
// it there), and track 1's, from inside the chain, reads on into the 32
// records after it, whose IDs no lookup has asked for yet: the block keeps
// only their bits. Each of their C, H, R and N bytes has its own bit there,
// apart from its neighbours', and each of them is found.
MemoryCase NewIdsPastAFullTable() {
  std::vector<SectorSpec> late;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 32; ++i) {
    ids.push_back(IdOf(8 * i + 4, 8 * i + 4, 8 * i + 4, 8 * i + 4));
    late.push_back(Record(ids.back(), kNoEnd, 8, i));
  }
  DiskSpec disk;
  disk.tracks = {
      MakeTrack(0, Join({MakeChain(65536, 0, kNoEnd, true), late, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(60000, 0);
  std::vector<Ask> asks;
  AskTrack(asks, 0, 0, 0, 0);
  AskTrack(asks, 0, 1, 0, 0);
  for (int i : {1, 14, 31}) {
    asks.push_back({0, 1, ids[static_cast<std::size_t>(i)], 256, false});
  }
  return {"NewIdsPastAFullTable", BuildImage(ImageOf({disk})), asks};
}

// A run of one count in a block past its runs, added in one step: its keys
// must count. Track 1 starts at record 4,500 of a chain whose counts take
// turns between 60,000 and 60,001, then turn to 6,000 from record 4,510 to
// 6,500: its search puts records 4,500 to 8,595 in one block, past its runs
// after ten records, the run in one step. From track 0, 4,500 records before,
// the count of 6,000 ends the search at record 5,999; from track 1 none does.
MemoryCase ARunPastTheRuns() {
  std::vector<SectorSpec> chain = MakeChain(8700, 0, 0, false);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    chain[k].sectorCount = static_cast<std::uint16_t>(k % 2 == 0 ? 60000 : 60001);
  }
  for (std::size_t k = 4510; k <= 6500; ++k) {
    chain[k] = Record(IdOf(0xF5, 0xF5, 0xF5, 0xFE), 6000, 0, 0);
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(4500, 0);
  std::vector<Ask> asks;
  AskTrack(asks, 0, 1, 0, 0);
  AskTrack(asks, 0, 0, 0, 0);
  return {"ARunPastTheRuns", BuildImage(ImageOf({disk})), asks};
}

// A count that ends a search, kept for it before the records that hold it
// were read. A chain whose counts take turns between 60,000 and 60,001 (past
// the runs a block keeps), with the ID looked for first at record 120 and a
// run of the count 3,000 from record 3,050 to 3,099; track 1 starts at record
// 100, track 0 at record 0. Track 1's first search stops at record 120, in
// the block it began; track 0's adds the run to that block, and then the
// record 3,099 ends track 1's searches.
MemoryCase ACountEndKeptBeforeItsRun() {
  std::vector<SectorSpec> chain = MakeChain(3201, 0, 0, false);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    chain[k].sectorCount = static_cast<std::uint16_t>(k % 2 == 0 ? 60000 : 60001);
  }
  const std::uint32_t first = IdOf(0xF6, 0xF6, 0xF6, 0xFE);
  chain[120] = Record(first, 60000, 16, 1);
  for (std::size_t k = 3050; k < 3100; ++k) {
    chain[k] = Record(IdOf(0xF5, 0xF5, 0xF5, 0xFE), 3000, 0, 0);
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(100, 0);
  std::vector<Ask> asks = {{0, 1, first, 256, false}};
  AskTrack(asks, 0, 0, 0, 0);
  AskTrack(asks, 0, 1, 0, 0);
  return {"ACountEndKeptBeforeItsRun", BuildImage(ImageOf({disk})), asks};
}

// A count that ends the search which began a block, among records that a
// later search adds to that block in one step. A chain of one ID whose
// counts take turns between 60,000 and 60,001 (past the runs a block keeps),
// with the ID looked for first at record 120 and the count 201 at record
// 300; track 1 starts at record 100, track 0 at record 0. Track 1's first
// search begins a block and stops at record 120; track 0's adds the rest of
// the chain to it, and then the record 300 ends track 1's searches.
MemoryCase ACountEndAddedInOneStep() {
  std::vector<SectorSpec> chain = MakeChain(1000, 0, 0, false);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    chain[k].sectorCount = static_cast<std::uint16_t>(k % 2 == 0 ? 60000 : 60001);
  }
  const std::uint32_t first = IdOf(0xF6, 0xF6, 0xF6, 0xFE);
  chain[120] = Record(first, 60000, 16, 1);
  chain[300].sectorCount = 201;
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(100, 0);
  std::vector<Ask> asks = {{0, 1, first, 256, false}};
  AskTrack(asks, 0, 0, 0, 0);
  AskTrack(asks, 0, 1, 0, 0);
  return {"ACountEndAddedInOneStep", BuildImage(ImageOf({disk})), asks};
}

// Keys of 61,440 and more, in the second word of a block's buckets, kept
// when later records join the block in one step. Track 0 starts at a chain
// of 61,440 records of the count 65,535 and 100 more whose counts take turns
// between 60,000 and 60,001, but for record 20 of them, whose 61,461 ends
// track 0's searches there; track 1 starts at record 61,000 and reads on past
// it, adding the rest of the 100 to the block in one step.
MemoryCase KeysInTheSecondWordOfBuckets() {
  std::vector<SectorSpec> chain = MakeChain(61540, 0, kNoEnd, false);
  for (std::size_t k = 61440; k < chain.size(); ++k) {
    chain[k].sectorCount = static_cast<std::uint16_t>(k % 2 == 0 ? 60000 : 60001);
  }
  chain[61460].sectorCount = 61461;
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(61000, 0);
  const std::uint32_t r1 = IdOf(0, 0, 1, 1);
  return {"KeysInTheSecondWordOfBuckets",
          BuildImage(ImageOf({disk})),
          {{0, 0, r1, 256, false}, {0, 1, r1, 256, false}, {0, 0, r1, 256, false}}};
}

// Tracks that start at many points of one chain: the sector counts of a few
// records end the searches of some starts and not of others, and starts fall
// on both sides of the memory's block boundaries. The starts after record
// 4,096 go first, so that the searches from before it meet those counts in
// blocks that other searches read.
MemoryCase CountEndsDependOnTheStart() {
  std::vector<SectorSpec> chain = MakeChain(9000, 0, kNoEnd, false);
  chain[4100].sectorCount = 4101;  // index 4100: from record 0
  chain[4200].sectorCount = 201;   // index 200: from record 4000
  chain[8000].sectorCount = 10;    // index 9: from record 7991
  chain[8001].sectorCount = 0;     // ends every search that reaches it
  const std::uint32_t hidden = IdOf(0xF7, 0xF7, 0xF7, 0xFE);
  chain[4300] = Record(hidden, kNoEnd, 32, 7);
  chain[7995] = Record(hidden + 1, kNoEnd, 32, 8);
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 3, 0)}))};
  const int starts[] = {0, 4000, 4150, 4096, 7991, 8002, 4095, 8192, 7990};
  std::vector<Ask> asks;
  for (int t = 1; t < 9; ++t) {
    // Every record before 4300 and 7995 has no data.
    disk.trackOffsetOverrides[t] = OffsetOf(starts[t], 0) + (starts[t] > 7995 ? 2 * 32 : 0) +
                                   (starts[t] > 4300 && starts[t] <= 7995 ? 32 : 0);
  }
  for (int t : {3, 6, 2, 0, 1, 4, 8, 5, 7}) {
    asks.push_back({0, t, hidden, 256, false});
    asks.push_back({0, t, hidden + 1, 256, false});
    AskTrack(asks, 0, t, 0, 0);
  }
  return {"CountEndsDependOnTheStart", BuildImage(ImageOf({disk})), asks};
}

// Eight disks: the tracks of each start at the next disk's header, which
// reads as a record that leads to the header after it, and so on into the
// last disk's chain; the count of one chain record ends the search of disk
// 3, which reaches it at index 7.
MemoryCase DisksWhoseTracksLeadIntoTheNextDisk() {
  const std::string bridge(
      "\xF1\xF1\xF1\xFE\xFF\xFF"
      "BRIDGE  \xA0\x02",
      16);
  std::vector<DiskSpec> disks;
  for (int d = 0; d < 7; ++d) {
    DiskSpec disk;
    disk.name = bridge;
    disk.diskSize = static_cast<std::uint32_t>(kHeader);
    for (int t = 0; t < 4; ++t) {
      disk.trackOffsetOverrides[t] = kHeader;
    }
    disks.push_back(disk);
  }
  std::vector<SectorSpec> chain = MakeChain(5000, 0, kNoEnd, false);
  chain[3].sectorCount = 8;
  DiskSpec last;
  last.name = bridge;
  last.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0), RealTrack(0, 1, 5, 20)}))};
  for (int t = 1; t < 4; ++t) {
    last.trackOffsetOverrides[t] = kHeader;
  }
  disks.push_back(last);
  std::vector<Ask> asks;
  for (int d : {0, 5, 3, 7, 1, 2, 6, 4}) {
    AskTrack(asks, d, 0, 0, 0);
    AskTrack(asks, d, 1, 0, 1);
  }
  return {"DisksWhoseTracksLeadIntoTheNextDisk", BuildImage(ImageOf(disks)), asks};
}

// Records far apart (blocks end at 64 of them) and records whose counts
// change on every record, with starts among them.
MemoryCase FarRecordsAndChangingCounts() {
  std::vector<SectorSpec> records = MakeChain(40, 10000, kNoEnd, true);
  for (int k = 0; k < 30; ++k) {
    records.push_back(
        Record(IdOf(0xF0, 0xF1, k, 0xFE), static_cast<std::uint16_t>(60 + k % 2 * 9), 16, k));
  }
  records = Join({records, RealTrack(0, 0, 5, 0)});
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, records)};
  const std::uint32_t denseStart = OffsetOf(40, 10000);
  disk.trackOffsetOverrides[1] = OffsetOf(3, 10000);
  disk.trackOffsetOverrides[2] = OffsetOf(7, 10000);
  disk.trackOffsetOverrides[3] = denseStart + 5 * 32;
  disk.trackOffsetOverrides[4] = denseStart + 27 * 32;
  std::vector<Ask> asks;
  for (int t = 0; t < 5; ++t) {
    AskTrack(asks, 0, t, 0, 0);
    asks.push_back({0, t, IdOf(0xF0, 0xF1, 20, 0xFE), 256, false});
    asks.push_back({0, t, IdOf(30, 0xF0, 0xF0, 0xFE), 20000, false});
  }
  return {"FarRecordsAndChangingCounts", BuildImage(ImageOf({disk})), asks};
}

// A block that ends at its 64th far record inside the loop that adds a
// chain's records in one step: 200 records, every other one of 8,200 bytes
// up to record 139, so that the header after each record without data is
// read with a window that holds the next few, whose counts alternate between
// 2 and 1 (past the block's runs after 8 of them, so that each goes through
// that loop), but record 150's, 151, which ends the search from track 0
// there, before R 1 to 5: the next block must start right after the 64th.
MemoryCase FarRecordsEndABlockInOneStep() {
  std::vector<SectorSpec> records;
  for (int k = 0; k < 200; ++k) {
    records.push_back(Record(IdOf(0xF0, 0xF1, 0xF2, 0xFE),
                             static_cast<std::uint16_t>(k == 150 ? 151 : 2 - k % 2),
                             k < 140 && k % 2 == 0 ? 8200 : 0, k));
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({records, RealTrack(0, 0, 5, 0)}))};
  std::vector<Ask> asks;
  for (int pass = 0; pass < 2; ++pass) {
    AskTrack(asks, 0, 0, 0, 0);
  }
  return {"FarRecordsEndABlockInOneStep", BuildImage(ImageOf({disk})), asks};
}

// More blocks than the memory keeps (held to 16 blocks here): it starts
// afresh with blocks of twice the records, which hold the chain.
MemoryCase MoreBlocksThanTheMemory() {
  std::vector<SectorSpec> records;
  const int chain = ScanMemory::kBlockCapacity * ScanMemory::kCountRuns + 5000;
  for (int k = 0; k < chain; ++k) {
    // Counts of 2 and 1: no index from the chain's start is a count - 1.
    records.push_back(
        Record(IdOf(0xF0, 0xF2, 0xF3, 0xFE), static_cast<std::uint16_t>(2 - k % 2), 0, 0));
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({records, RealTrack(0, 0, 5, 0)}))};
  for (int t = 1; t < 3; ++t) {
    disk.trackOffsetOverrides[t] = kHeader;
  }
  std::vector<Ask> asks;
  for (int t = 0; t < 3; ++t) {
    AskTrack(asks, 0, t, 0, 0);
  }
  return {"MoreBlocksThanTheMemory", BuildImage(ImageOf({disk})), asks, 0, 16};
}

// The count test past the last block: a start inside the chain, beyond what
// the memory holds in blocks of 4,096 records, meets a record whose count
// ends the search there, while from track 0 the same record does not.
MemoryCase CountEndPastTheMemory() {
  std::vector<SectorSpec> records;
  const int chain = ScanMemory::kBlockCapacity * ScanMemory::kCountRuns + 5000;
  // An even index, so that the counts of 2 and 1 end nothing from it.
  const int lateStart = ScanMemory::kBlockCapacity * ScanMemory::kCountRuns + 2000;
  for (int k = 0; k < chain; ++k) {
    const bool ending = k == lateStart + 10;
    records.push_back(Record(IdOf(0xF0, 0xF2, 0xF3, 0xFE),
                             static_cast<std::uint16_t>(ending ? 11 : 2 - k % 2), 0, 0));
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({records, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(lateStart, 0);
  disk.trackOffsetOverrides[2] = kHeader;
  std::vector<Ask> asks;
  for (int t = 0; t < 3; ++t) {
    AskTrack(asks, 0, t, 0, 0);
  }
  return {"CountEndPastTheMemory", BuildImage(ImageOf({disk})), asks, 0, 16};
}

// One chain of records whose sector counts change on every record, spread
// over 1 to 9,000 so that their keys (count - 1 - index in the block) fill
// the blocks' ranges: some starts end inside it, at counts the reader cannot
// tell from a block's runs. Two counts end a search at a block's edge: that
// of record 1,000 at record 4,095, that of record 5,000 at record 8,192.
// Tracks start at the chain's first record and in the middle of its blocks;
// `blockLimit` 2 fills the memory inside the chain.
MemoryCase CountsChangeOnEveryRecord(const char* label, int blockLimit) {
  const std::uint32_t hidden = IdOf(0xF7, 0xF7, 0xF7, 0xFE);
  std::vector<SectorSpec> chain;
  for (int j = 0; j < 12000; ++j) {
    const bool isHidden = j == 3000 || j == 7000 || j == 11000;
    chain.push_back(Record(
        isHidden ? hidden + static_cast<std::uint32_t>(j / 4000) : IdOf(0xF0, 0xF2, 0xF3, 0xFE),
        static_cast<std::uint16_t>(1 + (j * 7919 + 13) % 9000), 0, j));
  }
  chain[4095].sectorCount = 4095 - 1000 + 1;
  chain[8192].sectorCount = 8192 - 5000 + 1;
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  const int starts[] = {0, 1000, 4095, 4096, 4097, 5000, 8191, 9000};
  for (int t = 1; t < 8; ++t) {
    disk.trackOffsetOverrides[t] = OffsetOf(starts[t], 0);
  }
  std::vector<Ask> asks;
  for (int t : {0, 5, 1, 7, 3, 2, 6, 4}) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      asks.push_back({0, t, hidden + k, 256, false});
    }
    AskTrack(asks, 0, t, 0, 0);
  }
  return {label, BuildImage(ImageOf({disk})), asks, 0, blockLimit};
}

// Counts that alternate between 65,535 (even records) and 1 (odd records):
// each block's keys span nearly all a key can be. A search from an odd
// record ends there; one from an even record s ends at record s + 65,534.
// `blockLimit` 2 makes the memory start afresh with blocks of up to 65,536.
MemoryCase CountsAlternateBetweenTheExtremes(const char* label, int blockLimit) {
  std::vector<SectorSpec> chain;
  const std::uint32_t hidden = IdOf(0xF7, 0xF7, 0xF7, 0xFE);
  for (int j = 0; j < 70000; ++j) {
    const bool isHidden = j == 65535 || j == 69629 || j == 20001;
    chain.push_back(Record(isHidden ? hidden : IdOf(0xF0, 0xF2, 0xF3, 0xFE),
                           static_cast<std::uint16_t>(j % 2 == 0 ? 65535 : 1), 0, j));
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  const int starts[] = {0, 2, 4094, 4096, 4097, 6000, 20002};
  for (int t = 1; t < 7; ++t) {
    disk.trackOffsetOverrides[t] = OffsetOf(starts[t], 0);
  }
  std::vector<Ask> asks;
  for (int t : {3, 0, 6, 1, 5, 2, 4}) {
    asks.push_back({0, t, hidden, 256, false});
    AskTrack(asks, 0, t, 0, 0);
  }
  return {label, BuildImage(ImageOf({disk})), asks, 0, blockLimit};
}

// A chain of 300,000 records of one ID, more than 64 blocks, with counts of
// 65,535 and from record 60,000 on of 2, which end no search from the tracks
// here: a lookup passes the second span of 32 blocks in one step, unless it
// looks for the ID at record 150,000 in it. Track 1 starts inside the first
// block, track 2 inside another, into which it joins.
MemoryCase SpansOfBlocks() {
  std::vector<SectorSpec> chain = MakeChain(300000, 0, kNoEnd, false);
  for (std::size_t j = 60000; j < chain.size(); ++j) {
    chain[j].sectorCount = 2;
  }
  const std::uint32_t hidden = IdOf(0xF7, 0xF7, 0xF7, 0xFE);
  chain[150000] = Record(hidden, 2, 16, 1);
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(1000, 0);
  disk.trackOffsetOverrides[2] = OffsetOf(30000, 0);
  std::vector<Ask> asks;
  for (int t : {0, 2, 1}) {
    AskTrack(asks, 0, t, 0, 0);
    asks.push_back({0, t, hidden, 256, false});
  }
  return {"SpansOfBlocks", BuildImage(ImageOf({disk})), asks};
}

// A span whose least key lies in its first block and whose greatest lies in
// a later one, of short blocks that track starts cut. A chain of 430 records
// of one ID: track 0 starts at its first record, track 1 at record 100,
// tracks 2 to 33 at records 110 to 420. Track 1's lookup makes the first
// block, which record 103 (count 4) ends; tracks 33 down to 2 then make
// blocks of 10 records each but the last, linked; track 0's lookup reads on
// through the first block and links it to them: it leads a span of 32
// blocks. Records 100 to 109 have the count 1 but record 103, so that the
// first block's keys are 0 and below; the later blocks' records have the
// count 1,000, keys of 680 and more, but record 250, whose count of 251 gives
// the key 100 and ends the search from track 0. Track 1's search, index 0 at
// the span, ends at record 103, and track 0's, index 100, at record 250, both
// before R 1 behind the chain.
MemoryCase ASpanWhoseLeastKeyIsFirstAndGreatestLater() {
  std::vector<SectorSpec> chain = MakeChain(430, 0, 1000, false);
  for (int k = 100; k < 110; ++k) {
    chain[static_cast<std::size_t>(k)].sectorCount = k == 103 ? 4 : 1;
  }
  chain[250].sectorCount = 251;
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(100, 0);
  for (int t = 2; t <= 33; ++t) {
    disk.trackOffsetOverrides[t] = OffsetOf(110 + 10 * (t - 2), 0);
  }
  std::vector<Ask> asks = {{0, 1, IdOf(0, 0, 1, 1), 256, false}};
  for (int t = 33; t >= 2; --t) {
    asks.push_back({0, t, IdOf(0, 0, 9, 1), 256, false});
  }
  asks.push_back({0, 0, IdOf(0, 0, 9, 1), 256, false});
  AskTrack(asks, 0, 1, 0, 0);
  AskTrack(asks, 0, 0, 0, 0);
  return {"ASpanWhoseLeastKeyIsFirstAndGreatestLater", BuildImage(ImageOf({disk})), asks};
}

// A span whose least key lies in a later block than its first. Track 0
// starts at a chain of 132,072 records of one ID: its first block has the
// keys (count - 1 - place) 61,439 to 65,534, the next two blocks all the key
// 53,247, and the records from 12,288 on the count 65,535 (record 65,534 the
// count 65,534), so that no record ends a search from track 0, which links
// the span's 32 blocks. Track 1 starts 53,247 records earlier: record 4,096 of
// the chain ends its search, before R 1 behind the chain.
MemoryCase ASpanWhoseLeastKeyIsInALaterBlock() {
  constexpr int kBefore = 53247;
  std::vector<SectorSpec> records = MakeChain(kBefore + 132072, 0, kNoEnd, false);
  for (int j = 4096; j < 12288; ++j) {
    records[static_cast<std::size_t>(kBefore + j)].sectorCount =
        static_cast<std::uint16_t>(j + 1 + kBefore);
  }
  records[kBefore + 65534].sectorCount = 65534;
  DiskSpec disk;
  disk.tracks = {MakeTrack(1, Join({records, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[0] = OffsetOf(kBefore, 0);
  std::vector<Ask> asks = {{0, 0, IdOf(0, 0, 1, 1), 256, false},
                           {0, 1, IdOf(0, 0, 1, 1), 256, false}};
  return {"ASpanWhoseLeastKeyIsInALaterBlock", BuildImage(ImageOf({disk})), asks};
}

// Counts past the runs a block keeps, whose keys it knows only by their
// range and buckets. From track 0: nine records whose counts change (from
// `firstCount` on), then 2,982 records of the count 4,000 and one ID, then a
// real track of the count `realCount`. With `asARun` the first of the 2,982
// has an ID of its own, so that the memory adds the rest as a run; else it
// adds them all as a chain of records in one step. Track 1 starts 1,050
// records earlier, so that from there record 2,949 ends the search by its
// count: a key that no record added alone (the first of a run, or the real
// track's) shares, nor its bucket of keys, nor the range of their keys.
// Track 2 starts 1,015 records earlier: its key, which ends it at record
// 2,984, lies in the lowest bucket of the 2,982 records' keys.
MemoryCase CountsPastTheKeptRuns(const char* label, std::uint16_t firstCount, bool asARun,
                                 std::uint16_t realCount) {
  std::vector<SectorSpec> records = MakeChain(1050 + 9 + 2982, 0, 4000, false);
  for (std::size_t j = 0; j < 1059; ++j) {
    records[j].sectorCount = static_cast<std::uint16_t>(j < 1050 ? kNoEnd : firstCount + j - 1050);
  }
  if (asARun) {
    records[1059] = Record(IdOf(0xF7, 0xF7, 0xF7, 0xFE), 4000, 0, 1);
  }
  std::vector<SectorSpec> real = RealTrack(0, 0, 5, 0);
  for (SectorSpec& record : real) {
    record.sectorCount = realCount;
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({records, real}))};
  disk.trackOffsetOverrides[0] = OffsetOf(1050, 0);
  disk.trackOffsetOverrides[1] = OffsetOf(0, 0);
  disk.trackOffsetOverrides[2] = OffsetOf(35, 0);
  std::vector<Ask> asks;
  for (int t : {0, 1, 2, 0}) {
    AskTrack(asks, 0, t, 0, 0);
  }
  return {label, BuildImage(ImageOf({disk})), asks};
}

// Memories of 2 and 3 blocks, which a chain of 40,000 records fills several
// times over, starting afresh with coarser blocks each time: counts change on
// every record (1 to 60,000), every 97th record's data is a far skip, and
// tracks start at its first record, inside its blocks of every size and at
// their edges. Records 8,192, 16,383 and 32,768 end by their counts the
// searches from records 100, 12,288 and 20,000, at the edges of blocks of
// 8,192 and 16,384 records; IDs lie before and after them.
MemoryCase CoarserBlocksPastTheMemory(const char* label, int blockLimit) {
  const std::uint32_t hidden = IdOf(0xF7, 0xF7, 0xF7, 0xFE);
  const int hiddenAt[] = {3000, 8191, 8193, 16384, 26000, 39500};
  std::vector<SectorSpec> chain;
  for (int j = 0; j < 40000; ++j) {
    chain.push_back(Record(IdOf(0xF0, 0xF2, 0xF3, 0xFE),
                           static_cast<std::uint16_t>(1 + (j * 7919 + 13) % 60000),
                           j % 97 == 96 ? 8192 : 0, j));
  }
  for (std::size_t k = 0; k < 6; ++k) {
    SectorSpec& record = chain[static_cast<std::size_t>(hiddenAt[k])];
    record.c = 0xF7;
    record.h = 0xF7;
    record.r = static_cast<std::uint8_t>(0xF7 + k % 3);
  }
  chain[8192].sectorCount = 8192 - 100 + 1;
  chain[16383].sectorCount = 16383 - 12288 + 1;
  chain[32768].sectorCount = 32768 - 20000 + 1;
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  const int starts[] = {0, 100, 4095, 4096, 8191, 8192, 12288, 16383, 20000, 30001, 39000};
  std::uint64_t offset = kHeader;
  for (int j = 0, t = 0; j < 40000 && t < 11; ++j) {
    if (j == starts[t]) {
      disk.trackOffsetOverrides[t++] = static_cast<std::uint32_t>(offset);
    }
    offset += 16 + chain[static_cast<std::size_t>(j)].data.size();
  }
  std::vector<Ask> asks;
  for (int t : {0, 6, 1, 10, 3, 8, 2, 5, 9, 4, 7, 0}) {
    for (std::uint32_t k = 0; k < 3; ++k) {
      asks.push_back({0, t, hidden + (k << 16), 256, false});
    }
    AskTrack(asks, 0, t, 0, 0);
  }
  return {label, BuildImage(ImageOf({disk})), asks, 0, blockLimit};
}

// A memory of two blocks and a chain of 200,000 records, which the searches
// from track 0 (at record 10) read into blocks of up to 131,072 records: the
// IDs at records 100,010 and 150,010 have an index in their block past what
// 16 bits hold. Track 1 starts at record 0, and record 50,010's count ends
// its searches before those IDs. No other count ends a search from either
// start.
MemoryCase AnIndexPastSixteenBits() {
  const std::uint32_t hidden = IdOf(0xF7, 0xF7, 0xF7, 0xFE);
  std::vector<SectorSpec> chain;
  for (int j = 0; j < 200000; ++j) {
    const int count = j % 60000 == 0 ? 2 : j % 60000;
    chain.push_back(Record(j == 100010 || j == 150010 ? hidden + (j == 150010 ? 1u << 16 : 0u)
                                                      : IdOf(0xF0, 0xF2, 0xF3, 0xFE),
                           static_cast<std::uint16_t>(count), 0, j));
  }
  chain[50010].sectorCount = 50011;
  DiskSpec disk;
  disk.tracks = {MakeTrack(1, Join({chain, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[0] = OffsetOf(10, 0);
  std::vector<Ask> asks;
  for (int t : {0, 0, 1, 0, 1}) {
    asks.push_back({0, t, hidden, 256, false});
    asks.push_back({0, t, hidden + (1u << 16), 256, false});
    AskTrack(asks, 0, t, 0, 0);
  }
  return {"AnIndexPastSixteenBits", BuildImage(ImageOf({disk})), asks, 0, 2};
}

// A memory of five blocks and a chain of 6,000 records from track 0, with an
// ID at record 10 that the first lookup finds there: its block is left open.
// Tracks 1 to 4, each a start of its own, take the other four blocks. When
// track 0's next lookup fills the open block, the memory, taken by starts,
// starts afresh at the same size and the chain goes on in its first block;
// a later lookup from any of the five starts reads its records again into
// the fresh memory, up to the first block it meets there.
MemoryCase StartsTakeTheMemory() {
  const std::uint32_t early = IdOf(0xF7, 0xF7, 0xF7, 0xFE);
  std::vector<SectorSpec> chain = MakeChain(6000, 0, kNoEnd, false);
  chain[10] = Record(early, kNoEnd, 256, 3);
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  for (int t = 1; t < 5; ++t) {
    disk.tracks.push_back(MakeTrack(t, RealTrack(t / 2, t % 2, 5, 10 * t)));
  }
  std::vector<Ask> asks = {{0, 0, early, 256, false}};
  for (int pass = 0; pass < 2; ++pass) {
    for (int t = 1; t < 5; ++t) {
      AskTrack(asks, 0, t, t / 2, t % 2);
    }
    AskTrack(asks, 0, 0, 0, 0);
    asks.push_back({0, 0, early, 256, false});
  }
  return {"StartsTakeTheMemory", BuildImage(ImageOf({disk})), asks, 0, 5};
}

// A memory of one block whose blocks may double 6 times, and a chain of
// 530,000 records: the first lookup from track 0 fills it six times over,
// each time with blocks twice as large, up to one of 262,144 records at
// record 258,048; past its end, at record 520,192, the search goes on as a
// plain search. So does every later search from a start the memory does not
// hold: track 0's again, and track 1's, at record 525,000, whose index 3 ends
// it by its count before the ID at record 529,000 that track 0 finds.
MemoryCase PastTheLastCoarsening() {
  const std::uint32_t late = IdOf(0xF7, 0xF7, 0xF7, 0xFE);
  std::vector<SectorSpec> chain = MakeChain(530000, 0, kNoEnd, false);
  // Counts of 2 and 1: no index from an even record is a count - 1.
  for (std::size_t k = 0; k < chain.size(); ++k) {
    chain[k].sectorCount = static_cast<std::uint16_t>(2 - k % 2);
  }
  chain[525003].sectorCount = 4;
  chain[529000] = Record(late, 2, 256, 3);
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(525000, 0);
  std::vector<Ask> asks;
  for (int t : {0, 1, 0}) {
    asks.push_back({0, t, late, 256, false});
    AskTrack(asks, 0, t, 0, 0);
  }
  return {"PastTheLastCoarsening", BuildImage(ImageOf({disk})), asks, 0, 1, 6};
}

// A memory of one block, which track 0's lookups take: a search from track 1
// starts it afresh, and so does every later change of track. A count of 0
// after three records ends track 1's searches there, before R 1 to 5 of C 0
// H 1, with nothing found.
MemoryCase CountZeroPastAFullMemory() {
  std::vector<SectorSpec> records = MakeChain(3, 0, kNoEnd, false);
  records.push_back(Record(IdOf(0xF7, 0xF7, 0xF7, 0xFE), 0, 0, 1));
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, RealTrack(0, 0, 5, 0)),
                 MakeTrack(1, Join({records, RealTrack(0, 1, 5, 10)}))};
  std::vector<Ask> asks;
  AskTrack(asks, 0, 0, 0, 0);
  AskTrack(asks, 0, 1, 0, 1);
  return {"CountZeroPastAFullMemory", BuildImage(ImageOf({disk})), asks, 0, 1};
}

// One record that ends no search, then a chain of 140,000 records of one ID
// with a count of 1 each: from track 0 the chain is passed, and from track 1,
// which starts at the chain's first record, that record ends every search.
// Track 1's lookups come first, so its block leads the first span of 32
// blocks, and the count of its first record, the span's largest key (0), is
// all that can end a search from there.
MemoryCase SpanEndsAtItsFirstRecord() {
  std::vector<SectorSpec> chain = MakeChain(140001, 0, kNoEnd, false);
  for (std::size_t j = 1; j < chain.size(); ++j) {
    chain[j].sectorCount = 1;
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({chain, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(1, 0);
  std::vector<Ask> asks;
  for (int t : {1, 0, 1}) {
    AskTrack(asks, 0, t, 0, 0);
  }
  return {"SpanEndsAtItsFirstRecord", BuildImage(ImageOf({disk})), asks};
}

// Records of one ID whose 4 bytes of data end in FF FF 00 00, the bytes just
// before each next header, and whose count is 65,535 but for that of record
// 2, 3: from the track's start that record ends the search, though the
// bytes before its header look like the count of the others.
MemoryCase ACountAfterDataLikeACount() {
  std::vector<SectorSpec> records;
  for (int k = 0; k < 10; ++k) {
    records.push_back(Record(IdOf(0x10, 0x20, 0x30, 0x01), k == 2 ? 3 : kNoEnd, 4, k));
    records.back().data = {0xFF, 0xFF, 0x00, 0x00};
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({records, RealTrack(0, 0, 5, 0)}))};
  std::vector<Ask> asks;
  AskTrack(asks, 0, 0, 0, 0);
  return {"ACountAfterDataLikeACount", BuildImage(ImageOf({disk})), asks};
}

// A run of one count whose keys fall in two buckets of keys, the lower one
// (keys 60,416 to 61,439) by the run alone: track 1 starts at 10 records of
// the count 61,446, whose keys are 61,445 to 61,436, and 20 whose counts take
// turns between 1,000 and 1,002, past the runs a block keeps. Track 0 starts
// 61,438 records of one ID before: record 7 of the run, key 61,438, ends its
// search.
MemoryCase ARunInTwoBucketsOfKeys() {
  std::vector<SectorSpec> block;
  for (int k = 0; k < 30; ++k) {
    block.push_back(
        Record(IdOf(0x10, 0x20, 0x30, 0x01), k < 10 ? 61446 : (k % 2 == 0 ? 1000 : 1002), 0, 0));
  }
  DiskSpec disk;
  disk.tracks = {
      MakeTrack(0, Join({MakeChain(61438, 0, kNoEnd, false), block, RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(61438, 0);
  std::vector<Ask> asks;
  AskTrack(asks, 0, 1, 0, 0);
  AskTrack(asks, 0, 0, 0, 0);
  return {"ARunInTwoBucketsOfKeys", BuildImage(ImageOf({disk})), asks};
}

// A first match without data in a block read again for an ID asked after
// it was read. Past a full ID table, record 65,000 has an ID of no other
// record but one, 5,001 records on, which has data. Track 1 starts at record
// 60,000: its lookup of its real sectors reads on past both, after track 0's
// has filled the table; the lookup of that ID then reads the block again,
// finds the first, and reads its 0 bytes.
MemoryCase AZeroLengthFirstMatchReadAgain() {
  const std::uint32_t id = IdOf(0x31, 0x32, 0x33, 0x34);
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, Join({MakeChain(65000, 0, kNoEnd, true),
                                    {Record(id, kNoEnd, 0, 1)},
                                    MakeChain(5000, 0, kNoEnd, false),
                                    {Record(id, kNoEnd, 16, 2)},
                                    RealTrack(0, 0, 5, 0)}))};
  disk.trackOffsetOverrides[1] = OffsetOf(60000, 0);
  std::vector<Ask> asks;
  AskTrack(asks, 0, 0, 0, 0);
  AskTrack(asks, 0, 1, 0, 0);
  asks.push_back({0, 1, id, 256, false});
  return {"AZeroLengthFirstMatchReadAgain", BuildImage(ImageOf({disk})), asks};
}

class ScanMemoryTest : public testing::TestWithParam<MemoryCase> {
 protected:
  MemorySettingsForTest m_settings{GetParam().seed, GetParam().blockLimit,
                                   GetParam().coarseningLimit};

  void Check(ReferenceImage& reference, const Ask& ask, int pass, std::size_t index) {
    SCOPED_TRACE("pass " + std::to_string(pass) + ", lookup " + std::to_string(index));
    if (!m_image.IsSelected(ask.disk)) {
      ASSERT_TRUE(m_image.Select(ask.disk));
      reference.Select(ask.disk);
      m_image.Image().SetSectorRange(1, 5);
      reference.SetSectorRange(1, 5);
    }
    const int c = static_cast<int>(ask.id & 0xFF);
    const int h = static_cast<int>(ask.id >> 8 & 0xFF);
    const int r = static_cast<int>(ask.id >> 16 & 0xFF);
    const int n = static_cast<int>(ask.id >> 24);
    std::vector<std::uint8_t> expected;
    const int want = ask.run ? reference.ReadSectors(ask.track, c, h, r, n, ask.length, expected)
                             : reference.ReadSector(ask.track, c, h, r, n, ask.length, expected);
    m_image.ExpectLookup(ask.track, {c, h, r, n}, ask.length, ask.run, want, expected,
                         reference.LastReadHitEnd());
  }

  SearchedImage m_image;
};

TEST_P(ScanMemoryTest, EveryAnswerIsThatOfThePlainSearch) {
  const MemoryCase& c = GetParam();
  ReferenceImage reference(c.image);
  ASSERT_TRUE(m_image.Open(c.image));
  for (std::size_t i = 0; i < c.asks.size(); ++i) {
    ASSERT_NO_FATAL_FAILURE(Check(reference, c.asks[i], 0, i));
  }
  for (std::size_t i = c.asks.size(); i-- > 0;) {
    ASSERT_NO_FATAL_FAILURE(Check(reference, c.asks[i], 1, i));
  }
  // Afresh: every third lookup, from three points on.
  ASSERT_TRUE(m_image.Reopen());
  for (std::size_t from = 0; from < 3; ++from) {
    for (std::size_t i = from; i < c.asks.size(); i += 3) {
      ASSERT_NO_FATAL_FAILURE(Check(reference, c.asks[i], 2, i));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ScanMemoryTest,
    testing::Values(
        CollidingIds(), MoreDistinctIdsThanTheTable(), NewIdsPastAFullTable(), ARunPastTheRuns(),
        ACountEndKeptBeforeItsRun(), ACountEndAddedInOneStep(), KeysInTheSecondWordOfBuckets(),
        CountEndsDependOnTheStart(), DisksWhoseTracksLeadIntoTheNextDisk(),
        FarRecordsAndChangingCounts(), FarRecordsEndABlockInOneStep(), MoreBlocksThanTheMemory(),
        CountEndPastTheMemory(), CountZeroPastAFullMemory(), StartsTakeTheMemory(),
        PastTheLastCoarsening(), CountsChangeOnEveryRecord("CountsChangeOnEveryRecord", 0),
        CountsChangeOnEveryRecord("CountsChangeOnEveryRecordPastAFullMemory", 2),
        CountsAlternateBetweenTheExtremes("CountsAlternateBetweenTheExtremes", 0),
        CountsAlternateBetweenTheExtremes("CountsAlternateBetweenTheExtremesPastAFullMemory", 2),
        SpansOfBlocks(), CoarserBlocksPastTheMemory("CoarserBlocksPastAMemoryOfTwo", 2),
        CoarserBlocksPastTheMemory("CoarserBlocksPastAMemoryOfThree", 3), AnIndexPastSixteenBits(),
        CountsPastTheKeptRuns("CountRunPastTheKeptRuns", 64550, true, 65000),
        CountsPastTheKeptRuns("CountChainPastTheKeptRuns", 20, false, 5),
        SpanEndsAtItsFirstRecord(), FirstRecordOfIdZero(), ASpanWhoseLeastKeyIsInALaterBlock(),
        ASpanWhoseLeastKeyIsFirstAndGreatestLater(), ACountAfterDataLikeACount(),
        ARunInTwoBucketsOfKeys(), AZeroLengthFirstMatchReadAgain()),
    [](const testing::TestParamInfo<MemoryCase>& info) { return info.param.label; });

// The memory holds 8,192 blocks, and finds each by its start, however many
// tiers of its table the starts take; no block starts anywhere else. Taken
// by starts, none of them full, it starts afresh for the next start with
// blocks of the same size.
TEST(ScanMemoryBlocksTest, FindsEachOfItsBlocksByItsStart) {
  const MemorySettingsForTest settings{0x5EED5EED12345678u, 0};
  static const int owner = 0;
  ScanMemory& memory = ScanMemory::Claim(&owner);
  constexpr int kBlocks = 8192;
  const auto start = [](int k) { return kHeader + 16 * static_cast<std::uint64_t>(k); };
  for (int k = 0; k < kBlocks; ++k) {
    ASSERT_EQ(memory.NewBlock(start(k), 0), k);
  }
  int found = 0;
  int elsewhere = 0;
  for (int k = 0; k < kBlocks; ++k) {
    found += memory.BlockAt(start(k)) == k ? 1 : 0;
    elsewhere += memory.BlockAt(start(k) + 8) != ScanMemory::kNone ? 1 : 0;
  }
  EXPECT_EQ(found, kBlocks);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(memory.NewBlock(start(kBlocks), 0), 0);
  EXPECT_EQ(memory.Coarsening(), 0);
  EXPECT_EQ(memory.BlockAt(start(kBlocks)), 0);
  EXPECT_EQ(memory.BlockAt(start(0)), ScanMemory::kNone);
  EXPECT_EQ(memory.BlockAt(start(kBlocks - 1)), ScanMemory::kNone);
  ScanMemory::Release(&owner);
}

// While the memory has room, a full block is linked to the next one, which
// starts where it ends; a memory of two full blocks doubles its blocks, and
// without a limit for the test it does so more than once.
TEST(ScanMemoryBlocksTest, AFullBlockLinksToTheNextWhileTheMemoryHasRoom) {
  const MemorySettingsForTest settings{0x5EED5EED12345678u, 2};
  static const int owner = 0;
  ScanMemory& memory = ScanMemory::Claim(&owner);
  const std::uint32_t chainId = IdOf(0xF0, 0xF2, 0xF3, 0xFE);
  std::uint64_t position = kHeader;
  int block = memory.NewBlock(position, 0);
  for (int coarsening = 0; coarsening < 2; ++coarsening) {
    for (int half = 0; half < 2; ++half) {
      SCOPED_TRACE(testing::Message() << "coarsening " << coarsening << ", block " << half);
      ASSERT_EQ(block, half);
      for (int k = 0; k < memory.RecordLimit(); ++k, position += 16) {
        memory.Append(block, position, chainId, 0xFFFF, 0, false);
      }
      const int next = memory.NextBlock(block, position, 0);
      if (half == 0) {
        ASSERT_EQ(next, 1);
        EXPECT_EQ(memory.At(0).end, ScanMemory::End::kLinked);
        EXPECT_EQ(memory.At(0).link, 1);
        EXPECT_EQ(memory.At(1).head, position);
      } else {
        ASSERT_EQ(next, 0);
        EXPECT_EQ(memory.Coarsening(), coarsening + 1);
      }
      block = next;
    }
  }
  ScanMemory::Release(&owner);
}

// A memory of five blocks, four of them taken by starts: when the fifth is
// full and the chain needs another, fewer than a quarter ended full, so the
// memory starts afresh with blocks of the same size, and the chain goes on
// in the new first block, which is open and linked to nothing. The full
// block was the first one, so that a link to what it was would be a loop.
// With four blocks, one full is a quarter: the blocks double.
TEST(ScanMemoryBlocksTest, AMemoryTakenByStartsStartsAfreshAtTheSameSize) {
  for (const int blocks : {5, 4}) {
    SCOPED_TRACE(blocks);
    const MemorySettingsForTest settings{0x5EED5EED12345678u, blocks};
    static const int owner = 0;
    ScanMemory& memory = ScanMemory::Claim(&owner);
    const std::uint32_t chainId = IdOf(0xF0, 0xF2, 0xF3, 0xFE);
    ASSERT_EQ(memory.NewBlock(kHeader, 0), 0);
    for (int k = 1; k < blocks; ++k) {
      ASSERT_EQ(memory.NewBlock(kHeader + 16 * static_cast<std::uint64_t>(k) + 1, 0), k);
    }
    std::uint64_t position = kHeader;
    for (int k = 0; k < memory.RecordLimit(); ++k, position += 16) {
      memory.Append(0, position, chainId, 0xFFFF, 0, false);
    }
    ASSERT_FALSE(memory.HasRoom(0));
    ASSERT_EQ(memory.NextBlock(0, position, 4096), 0);
    const int coarsening = blocks == 4 ? 1 : 0;
    EXPECT_EQ(memory.Coarsening(), coarsening);
    EXPECT_EQ(memory.RecordLimit(), 4096 << coarsening);
    const ScanMemory::Block& next = memory.At(0);
    EXPECT_EQ(next.head, position);
    EXPECT_EQ(next.records, 0u);
    EXPECT_EQ(next.end, ScanMemory::End::kOpen);
    EXPECT_EQ(memory.BlockAt(position), 0);
    EXPECT_EQ(memory.BlockAt(kHeader), ScanMemory::kNone);
    ScanMemory::Release(&owner);
  }
}

// A memory of one block starts afresh with blocks twice as large each time
// its block is full and another is needed; held here to 7 times, up to
// blocks of 524,288 records, then it has no room. In a block of 131,072
// records an ID keeps the index of its first record past what 16 bits hold;
// in one of records 8,207 bytes apart, the offset of a record past what 32
// bits hold. The memory claimed for the next file has the smallest blocks.
TEST(ScanMemoryBlocksTest, BlocksDoubleWhenTheMemoryIsFull) {
  const MemorySettingsForTest settings{0x5EED5EED12345678u, 1, 7};
  static const int owner = 0;
  ScanMemory& memory = ScanMemory::Claim(&owner);
  const std::uint32_t chainId = IdOf(0xF0, 0xF2, 0xF3, 0xFE);
  const std::uint32_t late = IdOf(0xF7, 0xF7, 0xF7, 0xFE);
  std::uint64_t position = kHeader;
  int block = memory.NewBlock(position, 0);
  ASSERT_EQ(block, 0);
  for (int coarsening = 0; coarsening <= 7; ++coarsening) {
    SCOPED_TRACE(coarsening);
    ASSERT_EQ(memory.Coarsening(), coarsening);
    ASSERT_EQ(memory.RecordLimit(), 4096 << coarsening);
    ASSERT_EQ(memory.FarRecordLimit(), 64 << coarsening);
    const int lateIndex = coarsening == 5 ? 69999 : coarsening == 7 ? 524000 : -1;
    const int dataSize = coarsening == 7 ? 8191 : 0;
    ScanMemory::Found expected = {};
    for (int k = 0; k < memory.RecordLimit(); ++k) {
      if (k == lateIndex) {
        expected = {position, k, dataSize};
      }
      memory.Append(block, position, k == lateIndex ? late : chainId, 0xFFFF, dataSize, false);
      position += 16 + static_cast<std::uint64_t>(dataSize);
    }
    if (lateIndex >= 0) {
      ScanMemory::Found found = {};
      ASSERT_TRUE(memory.FindId(block, late, &found));
      EXPECT_EQ(found.index, expected.index);
      EXPECT_EQ(found.position, expected.position);
      EXPECT_EQ(found.dataSize, expected.dataSize);
    }
    ASSERT_FALSE(memory.HasRoom(block));
    block = memory.NextBlock(block, position, 0);
    ASSERT_EQ(block, coarsening < 7 ? 0 : ScanMemory::kNone);
  }
  // The next file starts with the smallest blocks again.
  EXPECT_EQ(ScanMemory::Claim(&owner).Coarsening(), 0);
  EXPECT_EQ(memory.RecordLimit(), 4096);
  ScanMemory::Release(&owner);
}

// The slot tests aim IDs at is one of the 8,192 of the ID table's first
// tier, and IDs spread over most of them.
TEST(ScanMemorySlotTest, AnIdStartsItsProbeInTheFirstTier) {
  std::set<std::size_t> slots;
  for (std::uint32_t id = 0; id < 20000; ++id) {
    const std::size_t slot = ScanMemory::IdSlotForTesting(0x5EED5EED12345678u, 0, id);
    ASSERT_LT(slot, 8192u) << id;
    slots.insert(slot);
  }
  EXPECT_GT(slots.size(), 7000u);
}

// Two readers in one process share the memory: each finds what it needs
// when the other has used the memory since.
TEST(ScanMemorySharingTest, TwoReadersTakeTurns) {
  ScratchDir dir;
  DiskSpec first;
  first.tracks = {MakeTrack(0, Join({MakeChain(5000, 0, kNoEnd, false), RealTrack(0, 0, 5, 0)}))};
  DiskSpec second;
  second.tracks = {MakeTrack(0, RealTrack(0, 0, 5, 40))};
  const std::string a = dir.Write("a.d88", BuildImage(ImageOf({first})));
  const std::string b = dir.Write("b.d88", BuildImage(ImageOf({second})));
  D88Image one;
  D88Image two;
  ASSERT_TRUE(one.Open(a.c_str()));
  ASSERT_TRUE(two.Open(b.c_str()));
  ASSERT_TRUE(one.SelectDisk(0));
  ASSERT_TRUE(two.SelectDisk(0));
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 1; r <= 5; ++r) {
      SCOPED_TRACE(r);
      Bytes dest(256, kGuardByte);
      ASSERT_EQ(one.ReadSector(0, {0, 0, r, 1}, dest.data(), 256), 256);
      EXPECT_EQ(dest, RealTrack(0, 0, 5, 0)[static_cast<std::size_t>(r - 1)].data);
      ASSERT_EQ(two.ReadSector(0, {0, 0, r, 1}, dest.data(), 256), 256);
      EXPECT_EQ(dest, RealTrack(0, 0, 5, 40)[static_cast<std::size_t>(r - 1)].data);
    }
  }
}

}  // namespace
