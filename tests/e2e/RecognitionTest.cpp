// Runs the built d88cut on small images that hold only the probe tracks (and,
// where a plan must show, the tracks it cuts) and checks the exact bytes of
// what it prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/FolderState.h"
#include "tests/support/GoodRun.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolLines.h"
#include "tests/support/ToolRun.h"

namespace {

// A track of five 1,024-byte sectors, as disks B and D have.
TrackSpec Track5(int index, int seed) {
  return PatternTrack(seed, index, 5, 3);
}

// Sets every byte of sector R `r` of `track` to `value`.
void Fill(TrackSpec& track, int r, std::uint8_t value) {
  for (SectorSpec& sector : track.sectors) {
    if (sector.r == r) {
      sector.data.assign(sector.data.size(), value);
    }
  }
}

// Probe A: track 39 holds C 19, H 1, R 16, N 1.
TrackSpec ProbeATrack(int seed) {
  return PatternTrack(seed, 39, 16, 1);
}

// Probe B: track 1, R 1 is not all 0xFF.
TrackSpec ProbeBTrack(int seed) {
  return Track5(1, seed);
}

TrackSpec BlankTrack(int index, int r, int seed) {
  TrackSpec track = Track5(index, seed);
  Fill(track, r, 0xFF);
  return track;
}

// Tracks 2 to 5, so that "PROG" (track 1 R 1 on) is read whole when the disk
// is taken for B.
void AddProgTracks(DiskSpec& disk, int seed) {
  for (int t = 2; t <= 5; ++t) {
    disk.tracks.push_back(Track5(t, seed));
  }
}

DiskSpec Disk(const std::vector<TrackSpec>& tracks) {
  DiskSpec disk;
  disk.name = "PROBE";
  disk.tracks = tracks;
  return disk;
}

// The names in `dir`, the image left out.
std::set<std::string> OutputFiles(const ScratchDir& dir) {
  std::set<std::string> names = dir.Names();
  names.erase("image.d88");
  return names;
}

// "MUS0first" to "MUSlast".
std::vector<std::string> MusNames(int first, int last) {
  std::vector<std::string> names;
  for (int p = first; p <= last; ++p) {
    names.push_back(MusName(p));
  }
  return names;
}

struct RecognitionCase {
  const char* label;
  std::function<DiskSpec()> disk;
  // The disk it is taken for: "A", "B", "D", or "" for none.
  std::string found;
  std::string out;
  std::set<std::string> files;
  // The images hold only what the case needs: the files of the plan that ran
  // and are not cut, each named in a warning, in plan order, that fails the run.
  std::vector<std::string> notWritten;
};

void PrintTo(const RecognitionCase& c, std::ostream* os) {
  *os << c.label;
}

class RecognitionTest : public testing::TestWithParam<RecognitionCase> {};

TEST_P(RecognitionTest, PrintsExactlyTheMessageOfTheDiskItIs) {
  const RecognitionCase& c = GetParam();
  ScratchDir dir;
  const std::string image = dir.Write("image.d88", BuildImage(ImageOf({c.disk()})));

  const ToolResult result = RunTool(D88CUT_PATH, {image}, dir.Path());

  // Where each region's data should be is checked in CuttingTest.
  const std::string head = ": not written: ";
  std::vector<std::string> want;
  for (const std::string& name : c.notWritten) {
    want.push_back("d88cut: warning: " + name + head);
  }
  std::vector<std::string> got;
  std::size_t at = 0;
  for (std::size_t end; (end = result.err.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = result.err.substr(at, end - at);
    got.push_back(line.substr(0, line.find(head) + head.size()));
  }
  // The last line says which disks of the set are not in the file, and that
  // none is when the disk was passed over.
  const std::string note = SetNote(image, c.found);
  ASSERT_GE(result.err.size(), note.size()) << result.err;
  const std::size_t noteAt = result.err.size() - note.size();
  EXPECT_EQ(result.err.substr(noteAt), note);
  if (!note.empty() && !got.empty()) {
    got.pop_back();
  }
  EXPECT_EQ(result.status, want.empty() ? 0 : 1);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(got, want) << result.err;
  EXPECT_EQ(OutputFiles(dir), c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecognitionTest,
    testing::Values(
        // Track 0 is absent, so plan A finds no "BIOS" and prints nothing more.
        RecognitionCase{
            "DiskA", [] { return Disk({ProbeATrack(1)}); }, "A", Recognized('A'), {}, {"BIOS"}},
        RecognitionCase{"DiskB",
                        [] {
                          DiskSpec disk = Disk({ProbeBTrack(2)});
                          AddProgTracks(disk, 2);
                          return disk;
                        },
                        "B",
                        Recognized('B') + Cutting("PROG"),
                        {"PROG"},
                        MusNames(0, 7)},
        // Table D starts on track 67, which is absent.
        RecognitionCase{"DiskD",
                        [] {
                          return Disk({BlankTrack(1, 1, 3), BlankTrack(9, 5, 3)});
                        },
                        "D",
                        Recognized('D'),
                        {},
                        MusNames(8, 13)},
        // With the tracks of "PROG" present, a plan B that ran would show.
        RecognitionCase{"AWinsOverB",
                        [] {
                          DiskSpec disk = Disk({ProbeBTrack(4), ProbeATrack(4)});
                          AddProgTracks(disk, 4);
                          return disk;
                        },
                        "A",
                        Recognized('A'),
                        {},
                        {"BIOS"}},
        // The blank test covers all 1,024 bytes of the probe-B sector.
        RecognitionCase{"BNonBlankOnlyInLastByte",
                        [] {
                          DiskSpec disk = Disk({BlankTrack(1, 1, 5), BlankTrack(9, 5, 5)});
                          disk.tracks[0].sectors[0].data.back() = 0xFE;
                          AddProgTracks(disk, 5);
                          return disk;
                        },
                        "B",
                        Recognized('B') + Cutting("PROG"),
                        {"PROG"},
                        MusNames(0, 7)},
        // A probe-B sector of 100 bytes of 0xFF is blank on a first disk,
        // where the rest of the buffer is zeros.
        RecognitionCase{"ShortBlankBOnAFirstDisk",
                        [] {
                          DiskSpec disk = Disk({BlankTrack(1, 1, 13), BlankTrack(9, 5, 13)});
                          disk.tracks[0].sectors[0].data = FilledData(100, 0xFF);
                          return disk;
                        },
                        "D",
                        Recognized('D'),
                        {},
                        MusNames(8, 13)},
        // Probe D is only tried after a blank probe-B sector.
        RecognitionCase{
            "NoTrackOneWithBlankD", [] { return Disk({BlankTrack(9, 5, 6)}); }, "", "", {}, {}},
        RecognitionCase{"TrackOneWithoutR1WithBlankD",
                        [] {
                          TrackSpec track = Track5(1, 7);
                          track.sectors.erase(track.sectors.begin());
                          return Disk({track, BlankTrack(9, 5, 7)});
                        },
                        "",
                        "",
                        {},
                        {}},
        RecognitionCase{"ProbeBSectorOfOtherSizeWithBlankD",
                        [] {
                          return Disk({PatternTrack(8, 1, 5, 2), BlankTrack(9, 5, 8)});
                        },
                        "",
                        "",
                        {},
                        {}},
        RecognitionCase{
            "BlankBWithoutTrackNine", [] { return Disk({BlankTrack(1, 1, 9)}); }, "", "", {}, {}},
        RecognitionCase{"BlankBWithoutProbeDSector",
                        [] {
                          TrackSpec nine = BlankTrack(9, 5, 10);
                          nine.sectors.pop_back();
                          return Disk({BlankTrack(1, 1, 10), nine});
                        },
                        "",
                        "",
                        {},
                        {}},
        RecognitionCase{"BlankBWithNonBlankD",
                        [] {
                          DiskSpec disk = Disk({BlankTrack(1, 1, 11), BlankTrack(9, 5, 11)});
                          disk.tracks[1].sectors[4].data.back() = 0xFE;
                          return disk;
                        },
                        "",
                        "",
                        {},
                        {}},
        // A matching record without data is no probe-A sector: the disk is B.
        RecognitionCase{"ProbeAWithDataSizeZero",
                        [] {
                          TrackSpec track = ProbeATrack(12);
                          SectorSpec& r16 = track.sectors.back();
                          r16.data.clear();
                          r16.dataSize = 0;
                          DiskSpec disk = Disk({ProbeBTrack(12), track});
                          AddProgTracks(disk, 12);
                          return disk;
                        },
                        "B",
                        Recognized('B') + Cutting("PROG"),
                        {"PROG"},
                        MusNames(0, 7)}),
    [](const testing::TestParamInfo<RecognitionCase>& info) { return info.param.label; });

// Disks B, A and D in this order, each with the tracks its plan cuts: the
// messages come in file order, each followed by the lines of its own plan.
TEST(RecognitionOrderTest, ThreeDisksBAD) {
  DiskSpec diskB = Disk({ProbeBTrack(21)});
  AddProgTracks(diskB, 21);
  for (int t = 60; t <= 63; ++t) {
    diskB.tracks.push_back(Track5(t, 21));
  }
  DiskSpec diskA = Disk({PatternTrack(22, 0, 16, 1), ProbeATrack(22)});
  DiskSpec diskD = Disk({BlankTrack(1, 1, 23), BlankTrack(9, 5, 23)});
  for (int t = 67; t <= 70; ++t) {
    diskD.tracks.push_back(Track5(t, 23));
  }
  ScratchDir dir;
  const std::string image = dir.Write("image.d88", BuildImage(ImageOf({diskB, diskA, diskD})));

  const ToolResult result = RunTool(D88CUT_PATH, {image}, dir.Path());

  std::string expected = Recognized('B') + Cutting("PROG");
  for (int p = 0; p <= 7; ++p) {
    expected += Cutting(MusName(p));
  }
  expected += Recognized('A') + Cutting("BIOS") + Recognized('D');
  for (int p = 8; p <= 13; ++p) {
    expected += Cutting(MusName(p));
  }
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(OutputFiles(dir).size(), 16u);
}

// Disk D of the set with its probe-B sector (track 1, R 1) cut to a few
// bytes, all 0xFF: only the bytes the probe read are tested, not what disk B
// left in the buffer, so the disk is still D and the run is the clean one.
TEST(RecognitionOrderTest, AShortBlankProbeBSectorAfterDiskBIsStillDiskD) {
  for (const std::size_t length : {std::size_t{1}, std::size_t{100}, std::size_t{1023}}) {
    SCOPED_TRACE(length);
    std::vector<DiskSpec> disks = SetDisks();
    for (SectorSpec& sector : disks[2].tracks[1].sectors) {
      if (sector.r == 1) {
        sector.data = FilledData(length, 0xFF);
      }
    }
    ScratchDir dir;
    dir.Write(kSetImageName, BuildImage(ImageOf(disks)));

    const ToolResult result = RunTool(D88CUT_PATH, {kSetImageName}, dir.Path());

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, Good().out);
    Folder files = Snapshot(dir);
    files.erase(kSetImageName);
    EXPECT_EQ(files, Good().files);
  }
}

}  // namespace
