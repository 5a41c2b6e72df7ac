// The work the reader's design promises, counted: a record that any search
// has read is not read again, a block is read again at most once per batch of
// new IDs, the filter of block starts never answers "no" for a block that
// exists, a header after a far skip is read alone, and a file opened costs
// no pass over the memory's tables. The counts are the file reads and the
// bytes they bring, and the scan memory's own: records added to it, headers
// of its blocks read again, passes over its tables; on Linux also the bytes
// the system read for the process, which no stdio buffer may add to. Counts
// are exact; no time is measured.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cutter/Cutter.h"
#include "diskimage/D88Image.h"
#include "diskimage/ScanMemory.h"
#include "platform/FileSystem.h"
#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SearchedImage.h"
#include "tests/support/ToolRun.h"

namespace {

constexpr std::uint64_t kHeader = 688;
constexpr std::uint64_t kWindow = 65536;

struct Work {
  long reads;           // ReadFile calls
  std::uint64_t bytes;  // that they read
  long added;           // records the memory took
  long countHeaders;    // headers read again for the count test
  long askedHeaders;    // headers read again for asked IDs
};

bool operator==(const Work& a, const Work& b) {
  return a.reads == b.reads && a.bytes == b.bytes && a.added == b.added &&
         a.countHeaders == b.countHeaders && a.askedHeaders == b.askedHeaders;
}

void PrintTo(const Work& w, std::ostream* os) {
  *os << "{reads " << w.reads << ", bytes " << w.bytes << ", added " << w.added
      << ", count headers " << w.countHeaders << ", asked headers " << w.askedHeaders << "}";
}

// The work so far of the reads of the process and of the memory `image` holds.
Work WorkSoFar(const D88Image& image) {
  const ScanMemory::WorkForTesting& memory = ScanMemory::Of(&image).GetWorkForTesting();
  return {GetReadCountForTesting(), GetReadBytesForTesting(), memory.recordsAdded,
          memory.countHeaders, memory.askedHeaders};
}

Work Since(const Work& before, const Work& after) {
  return {after.reads - before.reads, after.bytes - before.bytes, after.added - before.added,
          after.countHeaders - before.countHeaders, after.askedHeaders - before.askedHeaders};
}

// One call of the reader and the work it costs.
struct Step {
  enum class Kind { kSector, kRun, kHeaders };
  Kind kind;
  int track;
  SectorId id;  // kHeaders: none
  int length;   // of the destination
  int result;
  Work work;
};

Step Sector(int track, SectorId id, int result, Work work) {
  return {Step::Kind::kSector, track, id, 256, result, work};
}
Step Run(int track, SectorId id, int length, Work work) {
  return {Step::Kind::kRun, track, id, length, length, work};
}
Step Headers(int track, int headers, Work work) {
  return {Step::Kind::kHeaders, track, {}, 16 * 256, 16 * headers, work};
}

struct WorkCase {
  std::string label;
  Bytes image;
  std::vector<Step> steps;
  int blockLimit = 0;  // the blocks the memory may hold; 0: all it has
};

void PrintTo(const WorkCase& c, std::ostream* os) {
  *os << c.label;
}

// R 1 to `count` of C c, H h, N 1, 256 bytes each, with the sector count
// `sectorCount`.
std::vector<SectorSpec> Records(int c, int h, int count, std::uint16_t sectorCount) {
  std::vector<SectorSpec> records;
  for (int r = 1; r <= count; ++r) {
    records.push_back(MakeSector(c, h, r, 1, DataOf(c * 32 + h * 16 + r, 0, 0, 256)));
    records.back().sectorCount = sectorCount;
  }
  return records;
}

// Tracks 0 to 3 all start at `chain`, which R 1 to `sectors` of each follow,
// track after track.
DiskSpec ChainBeforeFourTracks(std::vector<SectorSpec> chain, int sectors) {
  for (int t = 0; t < 4; ++t) {
    chain = Join({chain, Records(t / 2, t % 2, sectors, kNoEnd)});
  }
  DiskSpec disk = DiskOf({MakeTrack(0, chain)});
  for (int t = 1; t < 4; ++t) {
    disk.trackOffsetOverrides[t] = kHeader;
  }
  return disk;
}

// Tracks 0 to 3 start at one chain of 5,000 records of one ID and no data,
// and their own records R 1 to 3 follow it, track after track; track 4
// starts at the chain's record 100, track 5 at its record 2,000. Every search
// passes the chain. The file is 83,952 bytes; selecting the disk filled the
// window with its first 65,536.
WorkCase ChainSharedByTracks() {
  DiskSpec disk = ChainBeforeFourTracks(MakeChain(5000, 0, kNoEnd, false), 3);
  disk.trackOffsetOverrides[4] = kHeader + 100 * 16;
  disk.trackOffsetOverrides[5] = kHeader + 2000 * 16;
  return {"ChainSharedByTracks",
          BuildImage(ImageOf({disk})),
          {// Every record from the chain's record 100 on, and one window fill
           // of the rest of the file.
           Sector(4, {1, 1, 3, 1}, 256, {1, 83952 - kWindow, 4912, 0, 0}),
           // Records 0 to 99, up to the block that starts at record 100 (the
           // filter of block starts stops the loop there); then the sector's
           // data, at 80,704, which the window had left.
           Sector(0, {0, 0, 1, 1}, 256, {2, kWindow + (83952 - 80704), 100, 0, 0}),
           // All in memory, the data in the window.
           Sector(3, {1, 1, 3, 1}, 256, {}), Sector(1, {0, 1, 2, 1}, 256, {}),
           Sector(0, {0, 0, 1, 1}, 256, {}), Sector(4, {1, 1, 3, 1}, 256, {}),
           // The end of the file, met once: a read of nothing.
           Sector(2, {0, 0, 9, 1}, 0, {1, 0, 0, 0, 0}),
           // A start inside the first block reads that block again from there
           // (records 2,000 to 4,195) and no further.
           Sector(5, {1, 1, 3, 1}, 256, {1, 83952 - (kHeader + 2000 * 16), 2196, 0, 0}),
           Sector(5, {1, 1, 3, 1}, 256, {})}};
}

// 10 records of 8,191 bytes, 20 of 8,192 and the track's R 1 to 5 of 256: a
// skip of 8 KiB is far. A header after one that lies outside the window is
// read alone, 16 bytes; any other header outside it is read with a window
// fill. Selecting the disk filled the window with the first 8 records; the
// dense records from R 2 on take 1,088 bytes up to the end of the file.
// Track 1 starts at the 8 KiB record 2.
WorkCase FarRecords() {
  DiskSpec disk =
      DiskOf({MakeTrack(0, Join({MakeChain(10, 8191, kNoEnd, false),
                                 MakeChain(20, 8192, kNoEnd, true), Records(0, 0, 5, kNoEnd)}))});
  disk.trackOffsetOverrides[1] = kHeader + 10 * 8207 + 2 * 8208;
  return {"FarRecords",
          BuildImage(ImageOf({disk})),
          {// A fill at record 8 (it holds up to the 8 KiB record 5), the 8 KiB
           // records 6 to 19 and R 1 alone, a fill at R 2.
           Sector(0, {0, 0, 5, 1}, 256, {17, kWindow + 15 * 16 + 1088, 35, 0, 0}),
           // A start inside the block: its records again, the window filled at
           // the start (up to the 8 KiB record 9), records 10 to 19 and R 1
           // alone, a fill at R 2.
           Sector(1, {0, 0, 5, 1}, 256, {13, kWindow + 11 * 16 + 1088, 23, 0, 0}),
           Sector(0, {0, 0, 5, 1}, 256, {}),
           // As the search, with a fill at the start and a read of nothing at
           // the end.
           Headers(0, 35, {19, 2 * kWindow + 15 * 16 + 1088, 0, 0, 0}),
           // The far headers are those the first listing read: none again.
           Headers(1, 23, {3, kWindow + 1088, 0, 0, 0}),
           Headers(0, 35, {4, 2 * kWindow + 1088, 0, 0, 0})}};
}

// A chain of 64,000 distinct IDs, more than the ID table holds, then R 1 to
// 20: the records past the table keep only the IDs asked for, and the block
// that holds R 1 to 20 is read again once for the IDs asked since it was
// read. Track 1 starts at the chain's record 62,000. The file is 1,030,128
// bytes.
WorkCase MoreIdsThanTheTable() {
  DiskSpec disk =
      DiskOf({MakeTrack(0, Join({MakeChain(64000, 0, kNoEnd, true), Records(0, 0, 20, kNoEnd)}))});
  disk.trackOffsetOverrides[1] = kHeader + 62000 * 16;
  return {
      "MoreIdsThanTheTable",
      BuildImage(ImageOf({disk})),
      {// Records 62,000 to 62,500 (a record of no data), with one fill of
       // the window up to the end of the file.
       Sector(1, ChainIdOf(62500), 0, {1, 37440, 501, 0, 0}),
       // Everything else, in 16 window fills and a read of nothing at the
       // end: past the table from record 61,440 on, its records are
       // passed in one loop, up to track 1's block, which it joins.
       Sector(0, {0, 0, 21, 1}, 0, {17, 1030128 - kHeader, 63519, 0, 0}),
       // The 16 IDs of a run are asked together: the block is read again
       // once, its 2,020 headers from record 62,000 on in one fill.
       Run(0, {0, 0, 1, 1}, 16 * 256, {1, 37440, 0, 0, 2020}), Run(0, {0, 0, 1, 1}, 16 * 256, {}),
       // An ID asked before that reading, which the block does not hold:
       // the reading told.
       Sector(0, {0, 0, 21, 1}, 0, {}),
       // An ID asked alone: once, and from any track.
       Sector(0, {0, 0, 18, 1}, 256, {0, 0, 0, 0, 2020}), Sector(0, {0, 0, 18, 1}, 256, {}),
       Sector(1, {0, 0, 17, 1}, 256, {0, 0, 0, 0, 2020}), Sector(0, {0, 0, 17, 1}, 256, {})}};
}

// The image of MoreIdsThanTheTable, with track 1 at R 1 after the chain. Two
// IDs of the chain past the table's limit, those of records 62,500 and
// 63,000, are asked from track 1 first (which finds neither): when track 0's
// search then reads the chain, its block past the table keeps both, each
// with its own slot, and neither is read again.
WorkCase AskedIdsPastTheTable() {
  DiskSpec disk =
      DiskOf({MakeTrack(0, Join({MakeChain(64000, 0, kNoEnd, true), Records(0, 0, 20, kNoEnd)}))});
  disk.trackOffsetOverrides[1] = kHeader + 64000 * 16;
  return {
      "AskedIdsPastTheTable",
      BuildImage(ImageOf({disk})),
      {// R 1 to 20 in one fill of the window, and a read of nothing at the end.
       Sector(1, ChainIdOf(62500), 0, {2, 20 * 272, 20, 0, 0}), Sector(1, ChainIdOf(63000), 0, {}),
       // The chain up to record 63,000, in 16 fills of the window, the last
       // up to the end of the file.
       Sector(0, ChainIdOf(63000), 0, {16, 1030128 - kHeader, 63001, 0, 0}),
       Sector(0, ChainIdOf(63000), 0, {}), Sector(0, ChainIdOf(62500), 0, {})}};
}

// `ids` records (at most 255) whose C, H, R and N are each 0 to 3, in turn
// from C 0 H 0 R 0 N 0 on, none ending a search by its count.
std::vector<SectorSpec> IdsOfFourValues(int ids) {
  std::vector<SectorSpec> records;
  for (int id = 0; id < ids; ++id) {
    records.push_back(MakeSector(id & 3, id >> 2 & 3, id >> 4 & 3, id >> 6, {}));
    records.back().sectorCount = kNoEnd;
  }
  return records;
}

// `record` with the ID of `of`.
void TakeId(SectorSpec& record, const SectorSpec& of) {
  record.c = of.c;
  record.h = of.h;
  record.r = of.r;
  record.n = of.n;
}

// A block whose records after the ID table is full all have recent IDs
// keeps all its IDs in the table. Track 1 starts at `ids` records (at most
// 255) whose C, H, R and N are each 0 to 3, in turn from C 0 H 0 R 0 N 0
// on, so never C 3 H 3 R 3 N 3; then ten more of the last one's ID with
// 8 KiB of data each and a record of the count 0. Track 0 starts at a chain
// of 61,440 distinct IDs, which fills the table, and a record of the count
// 0. Track 1's search for the last ID stops at its first record, and one
// for C 3 H 3 R 3 N 3 after track 0's reads on with the ten, whose ID is a
// recent one: the block holds every ID it has, and not that one. How many
// IDs come first sets which of the recent IDs' entries holds the ten's; with
// `turns`, the ten take turns between the IDs of that many last records.
WorkCase RecentIdsPastAFullTable(const char* label, int ids, int turns = 1) {
  const std::vector<SectorSpec> block = IdsOfFourValues(ids);
  const SectorSpec last = block.back();
  std::vector<SectorSpec> far = MakeChain(10, 8192, kNoEnd, false);
  for (std::size_t k = 0; k < far.size(); ++k) {
    const SectorSpec& of = block[block.size() - static_cast<std::size_t>(turns) +
                                 (k + 1) % static_cast<std::size_t>(turns)];
    TakeId(far[k], of);
  }
  std::vector<SectorSpec> end = MakeChain(1, 0, 0, false);
  DiskSpec disk =
      DiskOf({MakeTrack(0, Join({MakeChain(61440, 0, kNoEnd, true), end, block, far, end}))});
  disk.trackOffsetOverrides[1] = kHeader + 61441 * 16;
  return {label,
          BuildImage(ImageOf({disk})),
          {// One fill of the window at track 1's start.
           Sector(1, {last.c, last.h, last.r, last.n}, 0, {1, kWindow, ids, 0, 0}),
           // The chain, in 16 fills.
           Sector(0, {0, 0, 9, 1}, 0, {16, 16 * kWindow, 61440, 0, 0}),
           // The ten: past the window, the headers of the last two and of the
           // record of the count 0 are read alone.
           Sector(1, {3, 3, 3, 3}, 0, {3, 3 * 16, 10, 0, 0}), Sector(1, {3, 3, 3, 3}, 0, {})}};
}

// As RecentIdsPastAFullTable, with twenty records in place of the ten,
// without data, taking turns between the last two IDs, and with counts that
// change on every record, so that the block is past its runs and they join
// it in one step: the block still holds every ID it has, and C 3 H 3 R 3 N 3
// is not read for again.
WorkCase RecentIdsPastAFullTableInOneStep() {
  const std::vector<SectorSpec> block = IdsOfFourValues(255);
  std::vector<SectorSpec> twenty = MakeChain(20, 0, kNoEnd, false);
  for (std::size_t k = 0; k < twenty.size(); ++k) {
    const SectorSpec& of = block[block.size() - 2 + (k + 1) % 2];
    TakeId(twenty[k], of);
    twenty[k].sectorCount = static_cast<std::uint16_t>(kNoEnd - 1 - 2 * k);
  }
  std::vector<SectorSpec> end = MakeChain(1, 0, 0, false);
  DiskSpec disk =
      DiskOf({MakeTrack(0, Join({MakeChain(61440, 0, kNoEnd, true), end, block, twenty, end}))});
  disk.trackOffsetOverrides[1] = kHeader + 61441 * 16;
  return {"RecentIdsPastAFullTableInOneStep",
          BuildImage(ImageOf({disk})),
          {// Track 1's records to the end of the file, in one read.
           Sector(1, {2, 3, 3, 3}, 0, {1, 4416, 255, 0, 0}),
           // The chain, in 16 fills, the last up to the end of the file.
           Sector(0, {0, 0, 9, 1}, 0, {16, 987472, 61440, 0, 0}),
           // The twenty, from the window, and nothing read again.
           Sector(1, {3, 3, 3, 3}, 0, {0, 0, 20, 0, 0}), Sector(1, {3, 3, 3, 3}, 0, {})}};
}

// A chain of 64,000 distinct IDs, then the 64 sectors of a run over the
// range 1 to 16: R 1 to 16 of C 0 H 0, C 0 H 1, C 1 H 0 and C 1 H 1. Tracks
// 0 to 3 all start at the chain. The run needs all 64, and all are asked
// before it starts, so the block past the table that holds them is read
// again once, not again for the last.
WorkCase ARunOf64Sectors() {
  const DiskSpec disk = ChainBeforeFourTracks(MakeChain(64000, 0, kNoEnd, true), 16);
  return {"ARunOf64Sectors",
          BuildImage(ImageOf({disk})),
          {// The whole file: the window fills after the first and a read of
           // nothing at the end; the table is full from record 61,440 on.
           Sector(0, {0, 0, 17, 1}, 0, {16, 1042096 - kWindow, 64064, 0, 0}),
           // Records 61,440 to 64,063 read again once, in one fill from the
           // first of them to the end of the file.
           Run(0, {0, 0, 1, 1}, 64 * 256, {1, 1042096 - (kHeader + 61440 * 16), 0, 0, 2624}),
           Run(0, {0, 0, 1, 1}, 64 * 256, {})}};
}

// 2,600 records of distinct IDs, then a chain of 1,000 records whose sector
// counts take turns between 3,000 and 3,002, more runs than a block keeps,
// then R 1 to 3. Track 9 starts at the chain, tracks 0 to 4 at the first
// records: the chain's block is reached with the index 2,600 - track, inside
// the range of its keys, and its headers are read again once for each, up to
// the record that ends that search, the one whose count - 1 - its place is
// that index: records 401, 400, 403, 402 and 405 of the chain, for tracks 0
// to 4.
WorkCase CountsPastTheRuns() {
  std::vector<SectorSpec> chain = MakeChain(1000, 0, 0, false);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    chain[k].sectorCount = static_cast<std::uint16_t>(k % 2 == 0 ? 3000 : 3002);
  }
  DiskSpec disk = DiskOf(
      {MakeTrack(0, Join({MakeChain(2600, 0, kNoEnd, true), chain, Records(0, 0, 3, kNoEnd)}))});
  for (int t = 1; t < 5; ++t) {
    disk.trackOffsetOverrides[t] = kHeader + static_cast<std::uint32_t>(t) * 16;
  }
  disk.trackOffsetOverrides[9] = kHeader + 2600 * 16;
  return {"CountsPastTheRuns",
          BuildImage(ImageOf({disk})),
          {// The whole file lies in the window: the chain and R 1 to 3, and a
           // read of nothing at the end.
           Sector(9, {0, 0, 9, 1}, 0, {1, 0, 1003, 0, 0}),
           // The window again, the records before the chain, and the chain's
           // headers up to record 401 once.
           Sector(0, {0, 0, 9, 1}, 0, {1, 58416, 2600, 402, 0}),
           // Each start inside the first block reads it again from there.
           Sector(1, {0, 0, 9, 1}, 0, {0, 0, 2599, 401, 0}),
           // The block keeps 4 answers: track 9's and those of tracks 0 to 2.
           Sector(2, {0, 0, 9, 1}, 0, {0, 0, 2598, 404, 0}), Sector(0, {0, 0, 9, 1}, 0, {}),
           // A fifth replaces the oldest, track 9's, whose index of 0 lies
           // outside the keys: no reading needs it.
           Sector(3, {0, 0, 9, 1}, 0, {0, 0, 2597, 403, 0}), Sector(0, {0, 0, 9, 1}, 0, {}),
           Sector(9, {0, 0, 9, 1}, 0, {}),
           // A sixth replaces track 0's, which is then read again.
           Sector(4, {0, 0, 9, 1}, 0, {0, 0, 2596, 406, 0}), Sector(1, {0, 0, 9, 1}, 0, {}),
           Sector(0, {0, 0, 9, 1}, 0, {0, 0, 0, 402, 0})}};
}

// The image of CountsPastTheRuns, but the chain's counts make 7 runs of 143
// records, 3,000, 3,010 and so on: few enough that the block keeps them all
// (one more than these would be too many), so that its runs answer where each
// search ends, and no header is read again. Track 0's search ends at record
// 419 of the chain, of count 3,020.
WorkCase CountsInTheRuns() {
  WorkCase c = CountsPastTheRuns();
  c.label = "CountsInTheRuns";
  std::vector<SectorSpec> chain = MakeChain(1000, 0, 0, false);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    chain[k].sectorCount = static_cast<std::uint16_t>(3000 + 10 * (k / 143));
  }
  DiskSpec disk = DiskOf(
      {MakeTrack(0, Join({MakeChain(2600, 0, kNoEnd, true), chain, Records(0, 0, 3, kNoEnd)}))});
  disk.trackOffsetOverrides[9] = kHeader + 2600 * 16;
  c.image = BuildImage(ImageOf({disk}));
  c.steps = {Sector(9, {0, 0, 9, 1}, 0, {1, 0, 1003, 0, 0}),
             Sector(0, {0, 0, 9, 1}, 0, {1, 58416, 2600, 0, 0})};
  return c;
}

// The image of CountsInTheRuns with one run more: 8 runs of 125 records,
// 3,000, 3,010 and so on, and R 1 to 3 a ninth, more than a block keeps. The
// chain's block is then past its runs, and track 0's search, which ends at
// record 429 of the chain, of count 3,030, reads its headers up to there
// again.
WorkCase CountsOneRunPastTheRuns() {
  WorkCase c = CountsInTheRuns();
  c.label = "CountsOneRunPastTheRuns";
  std::vector<SectorSpec> chain = MakeChain(1000, 0, 0, false);
  for (std::size_t k = 0; k < chain.size(); ++k) {
    chain[k].sectorCount = static_cast<std::uint16_t>(3000 + 10 * (k / 125));
  }
  DiskSpec disk = DiskOf(
      {MakeTrack(0, Join({MakeChain(2600, 0, kNoEnd, true), chain, Records(0, 0, 3, kNoEnd)}))});
  disk.trackOffsetOverrides[9] = kHeader + 2600 * 16;
  c.image = BuildImage(ImageOf({disk}));
  c.steps = {Sector(9, {0, 0, 9, 1}, 0, {1, 0, 1003, 0, 0}),
             Sector(0, {0, 0, 9, 1}, 0, {1, 58416, 2600, 430, 0})};
  return c;
}

// A block ends after 64 records of far data. 10 records of no data and 100
// of 8 KiB, all of one ID, whose counts take turns between 60,000 and
// 60,001: more runs than a block keeps, so that the records the window holds
// join it in one step. Then R 1 to 5; track 1 starts at the 8 KiB record 1.
// Track 0's search puts the 8 KiB records 0 to 63 in one block and the rest
// in the next.
WorkCase FarRecordsEndABlock() {
  std::vector<SectorSpec> chain =
      Join({MakeChain(10, 0, 0, false), MakeChain(100, 8192, 0, false)});
  for (std::size_t k = 0; k < chain.size(); ++k) {
    chain[k].sectorCount = static_cast<std::uint16_t>(k % 2 == 0 ? 60000 : 60001);
  }
  DiskSpec disk = DiskOf({MakeTrack(0, Join({chain, Records(0, 0, 5, kNoEnd)}))});
  disk.trackOffsetOverrides[1] = kHeader + 10 * 16 + 8208;
  return {"FarRecordsEndABlock",
          BuildImage(ImageOf({disk})),
          {// The window from selecting the disk holds the headers up to the
           // 8 KiB record 7; those of the 8 KiB records 8 to 99 and R 1 are
           // read alone, and a fill at R 2 holds the rest of the file, 1,088
           // bytes.
           Sector(0, {0, 0, 5, 1}, 256, {94, 93 * 16 + 1088, 115, 0, 0}),
           // A fill at the 8 KiB record 1 holds the headers up to record 8;
           // those of records 9 to 63 are read alone, up to the next block,
           // which holds the rest; then R 5's data, which that fill left.
           Sector(1, {0, 0, 5, 1}, 256, {57, kWindow + 55 * 16 + 256, 63, 0, 0}),
           Sector(1, {0, 0, 5, 1}, 256, {})}};
}

// A run asks for the IDs of its sectors ahead, up to 64 of them, and no
// more: the image of MoreIdsThanTheTable, whose block from record 62,000 on
// is read again for an ID asked since it was read. A run of 16 sectors asks
// for R 1 to 16 of track 0; the sector after them, R 1 of track 1, is asked
// later. A run of 65 (which ends after R 16) asks for the 64 sectors of
// tracks 0 to 3; R 1 of track 4 is asked later.
WorkCase IdsAskedAhead() {
  WorkCase c = MoreIdsThanTheTable();
  c.label = "IdsAskedAhead";
  c.steps = {// Everything after the window of the disk's selection: 15 fills and a
             // read of nothing at the end.
             Sector(0, {0, 0, 21, 1}, 0, {16, 1030128 - kWindow, 64020, 0, 0}),
             // The block from record 61,440 on is read again for R 1 to 16, its
             // 2,580 headers in one fill.
             Run(0, {0, 0, 1, 1}, 16 * 256, {1, 1030128 - (kHeader + 61440 * 16), 0, 0, 2580}),
             // Asked since: the block again, from the window.
             Sector(0, {0, 1, 1, 1}, 0, {0, 0, 0, 0, 2580}),
             // R 1 to 16 from memory, then R 1 of track 1 from its start at record
             // 62,000: a new block of 2,020 records from the window, and a read of
             // nothing at the end.
             {Step::Kind::kRun, 0, {0, 0, 1, 1}, 65 * 256, 16 * 256, {1, 0, 2020, 0, 0}},
             // The 64 IDs the run asked for: the block again, once, in one fill,
             // for the 63rd, and with it for the 64th.
             Sector(0, {1, 1, 15, 1}, 0, {1, 1030128 - (kHeader + 61440 * 16), 0, 0, 2580}),
             Sector(0, {1, 1, 16, 1}, 0, {}),
             // The 65th was not asked for: the block again, from the window.
             Sector(0, {2, 0, 1, 1}, 0, {0, 0, 0, 0, 2580})};
  return c;
}

// 32 IDs whose probes start at one slot of the ID table, then R 1 to 3: a
// probe passes as many slots as that, so that the last of them is found in
// the table, with no record read again.
WorkCase IdsOfOneSlot() {
  constexpr std::uint64_t kSeed = 0x5EED5EED12345678u;
  const std::size_t target = ScanMemory::IdSlotForTesting(kSeed, 0, 0xFE000000u);
  std::vector<SectorSpec> records;
  SectorId last = {};
  for (std::uint32_t low = 0; records.size() < 32 && low < (1u << 24); ++low) {
    if (ScanMemory::IdSlotForTesting(kSeed, 0, low | 0xFE000000u) == target) {
      last = {static_cast<int>(low & 0xFF), static_cast<int>(low >> 8 & 0xFF),
              static_cast<int>(low >> 16), 0xFE};
      records.push_back(MakeSector(last.c, last.h, last.r, last.n, {}));
      records.back().sectorCount = kNoEnd;
    }
  }
  DiskSpec disk = DiskOf({MakeTrack(0, Join({records, Records(0, 0, 3, kNoEnd)}))});
  return {"IdsOfOneSlot",
          BuildImage(ImageOf({disk})),
          {Sector(0, {0, 0, 9, 1}, 0, {1, 0, 35, 0, 0}), Sector(0, last, 0, {})}};
}

// The ID table holds 61,440 IDs, each tier filled to half before the next
// opens: a chain of 56,000 distinct IDs fits whole, so that an ID of it asked
// after it was read is found in the table, with no block read again.
WorkCase IdsThatFitTheTable() {
  DiskSpec disk =
      DiskOf({MakeTrack(0, Join({MakeChain(56000, 0, kNoEnd, true), Records(0, 0, 5, kNoEnd)}))});
  return {"IdsThatFitTheTable",
          BuildImage(ImageOf({disk})),
          {// The file after the window of the disk's selection, 898,048
           // bytes in all: 13 fills and a read of nothing at the end.
           Sector(0, {0, 0, 9, 1}, 0, {14, 898048 - kWindow, 56005, 0, 0}),
           // A record of no data, found in the table.
           Sector(0, ChainIdOf(55000), 0, {})}};
}

// A block whose counts change more often than its runs keep, with keys (count
// - 1 - place) of 980 to 1,001 and one of 3,979, reached with the index 2,500:
// inside the range of its keys, but in no bucket of 1,024 keys that holds
// one, so no record ends the search and the block's headers are not read
// again. 2,500 records of one ID lead to it from track 0, and track 9 starts
// at it.
WorkCase AnIndexInAnEmptyBucketOfKeys() {
  std::vector<SectorSpec> counted = MakeChain(21, 0, 0, false);
  for (std::size_t k = 0; k < counted.size(); ++k) {
    counted[k].sectorCount = static_cast<std::uint16_t>(k % 2 == 0 ? 1000 : 1002);
  }
  counted.back().sectorCount = 4000;
  DiskSpec disk = DiskOf(
      {MakeTrack(0, Join({MakeChain(2500, 0, kNoEnd, false), counted, Records(0, 0, 3, kNoEnd)}))});
  disk.trackOffsetOverrides[9] = kHeader + 2500 * 16;
  return {"AnIndexInAnEmptyBucketOfKeys",
          BuildImage(ImageOf({disk})),
          {// The whole file lies in the window: its 24 records, and a read of
           // nothing at the end.
           Sector(9, {0, 0, 9, 1}, 0, {1, 0, 24, 0, 0}),
           // The window again from track 0's start, and its 2,500 records.
           Sector(0, {0, 0, 9, 1}, 0, {1, 41840 - kHeader, 2500, 0, 0})}};
}

// A block is full after 4,096 records: the next one begins with the index
// of its first record, 4,096 from track 0, whose answer to the count test it
// keeps. 4,096 records of one ID, then 2,000 whose counts take turns between
// 5,000 and 5,002, more runs than a block keeps, then R 1 to 3: from track 0
// the count of record 5,001 ends the search. A second search knows that from
// the second block, and reads no header again.
WorkCase ASecondBlockKeepsItsIndex() {
  std::vector<SectorSpec> counted = MakeChain(2000, 0, 0, false);
  for (std::size_t k = 0; k < counted.size(); ++k) {
    counted[k].sectorCount = static_cast<std::uint16_t>(k % 2 == 0 ? 5000 : 5002);
  }
  const DiskSpec disk = DiskOf(
      {MakeTrack(0, Join({MakeChain(4096, 0, kNoEnd, false), counted, Records(0, 0, 3, kNoEnd)}))});
  return {"ASecondBlockKeepsItsIndex",
          BuildImage(ImageOf({disk})),
          {// The window of the disk's selection holds records 0 to 4,052; one
           // fill holds the rest of the file.
           Sector(0, {0, 0, 9, 1}, 0, {1, 99040 - kWindow, 5002, 0, 0}),
           Sector(0, {0, 0, 8, 1}, 0, {})}};
}

// A memory of two blocks, which a chain of 9,000 records of one ID, then R 1
// to 3, fills at record 8,192: it starts afresh with blocks of 8,192 records
// and reads on into the first of them. A search from the start then reads
// the 8,192 records before it once more, into the second, and the searches
// after it read none: the lookups read the chain less than twice, where
// each would read it past the first two blocks again.
WorkCase RecordsPastAFullMemory() {
  const DiskSpec disk =
      DiskOf({MakeTrack(0, Join({MakeChain(9000, 0, kNoEnd, false), Records(0, 0, 3, kNoEnd)}))});
  return {"RecordsPastAFullMemory",
          BuildImage(ImageOf({disk})),
          {// Past the window of the disk's selection, fills up to the end of
           // the file and a read of nothing there; every record added once.
           Sector(0, {0, 0, 9, 1}, 0, {3, 145504 - kWindow, 9003, 0, 0}),
           // The 8,192 records before the new first block again, in two
           // fills, and R 3's data.
           Sector(0, {0, 0, 3, 1}, 256, {3, 2 * kWindow + 256, 8192, 0, 0}),
           // From memory: only R 2's data, with the rest of the file.
           Sector(0, {0, 0, 2, 1}, 256, {1, 528, 0, 0, 0}), Sector(0, {0, 0, 9, 1}, 0, {})},
          2};
}

// A memory of five blocks, a chain of 6,000 records of one ID from track 0,
// then R 1 to 3, and tracks 1 to 4 of R 1 to 3 each. A lookup of C 0 H 0 R 9
// N 9 finds its record at the chain's record 10, leaving the first block
// open; tracks 1 to 4 take the other four. The next lookup from track 0 fills
// the first block: the memory, taken by starts, starts afresh at the same
// size and reads on into its first block. Each start after that takes a
// block again, and reads what lies before the next known block once more:
// from track 0 the chain's first 4,096 records, then nothing. A plain search
// past the full memory would read the chain's last 1,904 records again for
// every lookup from track 0.
WorkCase StartsTakeTheMemory() {
  std::vector<SectorSpec> chain = MakeChain(6000, 0, kNoEnd, false);
  chain[10] = MakeSector(0, 0, 9, 9, Bytes(256, 0x99));
  chain[10].sectorCount = kNoEnd;
  std::vector<TrackSpec> tracks = {MakeTrack(0, Join({chain, Records(0, 0, 3, kNoEnd)}))};
  for (int t = 1; t < 5; ++t) {
    tracks.push_back(MakeTrack(t, Records(t / 2, t % 2, 3, 3)));
  }
  return {
      "StartsTakeTheMemory",
      BuildImage(ImageOf({DiskOf(tracks)})),
      {// In the window of the disk's selection; the fill at track 1
       // holds the rest of the file.
       Sector(0, {0, 0, 9, 9}, 256, {0, 0, 11, 0, 0}),
       Sector(1, {0, 1, 1, 1}, 256, {1, 3264, 1, 0, 0}),
       Sector(2, {1, 0, 1, 1}, 256, {0, 0, 1, 0, 0}), Sector(3, {1, 1, 1, 1}, 256, {0, 0, 1, 0, 0}),
       Sector(4, {2, 0, 1, 1}, 256, {0, 0, 1, 0, 0}),
       // Records 11 to 6,002, across the fresh start.
       Sector(0, {0, 0, 3, 1}, 256, {2, 99904, 5992, 0, 0}),
       // The first 4,096 again, into a block that meets the fresh first.
       Sector(0, {0, 0, 2, 1}, 256, {2, 100336, 4096, 0, 0}),
       Sector(0, {0, 0, 1, 1}, 256, {0, 0, 0, 0, 0}), Sector(1, {0, 1, 2, 1}, 256, {0, 0, 2, 0, 0}),
       // From memory: only the window at record 10 again.
       Sector(0, {0, 0, 9, 9}, 256, {1, kWindow, 0, 0, 0})},
      5};
}

// 245 records of 8 to 12 KiB at irregular positions, and R 1 to 5: a listing
// reads the header after each far skip alone, and the cache of headers keeps
// each by its position, so that a second listing reads only those whose slot
// another took.
WorkCase ManyFarHeaders() {
  std::vector<SectorSpec> far = MakeChain(245, 0, kNoEnd, false);
  for (std::size_t k = 0; k < far.size(); ++k) {
    far[k].data = Bytes(8192 + (k * 2654435761u) % 4096, 0x33);
  }
  const DiskSpec disk = DiskOf({MakeTrack(0, Join({far, Records(0, 0, 5, kNoEnd)}))});
  return {"ManyFarHeaders",
          BuildImage(ImageOf({disk})),
          {// The window of the disk's selection holds the first 7 headers; the
           // next 239 are read alone, R 2 to 5 with a fill of 1,088 bytes, and
           // a read of nothing at the end.
           Headers(0, 250, {241, 239 * 16 + 1088, 0, 0, 0}),
           // The window again at the start, the fill at R 2 and the end, and
           // the 3 headers whose slot a later one took (under the test's seed).
           Headers(0, 250, {6, kWindow + 1088 + 3 * 16, 0, 0, 0})}};
}

// R 1 with 64,816 bytes, a far skip, puts R 2's header in the last 16 bytes
// of the window that selecting the disk filled: it is taken from there, and
// only R 2's data, past the window, takes a read.
WorkCase HeaderAtTheWindowsEnd() {
  std::vector<SectorSpec> records = Records(0, 0, 2, kNoEnd);
  records[0].data = Bytes(64816, 0x11);
  return {"HeaderAtTheWindowsEnd",
          BuildImage(ImageOf({DiskOf({MakeTrack(0, records)})})),
          {Sector(0, {0, 0, 2, 1}, 256, {1, 256, 2, 0, 0})}};
}

std::vector<WorkCase> WorkCases() {
  return {ChainSharedByTracks(),
          FarRecords(),
          MoreIdsThanTheTable(),
          AskedIdsPastTheTable(),
          RecentIdsPastAFullTable("RecentIdsPastAFullTable", 255),
          RecentIdsPastAFullTable("RecentIdsPastAFullTableInTheThirdEntry", 252),
          RecentIdsPastAFullTable("RecentIdsPastAFullTableInTheFourthEntry", 253),
          RecentIdsPastAFullTable("RecentIdsPastAFullTableInTheFirstEntry", 254),
          RecentIdsPastAFullTable("RecentIdsPastAFullTableTakingTurns", 255, 2),
          RecentIdsPastAFullTableInOneStep(),
          ARunOf64Sectors(),
          CountsPastTheRuns(),
          CountsInTheRuns(),
          CountsOneRunPastTheRuns(),
          AnIndexInAnEmptyBucketOfKeys(),
          FarRecordsEndABlock(),
          IdsAskedAhead(),
          IdsThatFitTheTable(),
          IdsOfOneSlot(),
          HeaderAtTheWindowsEnd(),
          ASecondBlockKeepsItsIndex(),
          RecordsPastAFullMemory(),
          StartsTakeTheMemory(),
          ManyFarHeaders()};
}

class ReadWorkTest : public testing::TestWithParam<WorkCase> {
 protected:
  // A fixed hash: which IDs find a slot does not change from run to run.
  MemorySettingsForTest m_settings{0x5EED5EED12345678u, GetParam().blockLimit};
  SearchedImage m_image;
};

TEST_P(ReadWorkTest, EachStepCostsThis) {
  const WorkCase& c = GetParam();
  ASSERT_TRUE(m_image.Open(c.image));
  ASSERT_TRUE(m_image.Select(0));
  D88Image& image = m_image.Image();
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const Step& step = c.steps[i];
    Bytes dest(static_cast<std::size_t>(step.length), kGuardByte);
    const Work before = WorkSoFar(image);
    int got = 0;
    switch (step.kind) {
      case Step::Kind::kSector:
        got = image.ReadSector(step.track, step.id, dest.data(), step.length);
        break;
      case Step::Kind::kRun:
        got = image.ReadSectors(step.track, step.id, dest.data(), step.length);
        break;
      case Step::Kind::kHeaders:
        got = image.GetSectorHeaders(step.track, dest.data(), step.length);
        break;
    }
    EXPECT_EQ(got, step.result);
    EXPECT_EQ(Since(before, WorkSoFar(image)), step.work);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadWorkTest, testing::ValuesIn(WorkCases()),
                         [](const testing::TestParamInfo<WorkCase>& info) {
                           return info.param.label;
                         });

// A claim of the memory (each file opened) finds its tables free by their
// epoch: only a wrap of the epoch, once in 65,536 claims, clears them.
TEST(ReadWorkMemoryTest, OnlyAWrapOfTheEpochClearsTheTables) {
  static const int owner = 0;
  long cleared = 0;
  for (int k = 0; k < 65536; ++k) {
    cleared += ScanMemory::Claim(&owner).GetWorkForTesting().tablesCleared;
    ASSERT_LE(cleared, 1) << "claim " << k;
  }
  EXPECT_EQ(cleared, 1);
  ScanMemory::Release(&owner);
}

// The tables cleared at the wrap hold nothing that a later epoch could take
// for its own, whatever the epoch's bytes: 256 claims after the wrap the
// epoch is 0x0101, and every asked ID and block start still finds a slot.
TEST(ReadWorkMemoryTest, TablesClearedAtTheWrapAreFreeForEveryLaterEpoch) {
  static const int owner = 0;
  for (int k = 0; ScanMemory::Claim(&owner).GetWorkForTesting().tablesCleared == 0; ++k) {
    ASSERT_LT(k, 65536) << "no wrap of the epoch";
  }
  for (int k = 0; k < 255; ++k) {
    ScanMemory::Claim(&owner);
  }
  ScanMemory& memory = ScanMemory::Claim(&owner);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(memory.Ask(0x01010101u + static_cast<std::uint32_t>(k)), k);
  }
  EXPECT_EQ(memory.NewBlock(kHeader, 0), 0);
  EXPECT_EQ(memory.BlockAt(kHeader), 0);
  ScanMemory::Release(&owner);
}

// What d88cut -q costs, in process, on `image` with the options `option`:
// the reads and their bytes, and the records the memory took.
Work CutWork(const Bytes& image, const char* option, int* status) {
  ScratchDir dir;
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  dir.Write("image.d88", image);
  std::string args[] = {"d88cut", option, "image.d88"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
  const long reads = GetReadCountForTesting();
  const std::uint64_t bytes = GetReadBytesForTesting();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  *status = CutterMain(3, argv);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  const Work work = Since({reads, bytes, 0, 0, 0}, WorkSoFar(g_image));
  CloseCutterImage();
  std::filesystem::current_path(saved);
  return work;
}

// d88cut's own lookups on the demo set, in process: 99 records, each read
// once, in 15 reads.
TEST(ReadWorkDemoTest, TheDemoSet) {
  int status = -1;
  const Work work =
      CutWork(BuildImage(ImageOf({MakeDiskB(1), MakeDiskA(2), MakeDiskD(3)})), "-q", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(work, (Work{15, 14 * kWindow, 99, 0, 0}));
}

// A probe reads the 1,024 bytes it tests, not the rest of a longer sector:
// disk B's probe sector holds 2,048 bytes, and its first 1,024 end where the
// window that selecting the disk filled ends, at 65,536. The dry run reads
// the first 65,536 bytes for the directory, nothing where a second disk
// would begin, and the first 65,536 again for the selection; the probe and
// the cut of PROG find their bytes in that window.
TEST(ReadWorkDemoTest, AProbeReadsOnlyWhatItTests) {
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, {MakeSector(0, 0, 1, 6, Bytes(65536 - 1024 - 688 - 32, 0x11))}),
                 MakeTrack(1, {MakeSector(0, 1, 1, 3, Bytes(2048, 0x22))})};
  const Bytes image = BuildImage(ImageOf({disk}));
  ASSERT_EQ(image.size(), 65536u + 1024u);
  int status = -1;
  const Work work = CutWork(image, "-nq", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(work, (Work{3, 2 * kWindow, 1, 0, 0}));
}

#if defined(__linux__)

// The bytes the system has read for the process (rchar of /proc/self/io),
// less those of the reading of that file itself, which `*own` gets.
std::uint64_t SystemReadBytes(long* own) {
  char text[1024];
  const int fd = open("/proc/self/io", O_RDONLY);
  const ssize_t got = fd < 0 ? -1 : read(fd, text, sizeof text - 1);
  if (fd >= 0) {
    close(fd);
  }
  *own = got;
  if (got <= 0) {
    return 0;
  }
  text[got] = '\0';
  const char* rchar = std::strstr(text, "rchar: ");
  return rchar != nullptr ? std::strtoull(rchar + 7, nullptr, 10) : 0;
}

// A pipe that holds all of `image`, as a stream; null when it cannot.
std::FILE* PipeHolding(const Bytes& image) {
  int fds[2];
  if (pipe(fds) != 0) {
    return nullptr;
  }
  const bool written =
      fcntl(fds[1], F_SETPIPE_SZ, 1 << 20) >= static_cast<int>(image.size()) &&
      write(fds[1], image.data(), image.size()) == static_cast<ssize_t>(image.size());
  close(fds[1]);
  std::FILE* stream = written ? fdopen(fds[0], "rb") : nullptr;
  if (stream == nullptr) {
    close(fds[0]);
  }
  return stream;
}

// The image's file has no stdio buffer, a piped image's copy neither: the
// system reads just the bytes the reads ask for, the 16 of each header after
// a far skip too, not the block of the file around them.
TEST(ReadWorkSystemTest, TheSystemReadsWhatTheReadsAsk) {
  if (ToolsRunUnderAnEmulator()) {
    GTEST_SKIP() << "the emulator's own reads count in /proc/self/io";
  }
  const MemorySettingsForTest settings{0x5EED5EED12345678u, 0};
  const Bytes image = FarRecords().image;
  ScratchDir dir;
  const std::string path = dir.Write("image.d88", image);
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "piped" : "a file");
    D88Image reader;
    if (piped) {
      std::FILE* stream = PipeHolding(image);
      if (stream == nullptr) {
        GTEST_SKIP() << "no pipe holds the image";
      }
      ASSERT_TRUE(reader.OpenStream(stream, 0));
    } else {
      ASSERT_TRUE(reader.Open(path.c_str()));
    }
    ASSERT_TRUE(reader.SelectDisk(0));
    long own = 0;
    const std::uint64_t before = SystemReadBytes(&own);
    const std::uint64_t asked = GetReadBytesForTesting();
    Bytes dest(16 * 256, kGuardByte);
    EXPECT_EQ(reader.ReadSector(0, {0, 0, 5, 1}, dest.data(), 256), 256);
    EXPECT_EQ(reader.GetSectorHeaders(0, dest.data(), 16 * 256), 16 * 35);
    const std::uint64_t read = GetReadBytesForTesting() - asked;
    long ownAfter = 0;
    const std::uint64_t after = SystemReadBytes(&ownAfter);
    ASSERT_GT(own, 0);
    ASSERT_GT(read, 0u);
    EXPECT_EQ(after - before - static_cast<std::uint64_t>(own), read);
  }
}

#else

TEST(ReadWorkSystemTest, TheSystemReadsWhatTheReadsAsk) {
  GTEST_SKIP() << "only Linux counts a process's read bytes (/proc/self/io)";
}

#endif

}  // namespace
