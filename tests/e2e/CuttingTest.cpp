// Runs the built d88cut in a scratch folder and compares what it prints and
// every file it writes with bytes computed here from the sectors put into the
// image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ExpectedCuts.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolLines.h"
#include "tests/support/ToolRun.h"

namespace {

const char kImageName[] = "image.d88";

// ---- Disks built from a few tracks ----

// Disk B with the tracks its plan reads: 1 to 5 ("PROG") and 60 to 63.
DiskSpec SmallDiskB(int seed) {
  DiskSpec disk;
  disk.name = "B";
  for (int t : {1, 2, 3, 4, 5, 60, 61, 62, 63}) {
    disk.tracks.push_back(PatternTrack(seed, t, 5, 3));
  }
  return disk;
}

// Disk D: blank probe sectors on track 1 R 1 and track 9 R 5, and tracks 67 to 70.
DiskSpec SmallDiskD(int seed) {
  DiskSpec disk;
  disk.name = "D";
  for (int t : {1, 9, 67, 68, 69, 70}) {
    disk.tracks.push_back(PatternTrack(seed, t, 5, 3));
  }
  disk.tracks[0].sectors[0].data.assign(1024, 0xFF);
  disk.tracks[1].sectors[4].data.assign(1024, 0xFF);
  return disk;
}

// Disk A: track 0 ("BIOS") and the probe track 39, 16 sectors of 256 bytes.
DiskSpec SmallDiskA(int seed) {
  DiskSpec disk;
  disk.name = "A";
  disk.tracks = {PatternTrack(seed, 0, 16, 1), PatternTrack(seed, 39, 16, 1)};
  return disk;
}

TrackSpec* FindTrack(DiskSpec& disk, int index) {
  for (TrackSpec& track : disk.tracks) {
    if (track.index == index) {
      return &track;
    }
  }
  return nullptr;
}

void RemoveSector(DiskSpec& disk, int track, int r) {
  std::vector<SectorSpec>& sectors = FindTrack(disk, track)->sectors;
  sectors.erase(
      std::remove_if(sectors.begin(), sectors.end(), [r](const SectorSpec& s) { return s.r == r; }),
      sectors.end());
}

// ---- The bytes a cut must give, from the sectors the test laid out ----

// The data of the first record of the track with this ID, as the reader finds
// it; null when there is none.
const Bytes* FindSector(const DiskSpec& disk, int track, int c, int h, int r, int n) {
  for (const TrackSpec& t : disk.tracks) {
    if (t.index != track) {
      continue;
    }
    for (const SectorSpec& s : t.sectors) {
      if (s.c == c && s.h == h && s.r == r && s.n == n) {
        return &s.data;
      }
    }
  }
  return nullptr;
}

// The data of consecutive sectors: R counts up to `lastSector`, then the run
// goes on at R 1 of the next track (head flips, cylinder grows when the head
// returns to 0). The run ends at a sector that is missing or too short.
Bytes RunBytes(const DiskSpec& disk, int track, int r, int n, int lastSector, std::size_t length) {
  int c = track >> 1;
  int h = track & 1;
  const std::size_t step = std::size_t{128} << n;
  Bytes run;
  while (run.size() < length) {
    const std::size_t piece = std::min(step, length - run.size());
    const Bytes* data = FindSector(disk, track, c, h, r, n);
    if (data == nullptr || data->size() < piece) {
      break;
    }
    run.insert(run.end(), data->begin(), data->begin() + static_cast<std::ptrdiff_t>(piece));
    if (r == lastSector) {
      ++track;
      c += h;
      h ^= 1;
      r = 1;
    } else {
      ++r;
    }
  }
  return run;
}

// A disk's files, and the last R of its tracks, where a run of sectors goes
// on at R 1 of the next track.
struct Plan {
  char letter;
  int lastSector;
  std::vector<ExpectedCut> regions;
};

Plan PlanOf(char letter, int lastSector) {
  Plan plan = {letter, lastSector, {}};
  for (const ExpectedCut& cut : kExpectedCuts) {
    if (cut.disk == letter) {
      plan.regions.push_back(cut);
    }
  }
  return plan;
}

const Plan kPlanA = PlanOf('A', 16);
const Plan kPlanB = PlanOf('B', 5);
const Plan kPlanD = PlanOf('D', 5);

// What a run of the tool must show: stdout, the files (a later cut of a name
// replaces the earlier one), for runs that ended early the file and how many
// of its bytes were read, the warnings on stderr, and both streams in the
// order they were written; the letters of the disks recognised, for the note
// on a set with disks missing.
struct Expected {
  // The disks of the image, and those added so far: with more than one, a
  // warning names the file's disk, counted from 0.
  int diskCount = 1;
  int disksAdded = 0;
  std::string found;
  std::string out;
  std::map<std::string, Bytes> files;
  std::vector<std::pair<std::string, std::size_t>> shortCuts;
  std::vector<std::string> err;
  std::string combined;
};

void AddLine(Expected& expected, const std::string& line) {
  expected.err.push_back(line);
  expected.combined += line + "\n";
}

void AddDisk(Expected& expected, const DiskSpec& disk, const Plan& plan) {
  const int index = expected.disksAdded++;
  const auto label = [&](const char* name) {
    return expected.diskCount > 1 ? std::string(name) + " of disk " + std::to_string(index)
                                  : std::string(name);
  };
  expected.found += plan.letter;
  expected.out += Recognized(plan.letter);
  expected.combined += Recognized(plan.letter);
  for (const ExpectedCut& region : plan.regions) {
    const auto offset = static_cast<std::size_t>(region.offset);
    const auto length = static_cast<std::size_t>(region.length);
    const Bytes run =
        RunBytes(disk, region.track, region.r, region.n, plan.lastSector, offset + length);
    if (run.empty()) {
      // First sector missing: no line, no file, but a warning that says where.
      AddLine(expected,
              "d88cut: warning: " + label(region.name) + ": not written: no whole sector C " +
                  std::to_string(region.track >> 1) + " H " + std::to_string(region.track & 1) +
                  " R " + std::to_string(region.r) + " N " + std::to_string(region.n) +
                  " in track " + std::to_string(region.track));
      continue;
    }
    expected.out += Cutting(region.name);
    expected.combined += Cutting(region.name);
    // The part of the region the run did not reach is zero.
    Bytes bytes(length, 0);
    const std::size_t read = run.size() > offset ? run.size() - offset : 0;
    std::copy_n(run.begin() + static_cast<std::ptrdiff_t>(std::min(offset, run.size())), read,
                bytes.begin());
    if (read < length) {
      expected.shortCuts.emplace_back(region.name, read);
      AddLine(expected, "d88cut: warning: " + label(region.name) + ": only " +
                            std::to_string(read) + " of " + std::to_string(length) +
                            " bytes could be read; the rest is zero");
    }
    expected.files[region.name] = bytes;
  }
}

// Each warning names the file, and the number of its bytes that could be read
// or where its data should have been; the note on the disks of the set that
// are not in `image` comes last.
void ExpectWarnings(const std::string& err, const Expected& expected, const std::string& image) {
  std::vector<std::string> lines = expected.err;
  for (const std::string& line : Lines(SetNote(image, expected.found))) {
    lines.push_back(line);
  }
  EXPECT_EQ(Lines(err), lines);
}

std::set<std::string> FolderEntries(const ScratchDir& dir) {
  std::set<std::string> names = dir.Names();
  names.erase(kImageName);
  return names;
}

void ExpectFiles(const ScratchDir& dir, const Expected& expected) {
  std::set<std::string> names;
  for (const auto& file : expected.files) {
    names.insert(file.first);
    SCOPED_TRACE(file.first);
    const Bytes actual = dir.Read(file.first);
    ASSERT_EQ(actual.size(), file.second.size());
    EXPECT_TRUE(actual == file.second) << "contents differ";
  }
  EXPECT_EQ(FolderEntries(dir), names);
}

ToolResult RunOn(const ScratchDir& dir, const std::vector<DiskSpec>& disks) {
  const std::string image = dir.Write(kImageName, BuildImage(ImageOf(disks)));
  return RunTool(D88CUT_PATH, {image}, dir.Path());
}

// The run went as `expected` says: status 1 with its warnings, if any.
void ExpectRun(const ScratchDir& dir, const ToolResult& result, const Expected& expected) {
  EXPECT_EQ(result.status, expected.err.empty() ? 0 : 1);
  EXPECT_EQ(result.out, expected.out);
  ExpectWarnings(result.err, expected, dir.File(kImageName));
  ExpectFiles(dir, expected);
}

// The run went as `expected` says, with no complaint.
void ExpectCleanRun(const ScratchDir& dir, const ToolResult& result, const Expected& expected) {
  EXPECT_TRUE(expected.err.empty());
  ExpectRun(dir, result, expected);
}

// ---- Whole runs ----

TEST(CuttingTest, WholeDiskSetInOneFile) {
  const DiskSpec diskA = MakeDiskA(1, 39);
  const DiskSpec diskB = MakeDiskB(2, 63);
  const DiskSpec diskD = MakeDiskD(3, 70);
  Expected expected;
  AddDisk(expected, diskA, kPlanA);
  AddDisk(expected, diskB, kPlanB);
  AddDisk(expected, diskD, kPlanD);
  ASSERT_EQ(expected.files.size(), 16u);
  ScratchDir dir;

  const ToolResult result = RunOn(dir, {diskA, diskB, diskD});

  ExpectCleanRun(dir, result, expected);
}

// Track 60's records lie out of order, and records that a wrong step or wrap
// would find come first: the regions follow the sector IDs only.
TEST(CuttingTest, Mus00AndMus01FollowTheSectorIds) {
  DiskSpec disk = SmallDiskB(4);
  TrackSpec& t60 = *FindTrack(disk, 60);
  std::swap(t60.sectors[0], t60.sectors[3]);
  std::swap(t60.sectors[1], t60.sectors[4]);
  const Bytes decoy = FilledData(1024, 0x5A);
  t60.sectors.insert(t60.sectors.begin(), {30, 0, 6, 3, decoy, {}, {}});  // R past the range
  TrackSpec& t61 = *FindTrack(disk, 61);
  t61.sectors.insert(t61.sectors.begin(), {{30, 0, 1, 3, decoy, {}, {}},    // head not flipped
                                           {31, 1, 1, 3, decoy, {}, {}},    // cylinder grown
                                           {30, 1, 0, 3, decoy, {}, {}}});  // R 0
  const Bytes& r1 = *FindSector(disk, 60, 30, 0, 1, 3);
  const Bytes& r2 = *FindSector(disk, 60, 30, 0, 2, 3);
  const Bytes& r3 = *FindSector(disk, 60, 30, 0, 3, 3);
  const Bytes& r4 = *FindSector(disk, 60, 30, 0, 4, 3);
  const Bytes& r5 = *FindSector(disk, 60, 30, 0, 5, 3);
  const Bytes& next = *FindSector(disk, 61, 30, 1, 1, 3);
  ScratchDir dir;

  const ToolResult result = RunOn(dir, {disk});

  // Bytes 65 to 3398 of R 1 to 4 of track 60.
  EXPECT_TRUE(dir.Read("MUS00") == Slice(Join({r1, r2, r3, r4}), 65, 3334));
  // From byte 327 of R 4, through R 5, into R 1 of track 61 (C 30, H 1).
  const Bytes mus01 = Join({r4, r5, next});
  EXPECT_TRUE(dir.Read("MUS01") == Slice(mus01, 327, 1760));
  EXPECT_EQ(dir.Read("MUS01").size(), 1760u);
  Expected expected;
  AddDisk(expected, disk, kPlanB);
  ExpectCleanRun(dir, result, expected);
}

TEST(CuttingTest, BiosIsSectorsR2ToR5OfTrackZeroInOrder) {
  DiskSpec disk = SmallDiskA(5);
  TrackSpec& t0 = disk.tracks[0];
  std::reverse(t0.sectors.begin(), t0.sectors.end());
  // Same R, other size code or head: not the sectors of the cut.
  t0.sectors.insert(t0.sectors.begin(), {{0, 0, 2, 3, FilledData(1024, 0x11), {}, {}},
                                         {0, 1, 3, 1, FilledData(256, 0x22), {}, {}}});
  Bytes bios;
  for (int r = 2; r <= 5; ++r) {
    const Bytes& data = *FindSector(disk, 0, 0, 0, r, 1);
    bios.insert(bios.end(), data.begin(), data.end());
  }
  ScratchDir dir;

  const ToolResult result = RunOn(dir, {disk});

  EXPECT_EQ(result.out, Recognized('A') + Cutting("BIOS"));
  EXPECT_TRUE(dir.Read("BIOS") == bios);
  EXPECT_EQ(dir.Read("BIOS").size(), 1024u);
  Expected expected;
  AddDisk(expected, disk, kPlanA);
  ExpectCleanRun(dir, result, expected);
}

// The second disk B rewrites every file it cuts; "MUS00", whose first sector it
// lacks, stays as the first disk wrote it, and the run says it was not cut.
TEST(CuttingTest, LaterDiskReplacesTheFilesOfAnEarlierOne) {
  const DiskSpec first = SmallDiskB(6);
  DiskSpec second = SmallDiskB(7);
  RemoveSector(second, 60, 1);
  Expected firstOnly;
  firstOnly.diskCount = 2;
  AddDisk(firstOnly, first, kPlanB);
  Expected expected = firstOnly;
  AddDisk(expected, second, kPlanB);
  ASSERT_TRUE(expected.files["MUS00"] == firstOnly.files["MUS00"]);
  for (const char* name : {"PROG", "MUS01", "MUS07"}) {
    ASSERT_FALSE(expected.files[name] == firstOnly.files[name]) << name;
  }
  ASSERT_EQ(expected.err.size(), 1u);
  ScratchDir dir;

  const ToolResult result = RunOn(dir, {first, second});

  ExpectRun(dir, result, expected);
}

TEST(CuttingTest, ExistingProgIsOverwritten) {
  ScratchDir dir;
  dir.Write("PROG", FilledData(30000, 0xA5));
  const DiskSpec disk = SmallDiskB(8);
  Expected expected;
  AddDisk(expected, disk, kPlanB);

  const ToolResult result = RunOn(dir, {disk});

  ExpectCleanRun(dir, result, expected);
  EXPECT_EQ(dir.Read("PROG").size(), 24576u);
}

struct MissingFirstSectorCase {
  const char* label;
  DiskSpec disk;
  Plan plan;
  std::set<std::string> skipped;
};

// Skipped, but not in silence: one warning a region, and status 1.
TEST(CuttingTest, RegionWhoseFirstSectorIsMissingIsSkipped) {
  DiskSpec noR1 = SmallDiskB(9);
  RemoveSector(noR1, 60, 1);
  DiskSpec otherSize = SmallDiskB(10);
  FindTrack(otherSize, 60)->sectors[0].n = 2;  // R 1 is there, but not with N 3
  DiskSpec noData = SmallDiskB(11);
  FindTrack(noData, 60)->sectors[0].data.clear();
  DiskSpec noR5 = SmallDiskD(12);
  RemoveSector(noR5, 67, 5);
  const MissingFirstSectorCase cases[] = {
      {"NoTrack60R1", noR1, kPlanB, {"MUS00"}},
      {"Track60R1OfOtherSize", otherSize, kPlanB, {"MUS00"}},
      {"Track60R1WithoutData", noData, kPlanB, {"MUS00"}},
      {"NoTrack67R5", noR5, kPlanD, {"MUS08", "MUS09", "MUS10", "MUS11", "MUS12", "MUS13"}},
  };
  for (const MissingFirstSectorCase& c : cases) {
    SCOPED_TRACE(c.label);
    Expected expected;
    AddDisk(expected, c.disk, c.plan);
    std::string out = Recognized(c.plan.letter);
    for (const ExpectedCut& region : c.plan.regions) {
      if (c.skipped.count(region.name) == 0) {
        out += Cutting(region.name);
      }
    }
    ASSERT_EQ(expected.out, out);
    ASSERT_EQ(expected.err.size(), c.skipped.size());
    ScratchDir dir;

    const ToolResult result = RunOn(dir, {c.disk});

    ExpectRun(dir, result, expected);
  }
}

// ---- The faults mended over the plain design ----

// Disk B has no zero byte, so every byte its cuts leave in the buffer is
// non-zero. Its "MUS00" run stops after track 60 R 1 ("MUS01" is skipped, the
// rest is whole). Disk D's run stops after track 68 R 1, short of "MUS09" to
// "MUS13" altogether. Stale bytes would be non-zero; unread parts must be zero.
std::vector<DiskSpec> ShortRunDisks() {
  DiskSpec diskB = SmallDiskB(13);
  for (TrackSpec& track : diskB.tracks) {
    for (SectorSpec& sector : track.sectors) {
      for (std::uint8_t& byte : sector.data) {
        byte |= 0x01;
      }
    }
  }
  RemoveSector(diskB, 60, 2);
  RemoveSector(diskB, 60, 4);  // "MUS01" is skipped
  DiskSpec diskD = SmallDiskD(14);
  RemoveSector(diskD, 68, 2);
  return {diskB, diskD};
}

TEST(CuttingFaultTest, ShortRunGivesFullLengthFileWithZeroTail) {
  const std::vector<DiskSpec> disks = ShortRunDisks();
  Expected expected;
  expected.diskCount = 2;
  AddDisk(expected, disks[0], kPlanB);
  AddDisk(expected, disks[1], kPlanD);
  const std::vector<std::pair<std::string, std::size_t>> shortCuts = {
      {"MUS00", 1024 - 65}, {"MUS08", 2048 - 252}, {"MUS09", 0}, {"MUS10", 0},
      {"MUS11", 0},         {"MUS12", 0},          {"MUS13", 0}};
  ASSERT_EQ(expected.shortCuts, shortCuts);
  std::string out = Recognized('B') + Cutting("PROG") + Cutting("MUS00");
  for (const char* name : {"MUS02", "MUS03", "MUS04", "MUS05", "MUS06", "MUS07"}) {
    out += Cutting(name);
  }
  out += Recognized('D');
  for (const char* name : {"MUS08", "MUS09", "MUS10", "MUS11", "MUS12", "MUS13"}) {
    out += Cutting(name);
  }
  ASSERT_EQ(expected.out, out);
  ASSERT_TRUE(expected.files["MUS09"] == Bytes(2040, 0));
  ScratchDir dir;

  const ToolResult result = RunOn(dir, disks);

  // Files with a zero tail are not a success.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, expected.out);
  ExpectWarnings(result.err, expected, dir.File(kImageName));
  ExpectFiles(dir, expected);
}

// A zero tail fails the run on its own, with every other file whole.
TEST(CuttingFaultTest, AZeroTailAloneFailsTheRun) {
  DiskSpec disk = SmallDiskB(15);
  RemoveSector(disk, 60, 2);
  Expected expected;
  AddDisk(expected, disk, kPlanB);
  ASSERT_EQ(expected.shortCuts.size(), 1u);
  ASSERT_EQ(expected.err.size(), 1u);
  ScratchDir dir;

  const ToolResult result = RunOn(dir, {disk});

  ExpectRun(dir, result, expected);
}

// With both streams in one capture, each warning or error shows right after
// the "cutting" line of its file, not after all of standard output.
TEST(CuttingFaultTest, StdoutIsFlushedBeforeEachMessageOnStderr) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.File("PROG"));
  const std::vector<DiskSpec> disks = ShortRunDisks();
  Expected expected;
  expected.diskCount = 2;
  AddDisk(expected, disks[0], kPlanB);
  AddDisk(expected, disks[1], kPlanD);
  const std::string image = dir.Write(kImageName, BuildImage(ImageOf(disks)));

  const ToolResult result = RunToolCombined(D88CUT_PATH, {image}, dir.Path());

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  // The lines as AddDisk has them, and after "cutting ... PROG" a line naming
  // PROG, whose cut failed.
  std::vector<std::pair<std::string, std::string>> want;  // exact line, or "" and a name
  for (const std::string& line : Lines(expected.combined)) {
    want.emplace_back(line, "");
    if (line == "cutting ... PROG") {
      want.emplace_back("", "PROG");
    }
  }
  // Then the note: disk A is not among these.
  want.emplace_back(Lines(SetNote(image, expected.found)).at(0), "");
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), want.size()) << result.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    if (want[i].second.empty()) {
      EXPECT_EQ(lines[i], want[i].first);
    } else {
      EXPECT_NE(lines[i].find(want[i].second), std::string::npos) << lines[i];
      EXPECT_EQ(lines[i].find("cutting ... "), std::string::npos) << lines[i];
    }
  }
}

// Progress lines that cannot be written make the run a failure, though every
// file is cut.
TEST(CuttingFaultTest, FullStandardOutputIsReported) {
#if !defined(_WIN32)
  // On Windows RunToolStdoutFull uses a pipe closed at its reading end.
  if (!std::filesystem::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full";
  }
#endif
  ScratchDir dir;
  const DiskSpec disk = SmallDiskA(18);
  Expected expected;
  AddDisk(expected, disk, kPlanA);
  const std::string image = dir.Write(kImageName, BuildImage(ImageOf({disk})));

  const ToolResult result = RunToolStdoutFull(D88CUT_PATH, {image}, dir.Path());

  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> errors = Lines(result.err);
  // The note on disks B and D, which are not in the image, then the failure.
  ASSERT_EQ(errors.size(), 2u) << result.err;
  EXPECT_EQ(errors[0] + "\n", SetNote(image, "A"));
  EXPECT_NE(errors[1].find("standard output"), std::string::npos) << errors[1];
  EXPECT_TRUE(dir.Read("BIOS") == expected.files.at("BIOS"));
}

}  // namespace
