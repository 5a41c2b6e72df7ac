// The disk set as it comes from careless hands: a disk size too small for its
// header, a set with a disk missing. What both tools say, and what d88cut
// leaves in the folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/ExpectedCuts.h"
#include "tests/support/FolderState.h"
#include "tests/support/GoodRun.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolLines.h"
#include "tests/support/ToolRun.h"

namespace {

// The set's disks in their order on the demo disk.
const char kSetLetters[] = "BAD";

// What a clean run on the set prints for disk `letter` and its files.
std::string DiskLines(char letter) {
  std::string out = Recognized(letter);
  for (const std::string& name : CutNames(std::string(1, letter))) {
    out += Cutting(name);
  }
  return out;
}

// The files of the clean run that disks `letters` give, as the clean run cut them.
Folder FilesOf(const std::string& letters) {
  Folder files;
  for (const std::string& name : CutNames(letters)) {
    files[name] = Good().files.at(name);
  }
  return files;
}

Folder CutFiles(const ScratchDir& dir) {
  Folder files = Snapshot(dir);
  files.erase(kSetImageName);
  return files;
}

// Disk `at` of the set with a disk size below its 688-byte header: the walk
// ends there with one warning, status 1, and everything before it is cut or
// listed as usual.
TEST(DamagedSetTest, ADiskSizeBelowTheHeaderEndsTheWalk) {
  for (const int at : {0, 1, 2}) {
    for (const std::uint32_t size : {0u, 1u, 100u, 687u}) {
      SCOPED_TRACE(testing::Message() << "disk " << at << ", size " << size);
      std::vector<DiskSpec> disks = SetDisks();
      disks[static_cast<std::size_t>(at)].diskSize = size;
      ScratchDir dir;
      dir.Write(kSetImageName, BuildImage(ImageOf(disks)));
      const std::string before(kSetLetters, static_cast<std::size_t>(at));
      const std::string warning = ": warning: set.d88: disk " + std::to_string(at) +
                                  " has a size of " + std::to_string(size) +
                                  " bytes, less than its header; the disks after it are not read\n";
      std::string out;
      for (const char letter : before) {
        out += DiskLines(letter);
      }

      const ToolResult cut = RunTool(D88CUT_PATH, {kSetImageName}, dir.Path());

      EXPECT_EQ(cut.status, 1);
      EXPECT_EQ(cut.out, out);
      EXPECT_EQ(cut.err, "d88cut" + warning + SetNote("set.d88", before));
      EXPECT_EQ(CutFiles(dir), FilesOf(before));

      // d88ls lists the disks before it as it lists a file of those alone.
      ScratchDir alone;
      alone.Write(kSetImageName,
                  BuildImage(ImageOf(std::vector<DiskSpec>(
                      disks.begin(), disks.begin() + static_cast<std::ptrdiff_t>(at)))));
      const ToolResult listed = RunTool(D88LS_PATH, {kSetImageName}, dir.Path());
      const ToolResult oracle = RunTool(D88LS_PATH, {kSetImageName}, alone.Path());
      EXPECT_EQ(listed.status, 1);
      EXPECT_EQ(listed.out, at == 0 ? "" : oracle.out);
      EXPECT_EQ(listed.err, "d88ls" + warning);
    }
  }
}

// A set with a disk missing, as many keep theirs (a file per disk), or with a
// disk that is not recognised: a calm last line, the status unchanged, and
// nothing under -q.
TEST(DamagedSetTest, ASetWithADiskMissingSaysWhichInOneLine) {
  struct Case {
    const char* label;
    std::string disks;  // letters of the set's disks in the file, in order
    bool quiet;
    std::string note;
  };
  // clang-format off
  const Case cases[] = {
      {"NoA",        "BD", false,
       "d88cut: set.d88: disks B and D of the set found; disk A is not in this file\n"},
      {"NoB",        "AD", false,
       "d88cut: set.d88: disks A and D of the set found; disk B is not in this file\n"},
      {"NoD",        "BA", false,
       "d88cut: set.d88: disks A and B of the set found; disk D is not in this file\n"},
      {"OnlyB",      "B",  false,
       "d88cut: set.d88: disk B of the set found; disks A and D are not in this file\n"},
      {"OnlyBQuiet", "B",  true, ""},
      {"TheWholeSet", "BAD", false, ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<DiskSpec> set = SetDisks();
    std::vector<DiskSpec> disks;
    std::string out;
    for (const char letter : c.disks) {
      disks.push_back(set[std::string(kSetLetters).find(letter)]);
      out += DiskLines(letter);
    }
    ScratchDir dir;
    dir.Write(kSetImageName, BuildImage(ImageOf(disks)));
    std::vector<std::string> args = {kSetImageName};
    if (c.quiet) {
      args.insert(args.begin(), "-q");
    }

    const ToolResult result = RunTool(D88CUT_PATH, args, dir.Path());

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.quiet ? "" : out);
    EXPECT_EQ(result.err, c.note);
    EXPECT_EQ(CutFiles(dir), FilesOf(c.disks));
  }
}

// Disk B of the set not recognised, its probe sector gone or its track 1 with
// a sector count of 0: the note names it, as if it were not in the file.
TEST(DamagedSetTest, ADiskThatIsNotRecognisedIsNamedAsMissing) {
  struct Case {
    const char* label;
    void (*damage)(TrackSpec& trackOne);
  };
  const Case cases[] = {
      {"ProbeSectorGone", [](TrackSpec& track) { track.sectors.erase(track.sectors.begin()); }},
      {"SectorCountZero",
       [](TrackSpec& track) {
         for (SectorSpec& sector : track.sectors) {
           sector.sectorCount = 0;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<DiskSpec> disks = SetDisks();
    c.damage(disks[0].tracks[1]);
    ScratchDir dir;
    dir.Write(kSetImageName, BuildImage(ImageOf(disks)));

    const ToolResult result = RunTool(D88CUT_PATH, {kSetImageName}, dir.Path());

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, DiskLines('A') + DiskLines('D'));
    EXPECT_EQ(result.err,
              "d88cut: set.d88: disks A and D of the set found; disk B is not in this file\n");
    EXPECT_EQ(CutFiles(dir), FilesOf("AD"));
  }
}

// Disk B of the set without track 62's R 1: MUS03 runs short into it and
// MUS04 starts there.
DiskSpec DiskBWithoutTrack62R1() {
  DiskSpec disk = SetDisks()[0];
  std::vector<SectorSpec>& sectors = disk.tracks[62].sectors;
  sectors.erase(sectors.begin());
  return disk;
}

// In a file of more than one disk a warning about a file names its disk, as
// d88ls counts them; with one disk it is as ever.
TEST(DamagedSetTest, ARegionWarningNamesItsDiskWhenTheFileHoldsMore) {
  struct Case {
    const char* label;
    bool alone;  // the damaged disk B is the only one
    std::string err;
  };
  // clang-format off
  const Case cases[] = {
      {"SixthOfSix", false,
       "d88cut: warning: MUS03 of disk 5: only 1857 of 2086 bytes could be read; the rest is zero\n"
       "d88cut: warning: MUS04 of disk 5: not written: no whole sector C 31 H 0 R 1 N 3 in track 62\n"},
      {"Alone", true,
       "d88cut: warning: MUS03: only 1857 of 2086 bytes could be read; the rest is zero\n"
       "d88cut: warning: MUS04: not written: no whole sector C 31 H 0 R 1 N 3 in track 62\n"
       "d88cut: set.d88: disk B of the set found; disks A and D are not in this file\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<DiskSpec> disks = SetDisks();
    disks.push_back(disks[2]);
    disks.push_back(disks[2]);
    disks.push_back(DiskBWithoutTrack62R1());
    if (c.alone) {
      disks = {DiskBWithoutTrack62R1()};
    }
    ScratchDir dir;
    dir.Write(kSetImageName, BuildImage(ImageOf(disks)));

    const ToolResult result = RunTool(D88CUT_PATH, {kSetImageName}, dir.Path());

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
}

// An archive or a compressed file given as the image is named by both tools
// and not walked; a D88 file whose first disk's name only starts like one is
// read as ever.
TEST(DamagedSetTest, AnArchiveIsNamedNotRead) {
  struct Case {
    const char* label;
    const char* name;
    Bytes start;
    std::string says;  // after "TOOL: NAME: "; "TOOL" stands for the tool's name
  };
  const std::string unpack = ", not a D88 image; unpack it first";
  // The hint holds a name that makes it 199 characters long for d88cut, and
  // names "IMAGE" for one that would make it 200 for d88ls.
  const std::string fits = std::string(173, 'g') + ".d88.gz";
  const std::string tooLong = std::string(175, 'g') + ".d88.gz";
  const Case cases[] = {
      {"Gzip",
       "set.d88.gz",
       {0x1F, 0x8B, 0x08, 0x00},
       "a gzip file" + unpack + " (zcat set.d88.gz | TOOL -)"},
      {"GzipOfTwoBytes",
       "two.gz",
       {0x1F, 0x8B},
       "a gzip file" + unpack + " (zcat two.gz | TOOL -)"},
      {"GzipOfALongName",
       fits.c_str(),
       {0x1F, 0x8B, 0x08, 0x00},
       "a gzip file" + unpack + " (zcat " + fits + " | TOOL -)"},
      {"GzipOfANameTooLongForTheHint",
       tooLong.c_str(),
       {0x1F, 0x8B, 0x08, 0x00},
       "a gzip file" + unpack + " (zcat IMAGE | TOOL -)"},
      {"Zip", "set.zip", {'P', 'K', 0x03, 0x04}, "a zip archive" + unpack},
      {"LzhLh5", "set.lzh", {0x2A, 0x7F, '-', 'l', 'h', '5', '-'}, "an LZH archive" + unpack},
      {"LzhLzs", "set.lzs", {0x2A, 0x00, '-', 'l', 'z', 's', '-'}, "an LZH archive" + unpack},
      {"SevenZip", "set.7z", {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C}, "a 7z archive" + unpack},
      {"Xz", "set.d88.xz", {0xFD, '7', 'z', 'X', 'Z', 0x00}, "an xz file" + unpack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    Bytes bytes = c.start;
    if (c.start.size() > 2) {
      bytes.resize(5000, 0x41);
    }
    dir.Write(c.name, bytes);
    for (const std::string tool : {"d88cut", "d88ls"}) {
      SCOPED_TRACE(tool);
      std::string says = c.says;
      const std::size_t at = says.find("TOOL");
      if (at != std::string::npos) {
        says.replace(at, 4, tool);
      }

      const ToolResult result =
          RunTool(tool == "d88cut" ? D88CUT_PATH : D88LS_PATH, {c.name}, dir.Path());

      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, tool + ": " + c.name + ": " + says + "\n");
      EXPECT_EQ(dir.Names(), std::set<std::string>{c.name});
    }
  }
  // A signature must be whole, to its last byte: "PK", gzip's first byte,
  // xz's first five bytes or LZH's "-lz" and a method byte at offset 2, and a
  // name go on as a disk name.
  for (const char* name : {"PKZIP DISK", "PK\x03\x05", "AB-lzs DISK",
                           "\x1F"
                           "DISK",
                           "\xFD"
                           "7zXZ-DISK"}) {
    SCOPED_TRACE(name);
    std::vector<DiskSpec> disks = SetDisks();
    disks[0].name = name;
    ScratchDir dir;
    dir.Write(kSetImageName, BuildImage(ImageOf(disks)));

    const ToolResult cut = RunTool(D88CUT_PATH, {kSetImageName}, dir.Path());
    const ToolResult listed = RunTool(D88LS_PATH, {kSetImageName}, dir.Path());

    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err, "");
    EXPECT_EQ(cut.out, Good().out);
    EXPECT_EQ(CutFiles(dir), Good().files);
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(listed.out.compare(0, 5, "disk "), 0) << listed.out;
  }
  // A file shorter than a signature is not taken for it: xz's first five bytes
  // alone, without the NUL that ends its signature, end inside a disk header.
  ScratchDir dir;
  dir.Write("five.xz", Bytes{0xFD, '7', 'z', 'X', 'Z'});
  const std::string ends =
      ": warning: five.xz: the file ends inside a disk header: 5 of its 688 bytes\n";
  const ToolResult cut = RunTool(D88CUT_PATH, {"five.xz"}, dir.Path());
  const ToolResult listed = RunTool(D88LS_PATH, {"five.xz"}, dir.Path());
  EXPECT_EQ(cut.status, 1);
  EXPECT_EQ(cut.out, "");
  EXPECT_EQ(cut.err, "d88cut" + ends + "d88cut: five.xz: no disk of the set found\n");
  EXPECT_EQ(listed.status, 1);
  EXPECT_EQ(listed.out, "no disk images found\n");
  EXPECT_EQ(listed.err, "d88ls" + ends);
}

}  // namespace
