// Many lookups on one selected disk: the reader remembers how far it has read
// the records from each track start, and every answer must still be the one a
// search from the track's first record gives, whatever came before it. Each
// case is an image with long runs of records ("chains") that no lookup
// matches, and lookups with their exact answers; the lookups run in order, in
// order again, and in reverse order after the disk is selected again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/D88Image.h"
#include "platform/FileSystem.h"
#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ReadExpectations.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SearchedImage.h"

namespace {

constexpr std::size_t kHeader = 688;

// Records R 1 to `count` of C 0, H `h`, N 1 with `size` bytes of DataOf(tag + r),
// each with the sector count `count` (its own track's length).
std::vector<SectorSpec> Records(int h, int count, int tag, std::size_t size = 256) {
  std::vector<SectorSpec> records;
  for (int r = 1; r <= count; ++r) {
    records.push_back(MakeSector(0, h, r, 1, DataOf(tag + r, 0, 0, size)));
    records.back().sectorCount = static_cast<std::uint16_t>(count);
  }
  return records;
}

struct Lookup {
  int disk;
  int track;
  int c, h, r, n;
  int maxLen;
  int result;
  Bytes arrived;
  bool hitEnd;
};

Lookup Found(int disk, int track, int h, int r, Bytes data, int maxLen = 256) {
  const int result =
      static_cast<int>(data.size()) < maxLen ? static_cast<int>(data.size()) : maxLen;
  data.resize(static_cast<std::size_t>(result));
  return {disk, track, 0, h, r, 1, maxLen, result, std::move(data), false};
}

Lookup Missing(int disk, int track, int h, int r, bool hitEnd) {
  return {disk, track, 0, h, r, 1, 256, 0, {}, hitEnd};
}

Lookup ChainRecord(int disk, int track, int k, int dataSize) {
  const SectorId id = ChainIdOf(k);
  return {disk, track, id.c, id.h, id.r, id.n, 256, dataSize, Bytes(std::size_t(dataSize), 0),
          false};
}

struct ChainCase {
  std::string label;
  Bytes image;
  std::vector<Lookup> lookups;
};

void PrintTo(const ChainCase& c, std::ostream* os) {
  *os << c.label;
}

// Track 0: a chain of 5,000 records of one ID, then R 1 to 3 (counts of 3, so
// the search runs on past them), then track 1's R 1 to 2, then the end of the
// file.
ChainCase LongChain() {
  const std::vector<SectorSpec> own = Records(0, 3, 10);
  const std::vector<SectorSpec> next = Records(1, 2, 20);
  return {"LongChain",
          BuildImage(ImageOf({DiskOf({MakeTrack(0, Join({MakeChain(5000, 0, kNoEnd, false), own})),
                                      MakeTrack(1, next)})})),
          {Found(0, 0, 0, 3, DataOf(13, 0, 0, 256)), Found(0, 0, 0, 1, DataOf(11, 0, 0, 256)),
           Missing(0, 0, 0, 9, true), Found(0, 0, 1, 2, DataOf(22, 0, 0, 256)),
           Found(0, 1, 1, 1, DataOf(21, 0, 0, 256)), Missing(0, 1, 0, 1, false),
           Found(0, 0, 0, 2, DataOf(12, 0, 0, 256), 100), ChainRecord(0, 0, 0, 0)}};
}

// 4,000 distinct IDs, more than the reader keeps: what lies past its table is
// read as a plain search, and records before and after that point are found.
ChainCase DistinctChainPastCapacity() {
  const std::vector<SectorSpec> own = Records(0, 3, 30);
  return {
      "DistinctChainPastCapacity",
      BuildImage(ImageOf({DiskOf({MakeTrack(0, Join({MakeChain(4000, 2, kNoEnd, true), own}))})})),
      {Found(0, 0, 0, 2, DataOf(32, 0, 0, 256)), ChainRecord(0, 0, 3990, 2),
       ChainRecord(0, 0, 5, 2), Found(0, 0, 0, 1, DataOf(31, 0, 0, 256)), Missing(0, 0, 0, 7, true),
       ChainRecord(0, 0, 3500, 2), Missing(0, 0, 0, 7, true),
       Found(0, 0, 0, 3, DataOf(33, 0, 0, 256))}};
}

// The count of the record just read decides, with the record's index counted
// from the track's start: from track 0, record 11 (count 12) is the last one;
// track 1 starts at that same record, so there it is record 0 and the search
// goes on to R 3. A count of 0 further on hides what follows it.
ChainCase DisagreeingCounts() {
  std::vector<SectorSpec> records = MakeChain(10, 0, kNoEnd, false);
  std::vector<SectorSpec> own = Records(0, 5, 40);
  own[0].sectorCount = 12;  // index 10: not 11, goes on
  own[1].sectorCount = 12;  // index 11 from track 0: the last
  own[2].sectorCount = 3;   // index 1 from track 1: goes on
  own[3].sectorCount = 0;   // ends every search that reaches it
  records = Join({records, own});
  DiskSpec disk = DiskOf({MakeTrack(0, records)});
  disk.trackOffsetOverrides[1] = static_cast<std::uint32_t>(kHeader + 10 * 16 + 272);
  disk.trackOffsetOverrides[2] = static_cast<std::uint32_t>(kHeader + 10 * 16 + 3 * 272);
  return {"DisagreeingCounts",
          BuildImage(ImageOf({disk})),
          {Found(0, 0, 0, 2, DataOf(42, 0, 0, 256)), Missing(0, 0, 0, 3, false),
           Found(0, 0, 0, 1, DataOf(41, 0, 0, 256)), Missing(0, 0, 0, 3, false),
           Found(0, 1, 0, 3, DataOf(43, 0, 0, 256)), Missing(0, 1, 0, 1, false),
           Missing(0, 1, 0, 5, false), Missing(0, 2, 0, 5, false), Missing(0, 0, 0, 5, false),
           Found(0, 1, 0, 2, DataOf(42, 0, 0, 256))}};
}

// Disk 0's track 0 is a chain that runs past the disk's end: disk 1's name is
// also a record whose data covers the rest of its header, so the search goes
// on into disk 1's track 0. Disk 0's track 1 starts inside the chain.
ChainCase ChainIntoNextDisk() {
  DiskSpec first = DiskOf({MakeTrack(0, MakeChain(300, 4, kNoEnd, false))});
  first.trackOffsetOverrides[1] = static_cast<std::uint32_t>(kHeader + 200 * 20);
  DiskSpec second = DiskOf({MakeTrack(0, Records(0, 3, 50))});
  second.name = std::string("\xF1\xF1\xF1\xFE\xFF\xFFXXXXXXXX\xA0\x02", 16);
  const Bytes image = BuildImage(ImageOf({first, second}));
  const std::size_t secondHeader = kHeader + 300 * 20;
  const Bytes rest(image.begin() + static_cast<std::ptrdiff_t>(secondHeader + 16),
                   image.begin() + static_cast<std::ptrdiff_t>(secondHeader + kHeader));
  return {"ChainIntoNextDisk",
          image,
          {Found(0, 0, 0, 2, DataOf(52, 0, 0, 256)),
           Found(0, 1, 0, 3, DataOf(53, 0, 0, 256)),
           Found(1, 0, 0, 2, DataOf(52, 0, 0, 256)),
           Found(0, 0, 0, 1, DataOf(51, 0, 0, 256)),
           // Disk 1's own track ends by its count; from disk 0 the search
           // runs on to the end of the file.
           Missing(0, 0, 0, 4, true),
           Missing(1, 0, 0, 4, false),
           Missing(0, 1, 1, 1, true),
           {0, 0, 0xF1, 0xF1, 0xF1, 0xFE, 1000, 672, rest, false}}};
}

// The file ends inside a chain: inside a header, or inside the data of a
// record that follows far skips (records of 10,000 bytes are read header by
// header, not through the window).
ChainCase FileEndsInsideChain(const char* label, std::size_t records, std::size_t dataSize,
                              std::size_t cutInto) {
  const std::size_t record = 16 + dataSize;
  const std::size_t cut = kHeader + records * record + cutInto;
  std::vector<Lookup> lookups = {
      Missing(0, 0, 0, 1, true),
      ChainRecord(0, 0, 1, static_cast<int>(dataSize < 256 ? dataSize : 256)),
      Missing(0, 0, 0, 1, true)};
  if (cutInto > 16) {
    // The last record's header is whole; its data is not.
    const SectorId id = ChainIdOf(static_cast<int>(records));
    const int arrived = static_cast<int>(cutInto - 16);
    lookups.push_back({0, 0, id.c, id.h, id.r, id.n, 4096, arrived,
                       Bytes(static_cast<std::size_t>(arrived), 0), true});
  } else {
    const SectorId id = ChainIdOf(static_cast<int>(records));
    lookups.push_back({0, 0, id.c, id.h, id.r, id.n, 256, 0, {}, true});
  }
  return {label,
          BuildImage(ImageOf({DiskOf({MakeTrack(0, MakeChain(static_cast<int>(records) + 5,
                                                             dataSize, kNoEnd, true))})},
                             cut)),
          lookups};
}

// Far skips between headers, then dense records: both are found, and a run
// of sectors reads them in order.
ChainCase FarSkipsThenDenseRecords() {
  return {"FarSkipsThenDenseRecords",
          BuildImage(ImageOf({DiskOf({MakeTrack(
              0, Join({MakeChain(20, 20000, kNoEnd, true), Records(0, 5, 60, 128)}))})})),
          {Found(0, 0, 0, 5, DataOf(65, 0, 0, 128)), Found(0, 0, 0, 1, DataOf(61, 0, 0, 128)),
           ChainRecord(0, 0, 19, 256), ChainRecord(0, 0, 0, 256), Missing(0, 0, 0, 6, true),
           Missing(0, 0, 1, 1, true), Found(0, 0, 0, 4, DataOf(64, 0, 0, 128))}};
}

// R 1 to 3 with a count of 2 each: from track 0 the search ends at R 2, the
// record before R 3. Track 1 starts at R 2, where R 3 is the last record its
// search reaches, and is searched first: from track 0, R 3 is then in memory,
// right after the record that ends the search, and is still not found.
ChainCase IdJustPastTheCountEnd() {
  DiskSpec disk = DiskOf({MakeTrack(0, Records(0, 3, 90))});
  for (SectorSpec& record : disk.tracks[0].sectors) {
    record.sectorCount = 2;
  }
  disk.trackOffsetOverrides[1] = static_cast<std::uint32_t>(kHeader + 272);
  return {"IdJustPastTheCountEnd",
          BuildImage(ImageOf({disk})),
          {Found(0, 1, 0, 3, DataOf(93, 0, 0, 256)), Missing(0, 0, 0, 3, false),
           Found(0, 0, 0, 2, DataOf(92, 0, 0, 256)), Missing(0, 1, 0, 1, false)}};
}

std::vector<ChainCase> ChainCases() {
  return {LongChain(),
          DistinctChainPastCapacity(),
          DisagreeingCounts(),
          ChainIntoNextDisk(),
          FileEndsInsideChain("FileEndsInsideAHeader", 40, 2, 9),
          FileEndsInsideChain("FileEndsInsideAHeaderAfterFarSkips", 6, 10000, 9),
          FileEndsInsideChain("FileEndsInsideDataAfterFarSkips", 6, 10000, 3000),
          FarSkipsThenDenseRecords(),
          IdJustPastTheCountEnd()};
}

class RepeatedSearchTest : public testing::TestWithParam<ChainCase> {
 protected:
  void Check(const Lookup& lookup, int pass, std::size_t index) {
    SCOPED_TRACE("pass " + std::to_string(pass) + ", lookup " + std::to_string(index));
    if (!m_image.IsSelected(lookup.disk)) {
      ASSERT_TRUE(m_image.Select(lookup.disk));
    }
    m_image.ExpectLookup(lookup.track, {lookup.c, lookup.h, lookup.r, lookup.n}, lookup.maxLen,
                         false, lookup.result, lookup.arrived, lookup.hitEnd);
  }

  SearchedImage m_image;
};

TEST_P(RepeatedSearchTest, EveryAnswerIsThatOfASearchFromTheTrackStart) {
  const ChainCase& c = GetParam();
  ASSERT_TRUE(m_image.Open(c.image));
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < c.lookups.size(); ++i) {
      ASSERT_NO_FATAL_FAILURE(Check(c.lookups[i], pass, i));
    }
  }
  // Selecting the disk again keeps what the searches read: the same answers
  // in the other order.
  ASSERT_TRUE(m_image.Select(c.lookups.back().disk));
  for (std::size_t i = c.lookups.size(); i-- > 0;) {
    ASSERT_NO_FATAL_FAILURE(Check(c.lookups[i], 2, i));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatedSearchTest, testing::ValuesIn(ChainCases()),
                         [](const testing::TestParamInfo<ChainCase>& info) {
                           return info.param.label;
                         });

// A run of sectors whose every track starts at the same chain: each sector is
// found past the chain, in the records of the tracks that follow it.
TEST(RepeatedSearchRunTest, RunOverTracksThatShareAChain) {
  ScratchDir dir;
  DiskSpec disk;
  std::vector<SectorSpec> records = MakeChain(3000, 0, kNoEnd, true);
  Bytes expected;
  for (int t = 0; t < 4; ++t) {
    for (int r = 1; r <= 3; ++r) {
      const Bytes data = DataOf(100 + 10 * t + r, 0, 0, 256);
      records.push_back(MakeSector(t / 2, t % 2, r, 1, data));
      records.back().sectorCount = 3;
      expected.insert(expected.end(), data.begin(), data.end());
    }
  }
  disk.tracks = {MakeTrack(0, records)};
  for (int t = 1; t < 4; ++t) {
    disk.trackOffsetOverrides[t] = kHeader;
  }
  const std::string path = dir.Write("image.d88", BuildImage(ImageOf({disk})));
  D88Image image;
  ASSERT_TRUE(image.Open(path.c_str()));
  ASSERT_TRUE(image.SelectDisk(0));
  image.SetSectorRange(1, 3);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Bytes dest(expected.size() + 256, kGuardByte);
    // Track 4 is absent: the run ends there.
    ASSERT_EQ(image.ReadSectors(0, {0, 0, 1, 1}, dest.data(), static_cast<int>(dest.size())),
              static_cast<int>(expected.size()));
    EXPECT_EQ(Bytes(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    EXPECT_FALSE(image.LastReadHitEnd());
  }
}

// A read that fails says nothing of the file: the search that met it reports
// no end of the file, and the next one reads again and finds the sector. Both
// reads of the window and lone header reads after far skips are tried; the
// chains pass the 64 KiB that selecting the disk reads, so the search reads
// the file again.
TEST(RepeatedSearchFailureTest, FailedReadIsNotRemembered) {
  struct Case {
    const char* label;
    int chainRecords;
    std::size_t dataSize;
  };
  const Case cases[] = {{"WindowFill", 5000, 0}, {"HeaderAfterFarSkip", 10, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    const Bytes image = BuildImage(ImageOf({DiskOf(
        {MakeTrack(0,
                   Join({MakeChain(c.chainRecords, c.dataSize, kNoEnd, false), Records(0, 2, 70)})),
         MakeTrack(5, MakeChain(2, 60000, kNoEnd, false)), MakeTrack(1, Records(1, 2, 80))})}));
    const std::string path = dir.Write("image.d88", image);
    D88Image reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    ASSERT_TRUE(reader.SelectDisk(0));
    Bytes dest(256, kGuardByte);
    SetReadFaultForTesting(1, EIO);
    EXPECT_EQ(reader.ReadSector(0, {0, 0, 1, 1}, dest.data(), 256), 0);
    EXPECT_FALSE(reader.LastReadHitEnd());
    EXPECT_EQ(reader.GetReadError(), EIO);
    SetReadFaultForTesting(0, 0);
    reader.ClearReadError();
    EXPECT_EQ(reader.ReadSector(0, {0, 0, 1, 1}, dest.data(), 256), 256);
    EXPECT_EQ(dest, DataOf(71, 0, 0, 256));

    // A failed read of a sector found before: no bytes, no end of the file,
    // and the next read gets them. Track 1, 120 KB on, moves the window off
    // the sector.
    EXPECT_EQ(reader.ReadSector(1, {0, 1, 1, 1}, dest.data(), 256), 256);
    SetReadFaultForTesting(1, EIO);
    Bytes again(256, kGuardByte);
    EXPECT_EQ(reader.ReadSector(0, {0, 0, 2, 1}, again.data(), 256), 0);
    EXPECT_FALSE(reader.LastReadHitEnd());
    EXPECT_EQ(again, Bytes(256, kGuardByte));
    SetReadFaultForTesting(0, 0);
    EXPECT_EQ(reader.ReadSector(0, {0, 0, 2, 1}, again.data(), 256), 256);
    EXPECT_EQ(again, DataOf(72, 0, 0, 256));
    // The end of the file, once met, is reported again with no error since.
    EXPECT_EQ(reader.ReadSector(0, {0, 0, 9, 1}, dest.data(), 256), 0);
    EXPECT_TRUE(reader.LastReadHitEnd());
    EXPECT_EQ(reader.ReadSector(0, {0, 0, 9, 1}, dest.data(), 256), 0);
    EXPECT_TRUE(reader.LastReadHitEnd());
  }
}

// A failed lone header read is forgotten by the next lone read: the end of
// the file it meets is the end, not a failure. Both reads are the first of
// their search outside the window, which selecting the disk filled and no
// other read moves. Track 0 is one record of 65,535 bytes whose next header,
// past the window, is cut short by the end of the file; track 1 starts at a
// header inside that record's data, whose 10,000 bytes end there too.
TEST(RepeatedSearchFailureTest, FailedLoneReadIsForgottenByTheNextOne) {
  constexpr std::size_t kInner = 55519;  // where track 1's header lies in the data
  Bytes data(65535, 0);
  const std::uint8_t inner[16] = {0xF1, 0xF1, 0xF1, 0xFE, 0xFF, 0xFF, 0,    0,
                                  0,    0,    0,    0,    0,    0,    0x10, 0x27};
  std::copy(std::begin(inner), std::end(inner), data.begin() + kInner);
  SectorSpec record = MakeSector(0xF0, 0xF0, 0xF0, 0xFE, data);
  record.sectorCount = kNoEnd;
  DiskSpec disk = DiskOf({MakeTrack(0, {record})});
  disk.trackOffsetOverrides[1] = static_cast<std::uint32_t>(kHeader + 16 + kInner);
  // Track 1's record ends where track 0's does: 9 bytes of a header follow.
  ASSERT_EQ(kHeader + 16 + kInner + 16 + 10000, kHeader + 16 + 65535);
  ScratchDir dir;
  const std::string path =
      dir.Write("image.d88", BuildImage(ImageOf({disk}, kHeader + 16 + 65535 + 9)));
  D88Image reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  ASSERT_TRUE(reader.SelectDisk(0));
  Bytes dest(256, kGuardByte);
  SetReadFaultForTesting(1, EIO);
  EXPECT_EQ(reader.ReadSector(1, {0, 0, 1, 1}, dest.data(), 256), 0);
  EXPECT_FALSE(reader.LastReadHitEnd());
  EXPECT_EQ(reader.GetReadError(), EIO);
  SetReadFaultForTesting(0, 0);
  reader.ClearReadError();
  EXPECT_EQ(reader.ReadSector(0, {0, 0, 1, 1}, dest.data(), 256), 0);
  EXPECT_TRUE(reader.LastReadHitEnd());
  EXPECT_EQ(reader.GetReadError(), 0);
  EXPECT_EQ(dest, Bytes(256, kGuardByte));
}

}  // namespace
