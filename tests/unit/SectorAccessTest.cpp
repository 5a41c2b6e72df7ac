// Finding sectors by ID, runs of sectors across tracks, and sector ID lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/D88Image.h"
#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ScratchDir.h"

namespace {

Bytes Head(const Bytes& bytes, std::size_t length) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

class SectorAccessTest : public testing::Test {
 protected:
  // Writes the image, opens it and selects disk `index`.
  void Load(const ImageSpec& layout, int index = 0) {
    const std::string path =
        m_dir.Write("image" + std::to_string(m_files++) + ".d88", BuildImage(layout));
    ASSERT_TRUE(m_image.Open(path.c_str()));
    ASSERT_TRUE(m_image.SelectDisk(index));
  }

  ScratchDir m_dir;
  int m_files = 0;
  D88Image m_image;
};

struct LookupCase {
  const char* label;
  std::optional<std::uint32_t> diskSize;
  int track;
  int c, h, r;
  int tag;  // of the sector found, 0 when none is
};

TEST_F(SectorAccessTest, TrackLookupTellsAbsentTracks) {
  // Track 0 at 688 and track 1 at 688 + 272 = 960, each one sector. The disk
  // name doubles as a record (7, 7, 7, 1) of 16 bytes at offset 0, which a
  // lookup of a track with offset 0 would find.
  const std::string name("\x07\x07\x07\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x10\x00", 16);
  const LookupCase cases[] = {
      {"TrackMinusOne", std::nullopt, -1, 0, 0, 1, 0},
      {"Track164", std::nullopt, 164, 0, 0, 1, 0},
      {"OffsetZero", std::nullopt, 2, 7, 7, 7, 0},
      {"PresentTrack", std::nullopt, 0, 0, 0, 1, 1},
      {"OffsetAboveDiskSize", 959, 1, 0, 1, 1, 0},
      {"OffsetBelowDiskSize", 959, 0, 0, 0, 1, 1},
      {"OffsetEqualToDiskSize", 960, 1, 0, 1, 1, 2},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.label);
    DiskSpec disk;
    disk.name = name;
    disk.diskSize = c.diskSize;
    disk.tracks = {MakeTrack(0, {MakeSector(0, 0, 1, 1, DataOf(1, 0, 1, 256))}),
                   MakeTrack(1, {MakeSector(0, 1, 1, 1, DataOf(2, 1, 1, 256))})};
    ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));

    Bytes dest(512, kGuardByte);
    const int got = m_image.ReadSector(c.track, {c.c, c.h, c.r, 1}, dest.data(), 512);
    Bytes ids(16, kGuardByte);
    const int idBytes = m_image.GetSectorIds(c.track, ids.data(), 16);
    if (c.tag == 0) {
      EXPECT_EQ(got, 0);
      EXPECT_EQ(idBytes, 0);
      EXPECT_TRUE(GuardIntactFrom(dest, 0));
      EXPECT_TRUE(GuardIntactFrom(ids, 0));
    } else {
      EXPECT_EQ(got, 256);
      EXPECT_EQ(Head(dest, 256), DataOf(c.tag, c.track, 1, 256));
      EXPECT_TRUE(GuardIntactFrom(dest, 256));
      EXPECT_EQ(idBytes, 4);
      EXPECT_EQ(Head(ids, 4), (Bytes{static_cast<std::uint8_t>(c.c), static_cast<std::uint8_t>(c.h),
                                     static_cast<std::uint8_t>(c.r), 1}));
    }
  }
}

struct IdCase {
  int c, h, r, n;
  int found;  // index of the record, -1 for none
};

TEST_F(SectorAccessTest, SectorIdMatchesOnAllFourBytes) {
  // The wanted sector (1, 0, 3, 1) comes last, after one record differing in
  // each of its ID bytes, and after the first of them one whose ID is four
  // zero bytes, which is no ID seen before it.
  const std::vector<SectorSpec> records = {
      MakeSector(1, 0, 3, 2, DataOf(10, 0, 3, 512)), MakeSector(0, 0, 0, 0, DataOf(15, 0, 0, 128)),
      MakeSector(1, 1, 3, 1, DataOf(11, 0, 3, 256)), MakeSector(2, 0, 3, 1, DataOf(12, 0, 3, 256)),
      MakeSector(1, 0, 4, 1, DataOf(13, 0, 4, 256)), MakeSector(1, 0, 3, 1, DataOf(14, 0, 3, 256)),
  };
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, records)};
  ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));

  const IdCase cases[] = {
      {1, 0, 3, 1, 5},     {1, 0, 3, 2, 0},    {1, 1, 3, 1, 2},    {2, 0, 3, 1, 3},
      {1, 0, 4, 1, 4},     {1, 0, 3, 3, -1},   {0, 0, 3, 1, -1},   {1, 0, 2, 1, -1},
      {257, 0, 3, 1, -1},  {1, 256, 3, 1, -1}, {1, 0, 259, 1, -1}, {1, 0, 3, 257, -1},
      {-255, 0, 3, 1, -1}, {0, 0, 0, 0, 1},
  };
  for (const IdCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c << "/" << c.h << "/" << c.r << "/" << c.n);
    Bytes dest(1024, kGuardByte);
    const int got = m_image.ReadSector(0, {c.c, c.h, c.r, c.n}, dest.data(), 1024);
    if (c.found < 0) {
      EXPECT_EQ(got, 0);
      EXPECT_TRUE(GuardIntactFrom(dest, 0));
    } else {
      const Bytes& data = records[static_cast<std::size_t>(c.found)].data;
      ASSERT_EQ(got, static_cast<int>(data.size()));
      EXPECT_EQ(Head(dest, data.size()), data);
      EXPECT_TRUE(GuardIntactFrom(dest, data.size()));
    }
  }
}

TEST_F(SectorAccessTest, ReadSectorCopiesAtMostMaxLenBytes) {
  const Bytes data = DataOf(1, 0, 1, 1024);
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, {MakeSector(0, 0, 1, 3, data)})};
  ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));

  const std::pair<int, int> cases[] = {
      {0, 0}, {1, 1}, {256, 256}, {1023, 1023}, {1024, 1024}, {4096, 1024}, {-1, 0}, {INT_MIN, 0},
  };
  for (const auto& [maxLen, expected] : cases) {
    SCOPED_TRACE(maxLen);
    Bytes dest(4096 + 64, kGuardByte);
    ASSERT_EQ(m_image.ReadSector(0, {0, 0, 1, 3}, dest.data(), maxLen), expected);
    const auto copied = static_cast<std::size_t>(expected);
    EXPECT_EQ(Head(dest, copied), Head(data, copied));
    EXPECT_TRUE(GuardIntactFrom(dest, copied));
  }
}

struct DuplicateCase {
  const char* label;
  std::size_t firstSize;
  std::optional<std::size_t> secondSize;  // a second record with the same ID
  int expected;
};

TEST_F(SectorAccessTest, FirstRecordWithTheIdIsTheOneRead) {
  const DuplicateCase cases[] = {
      {"FirstOfTwo", 256, 512, 256},
      {"FirstOfTwoLarger", 512, 256, 512},
      // A matching record of no data counts as missing and ends the search.
      {"EmptyFirstHidesTheSecond", 0, 256, 0},
      {"EmptyOnly", 0, std::nullopt, 0},
  };
  for (const DuplicateCase& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes first = DataOf(1, 0, 7, c.firstSize);
    std::vector<SectorSpec> records = {MakeSector(0, 0, 6, 1, DataOf(9, 0, 6, 256)),
                                       MakeSector(0, 0, 7, 1, first)};
    if (c.secondSize) {
      records.push_back(MakeSector(0, 0, 7, 1, DataOf(2, 0, 7, *c.secondSize)));
    }
    DiskSpec disk;
    disk.tracks = {MakeTrack(0, records)};
    ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));

    Bytes dest(1024, kGuardByte);
    ASSERT_EQ(m_image.ReadSector(0, {0, 0, 7, 1}, dest.data(), 1024), c.expected);
    const auto copied = static_cast<std::size_t>(c.expected);
    EXPECT_EQ(Head(dest, copied), Head(first, copied));
    EXPECT_TRUE(GuardIntactFrom(dest, copied));
    EXPECT_EQ(m_image.ReadSectors(0, {0, 0, 7, 1}, dest.data(), 256), c.expected == 0 ? 0 : 256);
  }
}

struct TruncatedCase {
  const char* label;
  bool run;  // ReadSectors from R 1, else ReadSector of R `r`
  int r;
  int length;
  int expected;
};

TEST_F(SectorAccessTest, FileEndingInsideTheLastSectorGivesWhatArrived) {
  // Track 0 holds R 1 to 5 of 1,024 bytes; the file loses the last 100 bytes.
  DiskSpec disk;
  disk.tracks = {
      StandardTrack(0, 1, 5, 3, [](int r, std::size_t i) { return PatternByte(0, 0, r, i); })};
  ImageSpec layout = ImageOf({disk});
  const std::size_t whole = BuildImage(layout).size();
  ASSERT_EQ(whole, 688u + 5 * (16 + 1024));
  layout.cutAt = whole - 100;
  ASSERT_NO_FATAL_FAILURE(Load(layout));
  m_image.SetSectorRange(1, 5);

  const TruncatedCase cases[] = {
      {"WholeSector", false, 4, 1024, 1024},
      {"CutSector", false, 5, 1024, 924},
      {"CutSectorExactly", false, 5, 924, 924},
      {"CutSectorClipped", false, 5, 900, 900},
      {"RunEndsBeforeTheCutSector", true, 1, 5120, 4096},
      {"RunLastPieceFitsTheCutSector", true, 1, 4096 + 924, 4096 + 924},
      {"RunLastPieceOneByteTooMany", true, 1, 4096 + 925, 4096},
  };
  Bytes all;
  for (int r = 1; r <= 5; ++r) {
    const Bytes data = DataOf(0, 0, r, 1024);
    all.insert(all.end(), data.begin(), data.end());
  }
  for (const TruncatedCase& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes dest(5120 + 64, kGuardByte);
    const int got = c.run ? m_image.ReadSectors(0, {0, 0, 1, 3}, dest.data(), c.length)
                          : m_image.ReadSector(0, {0, 0, c.r, 3}, dest.data(), c.length);
    ASSERT_EQ(got, c.expected);
    const auto from = static_cast<std::size_t>((c.r - 1) * 1024);
    const auto copied = static_cast<std::size_t>(c.expected);
    EXPECT_EQ(Head(dest, copied), Bytes(all.begin() + static_cast<std::ptrdiff_t>(from),
                                        all.begin() + static_cast<std::ptrdiff_t>(from + copied)));
    // A single read leaves everything after the bytes that arrived.
    EXPECT_TRUE(GuardIntactFrom(dest, c.run ? static_cast<std::size_t>(c.length) : copied));
  }
  Bytes ids(64, kGuardByte);
  EXPECT_EQ(m_image.GetSectorIds(0, ids.data(), 64), 20);
}

TEST_F(SectorAccessTest, FileEndingInsideASectorHeaderHidesThatSector) {
  DiskSpec disk;
  disk.tracks = {
      StandardTrack(0, 1, 5, 3, [](int r, std::size_t i) { return PatternByte(0, 0, r, i); })};
  ImageSpec layout = ImageOf({disk});
  layout.cutAt = 688 + 4 * (16 + 1024) + 10;
  ASSERT_NO_FATAL_FAILURE(Load(layout));

  Bytes dest(1024, kGuardByte);
  EXPECT_EQ(m_image.ReadSector(0, {0, 0, 5, 3}, dest.data(), 1024), 0);
  EXPECT_TRUE(GuardIntactFrom(dest, 0));
  EXPECT_EQ(m_image.ReadSector(0, {0, 0, 4, 3}, dest.data(), 1024), 1024);
  EXPECT_EQ(dest, DataOf(0, 0, 4, 1024));
  Bytes ids(64, kGuardByte);
  EXPECT_EQ(m_image.GetSectorIds(0, ids.data(), 64), 16);
}

TEST_F(SectorAccessTest, RunWrapsAcrossTracksWithEachTracksCylinderAndHead) {
  // Tracks 0 to 6. Before its own sectors, every track holds decoys with each
  // other cylinder 0 to 3 and head, so a run that gets C, H or the track wrong
  // reads a decoy.
  DiskSpec disk;
  for (int t = 0; t <= 6; ++t) {
    TrackSpec track;
    track.index = t;
    for (int c = 0; c < 4; ++c) {
      for (int h = 0; h < 2; ++h) {
        if (c == t / 2 && h == t % 2) {
          continue;
        }
        for (int r = 1; r <= 5; ++r) {
          track.sectors.push_back(MakeSector(c, h, r, 3, DataOf(50 + 2 * c + h, t, r, 1024)));
        }
      }
    }
    for (int r = 1; r <= 5; ++r) {
      track.sectors.push_back(MakeSector(t / 2, t % 2, r, 3, DataOf(0, t, r, 1024)));
    }
    disk.tracks.push_back(track);
  }
  ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));
  m_image.SetSectorRange(1, 5);

  // R 1 to 5 of tracks 1 to 4, then R 1 to 4 of track 5.
  Bytes expected;
  for (int t = 1; t <= 5; ++t) {
    for (int r = 1; r <= (t == 5 ? 4 : 5); ++r) {
      const Bytes data = DataOf(0, t, r, 1024);
      expected.insert(expected.end(), data.begin(), data.end());
    }
  }
  ASSERT_EQ(expected.size(), 24576u);
  Bytes dest(24576 + 1024, kGuardByte);
  SectorSpan spans[25] = {};
  SectorSpans where = {spans, 25, -1};
  ASSERT_EQ(m_image.ReadSectors(1, {0, 1, 1, 3}, dest.data(), 24576, &where), 24576);
  EXPECT_EQ(Head(dest, 24576), expected);
  EXPECT_TRUE(GuardIntactFrom(dest, 24576));

  // Each sector of the run where it lies in the file, not a decoy of its ID.
  const Bytes file = BuildImage(ImageOf({disk}));
  ASSERT_EQ(where.count, 24);
  for (int i = 0; i < 24; ++i) {
    const SectorSpan& span = spans[i];
    const int t = 1 + i / 5;
    const int r = 1 + i % 5;
    SCOPED_TRACE(i);
    EXPECT_EQ(span.track, t);
    EXPECT_EQ(span.id.c, t / 2);
    EXPECT_EQ(span.id.h, t % 2);
    EXPECT_EQ(span.id.r, r);
    EXPECT_EQ(span.id.n, 3);
    ASSERT_LE(span.dataOffset + 1024, file.size());
    const auto at = file.begin() + static_cast<std::ptrdiff_t>(span.dataOffset);
    EXPECT_EQ(Bytes(at, at + 1024), DataOf(0, t, r, 1024));
  }
  // The last ReadSector of the run is the last span; a sector not found says 0.
  EXPECT_EQ(m_image.GetLastDataOffset(), spans[23].dataOffset);
  EXPECT_EQ(m_image.ReadSector(1, {9, 9, 9, 3}, dest.data(), 1024), 0);
  EXPECT_EQ(m_image.GetLastDataOffset(), 0u);

  // Room for fewer spans than sectors keeps the first ones.
  SectorSpans two = {spans, 2, -1};
  ASSERT_EQ(m_image.ReadSectors(1, {0, 1, 1, 3}, dest.data(), 5000, &two), 5000);
  EXPECT_EQ(two.count, 2);
}

struct RunCase {
  const char* label;
  int first, last;  // sector range
  int track, r;     // start; C and H are the track's own
  int length;
  int oddTrack, oddR;  // a sector that is left out (oddSize -1) or holds oddSize bytes
  int oddSize;
  int expected;
  std::vector<std::pair<int, int>> pieces;  // (track, R) of the sectors read, in order
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.label;
}

class SectorRunTest : public SectorAccessTest, public testing::WithParamInterface<RunCase> {};

TEST_P(SectorRunTest, ReadsTheRunUpToTheFirstMissingOrShortSector) {
  const RunCase& c = GetParam();
  // Tracks 0 to 3 with R 1 to 8 of 1,024 bytes, so that R above the sector
  // range exists too.
  DiskSpec disk;
  for (int t = 0; t <= 3; ++t) {
    TrackSpec track;
    track.index = t;
    for (int r = 1; r <= 8; ++r) {
      if (t == c.oddTrack && r == c.oddR) {
        if (c.oddSize < 0) {
          continue;
        }
        track.sectors.push_back(
            MakeSector(t / 2, t % 2, r, 3, DataOf(0, t, r, static_cast<std::size_t>(c.oddSize))));
      } else {
        track.sectors.push_back(MakeSector(t / 2, t % 2, r, 3, DataOf(0, t, r, 1024)));
      }
    }
    disk.tracks.push_back(track);
  }
  ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));
  m_image.SetSectorRange(c.first, c.last);

  Bytes expected;
  for (const auto& [t, r] : c.pieces) {
    const Bytes data = DataOf(0, t, r, 1024);
    expected.insert(expected.end(), data.begin(), data.end());
  }
  expected.resize(static_cast<std::size_t>(c.expected));
  const std::size_t room = static_cast<std::size_t>(std::max(c.length, 0));
  Bytes dest(room + 1024, kGuardByte);
  ASSERT_EQ(m_image.ReadSectors(c.track, {c.track / 2, c.track % 2, c.r, 3}, dest.data(), c.length),
            c.expected);
  EXPECT_EQ(Head(dest, expected.size()), expected);
  EXPECT_TRUE(GuardIntactFrom(dest, room));
  // Every run ends inside the file, a run of nothing too.
  EXPECT_FALSE(m_image.LastReadHitEnd());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SectorRunTest, testing::Values(
    // label, range first and last, start track and R, length, odd track, R and size, expected, pieces
    RunCase{"LastPieceShorterThanTheStep",           1, 5, 1, 1, 3399,       -1, 0, 0,   3399,       {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
    RunCase{"WrapFromHead1ToTheNextCylinder",        1, 5, 1, 4, 4096,       -1, 0, 0,   4096,       {{1, 4}, {1, 5}, {2, 1}, {2, 2}}},
    RunCase{"WrapFromHead0ToHead1",                  1, 5, 2, 5, 2048,       -1, 0, 0,   2048,       {{2, 5}, {3, 1}}},
    RunCase{"WrapToTheFirstSectorOfTheRange",        3, 4, 1, 3, 4096,       -1, 0, 0,   4096,       {{1, 3}, {1, 4}, {2, 3}, {2, 4}}},
    RunCase{"WrapPastTheLastTrack",                  1, 5, 3, 5, 2048,       -1, 0, 0,   1024,       {{3, 5}}},
    RunCase{"MissingThirdSector",                    1, 5, 1, 1, 3072,       1,  3, -1,  2048,       {{1, 1}, {1, 2}}},
    RunCase{"MissingThirdSectorOneByteWanted",       1, 5, 1, 1, 2049,       1,  3, -1,  2048,       {{1, 1}, {1, 2}}},
    RunCase{"MissingThirdSectorLongRun",             1, 5, 1, 1, 24576,      1,  3, -1,  2048,       {{1, 1}, {1, 2}}},
    RunCase{"MissingSectorAfterTheWrap",             1, 5, 1, 4, 4096,       2,  1, -1,  2048,       {{1, 4}, {1, 5}}},
    RunCase{"ShortThirdSector",                      1, 5, 1, 1, 3072,       1,  3, 512, 2048,       {{1, 1}, {1, 2}}},
    RunCase{"EmptyThirdSector",                      1, 5, 1, 1, 3072,       1,  3, 0,   2048,       {{1, 1}, {1, 2}}},
    RunCase{"ShortSectorHoldsTheLastPiece",          1, 5, 1, 1, 2048 + 512, 1,  3, 512, 2048 + 512, {{1, 1}, {1, 2}, {1, 3}}},
    RunCase{"ShortSectorOneByteShortOfTheLastPiece", 1, 5, 1, 1, 2048 + 513, 1,  3, 512, 2048,       {{1, 1}, {1, 2}}},
    RunCase{"StartAboveTheLastSectorNeverWraps",     1, 5, 1, 6, 3072,       -1, 0, 0,   3072,       {{1, 6}, {1, 7}, {1, 8}}},
    RunCase{"StartAboveTheLastSectorRunsOut",        1, 5, 1, 6, 8192,       -1, 0, 0,   3072,       {{1, 6}, {1, 7}, {1, 8}}},
    RunCase{"LengthZero",                            1, 5, 1, 1, 0,          -1, 0, 0,   0,          {}},
    RunCase{"LengthNegative",                        1, 5, 1, 1, -1,         -1, 0, 0,   0,          {}},
    RunCase{"LengthMostNegative",                    1, 5, 1, 1, INT_MIN,    -1, 0, 0,   0,          {}}
    ), [](const testing::TestParamInfo<RunCase>& info) { return info.param.label; });
// clang-format on

// Until it is told otherwise, an image runs over sectors 1 to 16 of a track:
// R 16 is followed by R 1 of the next track, not by the R 17 after it.
TEST_F(SectorAccessTest, ANewImageWrapsAfterSector16) {
  DiskSpec disk;
  for (int t = 0; t <= 1; ++t) {
    TrackSpec track;
    track.index = t;
    for (int r = 1; r <= 17; ++r) {
      track.sectors.push_back(MakeSector(0, t, r, 1, DataOf(0, t, r, 256)));
    }
    disk.tracks.push_back(track);
  }
  ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));
  Bytes expected = DataOf(0, 0, 16, 256);
  const Bytes next = DataOf(0, 1, 1, 256);
  expected.insert(expected.end(), next.begin(), next.end());
  Bytes dest(512 + 256, kGuardByte);
  ASSERT_EQ(m_image.ReadSectors(0, {0, 0, 16, 1}, dest.data(), 512), 512);
  EXPECT_EQ(Head(dest, 512), expected);
  EXPECT_TRUE(GuardIntactFrom(dest, 512));
}

TEST_F(SectorAccessTest, RunTakesOnlySizeCodes0To23) {
  // One record for each size code, all R 1 of track 0.
  std::vector<SectorSpec> records = {MakeSector(0, 0, 1, 0, DataOf(0, 0, 1, 128))};
  for (int n : {23, 24, 25, 31, 32, 255}) {
    records.push_back(MakeSector(0, 0, 1, n, DataOf(n, 0, 1, 200)));
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, records)};
  ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));

  struct SizeCodeCase {
    int n;
    int length;
    int expected;
  };
  // From 24 on, 128 << n no longer fits an int.
  const SizeCodeCase cases[] = {
      {0, 100, 100}, {0, 200, 128},     {23, 100, 100},    {24, 100, 0},
      {25, 100, 0},  {31, 100, 0},      {32, 100, 0},      {255, 100, 0},
      {-1, 100, 0},  {INT_MAX, 100, 0}, {INT_MIN, 100, 0},
  };
  for (const SizeCodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " length " << c.length);
    Bytes dest(256, kGuardByte);
    ASSERT_EQ(m_image.ReadSectors(0, {0, 0, 1, c.n}, dest.data(), c.length), c.expected);
    const auto copied = static_cast<std::size_t>(c.expected);
    EXPECT_EQ(Head(dest, copied), DataOf(c.n, 0, 1, copied));
    EXPECT_TRUE(GuardIntactFrom(dest, static_cast<std::size_t>(c.length)));
  }
}

TEST_F(SectorAccessTest, SectorIdsFillWholeEntriesOnly) {
  // Track 3: C 1, H 1, R 1 to 5, N 1.
  DiskSpec disk;
  disk.tracks = {
      StandardTrack(3, 1, 5, 1, [](int r, std::size_t i) { return PatternByte(0, 3, r, i); })};
  ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));
  const Bytes all = {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 3, 1, 1, 1, 4, 1, 1, 1, 5, 1};

  const std::pair<int, int> cases[] = {
      {64, 20}, {20, 20}, {19, 16}, {10, 8}, {4, 4}, {3, 0}, {0, 0}, {-1, 0}, {INT_MIN, 0},
  };
  for (const auto& [destLen, expected] : cases) {
    SCOPED_TRACE(destLen);
    Bytes dest(80, kGuardByte);
    ASSERT_EQ(m_image.GetSectorIds(3, dest.data(), destLen), expected);
    const auto written = static_cast<std::size_t>(expected);
    EXPECT_EQ(Head(dest, written), Head(all, written));
    EXPECT_TRUE(GuardIntactFrom(dest, written));
  }
}

TEST_F(SectorAccessTest, SectorHeadersAreWholeRecordHeadersInWholeEntries) {
  // Track 3: five records whose headers differ in every field the reader
  // does not look at, and in their data sizes.
  std::vector<SectorSpec> records;
  for (int k = 0; k < 5; ++k) {
    SectorSpec sector = MakeSector(1, 1, k + 1, 1, DataOf(0, 3, k + 1, 100 + 40 * k));
    sector.density = static_cast<std::uint8_t>(k * 0x10);
    sector.deleted = static_cast<std::uint8_t>(0xF0 + k);
    sector.status = static_cast<std::uint8_t>(0xA0 + k);
    records.push_back(sector);
  }
  DiskSpec disk;
  disk.tracks = {MakeTrack(3, records)};
  const ImageSpec layout = ImageOf({disk});
  const Bytes file = BuildImage(layout);
  ASSERT_NO_FATAL_FAILURE(Load(layout));
  // The headers as they lie in the file.
  Bytes all;
  std::size_t at = 688;
  for (const SectorSpec& sector : records) {
    all.insert(all.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
               file.begin() + static_cast<std::ptrdiff_t>(at + 16));
    at += 16 + sector.data.size();
  }

  const std::pair<int, int> cases[] = {
      {128, 80}, {80, 80}, {79, 64}, {31, 16}, {16, 16}, {15, 0}, {0, 0}, {-1, 0}, {INT_MIN, 0},
  };
  for (const auto& [destLen, expected] : cases) {
    SCOPED_TRACE(destLen);
    Bytes dest(144, kGuardByte);
    ASSERT_EQ(m_image.GetSectorHeaders(3, dest.data(), destLen), expected);
    const auto written = static_cast<std::size_t>(expected);
    EXPECT_EQ(Head(dest, written), Head(all, written));
    EXPECT_TRUE(GuardIntactFrom(dest, written));
  }
  Bytes dest(16, kGuardByte);
  EXPECT_EQ(m_image.GetSectorHeaders(2, dest.data(), 16), 0) << "absent track";
  EXPECT_EQ(m_image.GetSectorHeaders(3, nullptr, 16), 0);
  EXPECT_EQ(m_image.GetSectorHeaders(3, nullptr, 0), 0);
}

struct CountRecord {
  int h, r;
  std::uint16_t count;  // the record's sector-count field
};

struct CountCase {
  const char* label;
  std::vector<CountRecord> track0, track1;  // track 1's records follow track 0's in the file
  int h, r;                                 // ID searched for in track 0 (C 0, N 1)
  int found;                                // index over track 0 then track 1, -1 for none
  int idEntries;                            // entries GetSectorIds lists for track 0
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.label;
}

class SectorCountTest : public SectorAccessTest, public testing::WithParamInterface<CountCase> {};

TEST_P(SectorCountTest, SearchEndsWhereTheCountOfTheRecordJustReadSays) {
  const CountCase& c = GetParam();
  std::vector<CountRecord> all = c.track0;
  all.insert(all.end(), c.track1.begin(), c.track1.end());
  std::vector<SectorSpec> records;
  for (std::size_t i = 0; i < all.size(); ++i) {
    SectorSpec sector =
        MakeSector(0, all[i].h, all[i].r, 1, DataOf(100 + static_cast<int>(i), 0, 0, 256));
    sector.sectorCount = all[i].count;
    records.push_back(sector);
  }
  const auto split = static_cast<std::ptrdiff_t>(c.track0.size());
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, std::vector<SectorSpec>(records.begin(), records.begin() + split)),
                 MakeTrack(1, std::vector<SectorSpec>(records.begin() + split, records.end()))};
  ASSERT_NO_FATAL_FAILURE(Load(ImageOf({disk})));

  Bytes dest(512, kGuardByte);
  const int got = m_image.ReadSector(0, {0, c.h, c.r, 1}, dest.data(), 512);
  if (c.found < 0) {
    EXPECT_EQ(got, 0);
    EXPECT_TRUE(GuardIntactFrom(dest, 0));
  } else {
    ASSERT_EQ(got, 256);
    EXPECT_EQ(Head(dest, 256), records[static_cast<std::size_t>(c.found)].data);
  }

  Bytes ids(64, kGuardByte);
  ASSERT_EQ(m_image.GetSectorIds(0, ids.data(), 64), 4 * c.idEntries);
  for (int i = 0; i < c.idEntries; ++i) {
    const CountRecord& record = all[static_cast<std::size_t>(i)];
    const Bytes entry = {0, static_cast<std::uint8_t>(record.h),
                         static_cast<std::uint8_t>(record.r), 1};
    EXPECT_EQ(Bytes(ids.begin() + 4 * i, ids.begin() + 4 * i + 4), entry) << i;
  }
  EXPECT_TRUE(GuardIntactFrom(ids, static_cast<std::size_t>(4 * c.idEntries)));

  // Whole headers follow the same walk.
  Bytes headers(16 * 16, kGuardByte);
  ASSERT_EQ(m_image.GetSectorHeaders(0, headers.data(), 16 * 16), 16 * c.idEntries);
  for (int i = 0; i < c.idEntries; ++i) {
    EXPECT_EQ(Bytes(headers.begin() + 16 * i, headers.begin() + 16 * i + 4),
              Bytes(ids.begin() + 4 * i, ids.begin() + 4 * i + 4))
        << i;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SectorCountTest, testing::Values(
    // label, track 0, track 1, H and R searched for, found, ID entries
    // Track 0 claims three records but holds two: the search goes on into
    // track 1, and the count of 3 there ends it at its first record.
    CountCase{"RunsOnIntoTheNextTrack",              {{0, 1, 3}, {0, 2, 3}},            {{1, 1, 3}, {1, 2, 3}, {1, 3, 3}}, 1, 1, 2,  3},
    CountCase{"CountOfTheNextTrackEndsIt",           {{0, 1, 3}, {0, 2, 3}},            {{1, 1, 3}, {1, 2, 3}, {1, 3, 3}}, 1, 2, -1, 3},
    // Record 2 says 1, so i = 2 is not its last; the search goes on.
    CountCase{"CountTestIsAnEquality",               {{0, 1, 4}, {0, 2, 4}},            {{1, 1, 1}, {1, 2, 1}},            1, 2, 3,  4},
    CountCase{"SmallerCountEndsBeforeTheLastRecord", {{0, 1, 1}, {0, 2, 1}},            {{1, 1, 1}},                       0, 2, -1, 1},
    CountCase{"EndsAtTheEndOfTheFile",               {{0, 1, 50}, {0, 2, 50}},          {{1, 1, 50}},                      1, 9, -1, 3},
    // A count of 0 ends the search before the ID is compared; the ID list
    // does not look at it.
    CountCase{"ZeroCountInTheNextTrackEndsIt",       {{0, 1, 9}, {0, 2, 9}},            {{1, 1, 0}, {1, 2, 9}},            1, 1, -1, 4},
    CountCase{"ZeroCountHidesTheRecordsAfterIt",     {{0, 1, 9}, {0, 2, 9}},            {{1, 1, 0}, {1, 2, 9}},            1, 2, -1, 4},
    CountCase{"ZeroCountRecordIsNeverRead",          {{0, 1, 3}, {0, 2, 0}, {0, 3, 3}}, {{1, 1, 1}},                       0, 2, -1, 3},
    CountCase{"ZeroCountHidesTheRestOfItsTrack",     {{0, 1, 3}, {0, 2, 0}, {0, 3, 3}}, {{1, 1, 1}},                       0, 3, -1, 3},
    CountCase{"RecordBeforeAZeroCountIsFound",       {{0, 1, 3}, {0, 2, 0}, {0, 3, 3}}, {{1, 1, 1}},                       0, 1, 0,  3}
    ), [](const testing::TestParamInfo<CountCase>& info) { return info.param.label; });
// clang-format on

TEST_F(SectorAccessTest, TrackOffsetsOf2To31AndAboveFailCleanly) {
  // Disk 0 holds (0, 0, 1, 1) at 688. Disk 1 claims a size of 0xFFFFFFFF, so
  // these offsets all pass the lookup; the last one, taken modulo 2^32 from
  // disk 1's base, would land on disk 0's sector.
  DiskSpec first;
  first.tracks = {MakeTrack(0, {MakeSector(0, 0, 1, 1, DataOf(1, 0, 1, 256))})};
  const std::uint64_t base = BuildImage(ImageOf({first})).size();
  const std::uint32_t offsets[] = {
      0x80000000u, 0xFFFFFFFFu, static_cast<std::uint32_t>((std::uint64_t{1} << 32) - base + 688)};

  DiskSpec second;
  second.diskSize = 0xFFFFFFFFu;
  second.tracks = {MakeTrack(0, {MakeSector(0, 0, 2, 1, DataOf(2, 0, 2, 256))})};
  for (int i = 0; i < 3; ++i) {
    second.trackOffsetOverrides[3 + i] = offsets[i];
  }
  ImageSpec layout;
  layout.disks = {first, second};
  ASSERT_NO_FATAL_FAILURE(Load(layout, 1));
  ASSERT_EQ(m_image.GetDiskSize(), 0xFFFFFFFFu);

  for (int i = 0; i < 3; ++i) {
    const int track = 3 + i;
    SCOPED_TRACE(offsets[i]);
    EXPECT_EQ(m_image.GetTrackOffset(track), offsets[i]);
    Bytes dest(512, kGuardByte);
    EXPECT_EQ(m_image.ReadSector(track, {0, 0, 1, 1}, dest.data(), 256), 0);
    EXPECT_EQ(m_image.ReadSectors(track, {0, 0, 1, 1}, dest.data(), 256), 0);
    EXPECT_EQ(m_image.GetSectorIds(track, dest.data(), 512), 0);
    EXPECT_TRUE(GuardIntactFrom(dest, 0));
  }
  // A track outside the table of 164 has no offset.
  for (int track : {-1, 164, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(track);
    EXPECT_EQ(m_image.GetTrackOffset(track), 0u);
    EXPECT_FALSE(m_image.IsTrackPresent(track));
  }
  // The failed reads leave the image readable.
  Bytes dest(256, kGuardByte);
  EXPECT_EQ(m_image.ReadSector(0, {0, 0, 2, 1}, dest.data(), 256), 256);
  EXPECT_EQ(dest, DataOf(2, 0, 2, 256));
}

}  // namespace
