// End-to-end tests of d88ls: the built tool runs on images made by the image
// writer, and its whole output is compared with what the image holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/ListerImages.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

namespace {

// Runs the command line tool on disk images placed in a scratch folder and checks its exit status,
// standard error and standard output against expected text. Expected listings come from two
// sources: ListingOf, which derives the lines from the same ImageSpec that BuildImage turns into
// bytes, and lines written out by hand; one test ties the two together. Two tables drive most
// cases: one pairs an image with its listing, the other pairs a command line with the output for
// the images it names. Each test makes its own ScratchDir, so no case depends on files left by
// another.
TEST(ListerTest, ListsEveryDiskAndTrackOfADiskSet) {
  ImageSpec spec;
  spec.disks = {MakeDiskB(1, 3), MakeDiskA(2, 2), MakeDiskD(3, 3)};
  // The two fields are changed on different disks. BuildImage and ListingOf both read this spec,
  // so the expected text follows a change here without further edits.
  spec.disks[1].mediaType = 0x10;
  spec.disks[2].writeProtect = 0x10;
  ScratchDir dir;
  const ToolResult result = ListImageFile(dir, BuildImage(spec));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, ListingOf(spec));
}

// Tracks are stored in the order 5, 0, 2, but the listing must run 0, 2, 5. At 144 bytes a record
// they lie at 688, 688 + 144 = 832 and 832 + 288 = 1120, and the disk ends at 1120 + 432 = 1552.
// The c and h of a track are its index halved and the remainder, so track 5 is c 2 h 1.
TEST(ListerTest, ListsTracksByIndexNotByFilePosition) {
  ImageSpec spec;
  DiskSpec disk;
  disk.name = "SHUFFLED";
  // SmallTrack takes the track index and the number of records; the order of this list is the
  // order of the data in the file.
  disk.tracks = {SmallTrack(5, 1), SmallTrack(0, 2), SmallTrack(2, 3)};
  spec.disks = {disk};
  ScratchDir dir;
  const ToolResult result = ListImageFile(dir, BuildImage(spec));
  EXPECT_EQ(result.status, 0);
  // Records are 16 + 128 bytes; track 5 comes first in the file.
  EXPECT_EQ(result.out,
            "disk 0 offset 0 size 1552 media 0x00 tracks 3 wp 0x00 name \"SHUFFLED\"\n"
            "track   0 offset     832 c  0 h 0 records  2 mismatch  0 ids 0-0-1-0 0-0-2-0\n"
            "track   2 offset    1120 c  1 h 0 records  3 mismatch  0 ids 1-0-1-0 1-0-2-0 1-0-3-0\n"
            "track   5 offset     688 c  2 h 1 records  1 mismatch  0 ids 2-1-1-0\n");
  // The model the disk-set test relies on agrees with the hand-written lines.
  EXPECT_EQ(result.out, ListingOf(spec));
}

// One image and the run it must produce. The defaults stand for a run without complaint, status 0
// and nothing on standard error, so just the cases that warn spell those out.
struct ListerListingCase {
  ListerListingCase(const char* label_, std::function<Bytes()> image_, std::string out_,
                    int status_ = 0, std::string err_ = "")
      : label(label_),
        image(std::move(image_)),
        out(std::move(out_)),
        status(status_),
        err(std::move(err_)) {}
  const char* label;
  // A function instead of the bytes themselves, so the table holds no image data and an image is
  // built when its own test runs.
  std::function<Bytes()> image;
  std::string out;
  int status;
  std::string err;  // "PATH" stands for the image's path
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case type. Without it a failure would show the parameter as raw bytes instead of its
// label.
void PrintTo(const ListerListingCase& c, std::ostream* os) {
  *os << c.label;
}

// An empty fixture: it gives TEST_P and INSTANTIATE_TEST_SUITE_P the common name that joins the
// test body to its table.
class ListerListingTest : public testing::TestWithParam<ListerListingCase> {};

TEST_P(ListerListingTest, PrintsExactListing) {
  const ListerListingCase& c = GetParam();
  ScratchDir dir;
  const ToolResult result = ListImageFile(dir, c.image());
  EXPECT_EQ(result.status, c.status);
  // ListImageFile chooses the name the image is written under, so the table says PATH and the real
  // name is put in here.
  EXPECT_EQ(result.err, WithImagePath(c.err));
  EXPECT_EQ(result.out, c.out);
}

// Records of 16 + 128 bytes: track 0 at 688, track 3 at 976, track 1 at 1264,
// disk size 1696.
Bytes DamagedImage() {
  DiskSpec disk;
  disk.name = "BAD DISK";
  disk.mediaType = 0x20;
  // Track 1 is c 0 h 1. Its first record has the wrong c (5), its second the wrong h (0), and the
  // third agrees, so the listing counts 2 mismatches and puts a star on the first two IDs.
  disk.tracks = {
      SmallTrack(0, 2), SmallTrack(3, 2),
      MakeTrack(1, {Sector(5, 1, 1, 0, 128), Sector(0, 0, 2, 0, 128), Sector(0, 1, 3, 0, 128)})};
  // These entries change the track table without adding data, so the disk stays at 1696 bytes.
  // With entry 4 left out the listing counts five tracks: 0, 1, 3, 5 and 163. Index 163 means c 81
  // h 1, while the records it shares with track 0 carry 0-0, so both of them count as mismatches.
  disk.trackOffsetOverrides = {
      {4, 1697},   // past the disk size: absent
      {5, 1696},   // at the disk size: present, but the file ends there
      {163, 688},  // track 0's records under another index
  };
  ImageSpec spec;
  spec.disks = {disk};
  return BuildImage(spec);
}

// One track of empty records; the listing has room for 256 IDs.
Bytes CrowdedImage(int records) {
  return BuildImage(ImageOf({CrowdedDisk(records)}));
}

// Builds the listing for a track of empty records, each just a 16-byte header: 257 records make a
// disk of 688 + 16 * 257 = 4800 bytes. The count comes in as text because it is not always a plain
// number: 257 records print as "256+" with 256 IDs, while 255 print in full.
std::string CrowdedListing(int records, int listed, const char* countText) {
  const std::uint32_t size = kHeader + kRecordHeader * static_cast<std::uint32_t>(records);
  std::string text = DiskLine(0, 0, size, 0, 1, "CROWDED") +
                     "track   0 offset     688 c  0 h 0 records " + countText + " mismatch  0 ids";
  for (int k = 0; k < listed; ++k) {
    // The record number is one byte, so it wraps: k = 254 gives 255 and k = 255 gives 0. The "=0"
    // is there because size code 0 means 128 bytes and these records hold none.
    text += Format(" 0-0-%d-0=0", (k + 1) % 256);
  }
  return text + "\n";
}

// Nine disks that are bare headers of 688 bytes, so disk n starts at 688 * n and the last one at
// 5504. The name with a zero byte inside needs its explicit length of 5; made from a plain
// literal, the string would end at "AB" and the bytes after the zero would never reach the image.
Bytes NamesImage() {
  ImageSpec spec;
  spec.disks = {HeaderOnly("PLAIN NAME", 0x00),
                HeaderOnly("back\\slash", 0x10),
                HeaderOnly("say \"hi\"", 0x20),
                HeaderOnly("\x01tab\t\x7f", 0x30),
                HeaderOnly("\x83\x65\x83\x58\x83\x67", 0x40),  // Shift_JIS "テスト"
                HeaderOnly("ABCDEFGHIJKLMNOP", 0x0A),
                HeaderOnly(std::string("AB\0CD", 5), 0xFF),
                HeaderOnly("", 0x01),
                HeaderOnly(std::string(16, '\xFF'), 0x02)};
  return BuildImage(spec);
}

// Printable ASCII passes through, except that a backslash is doubled and a double quote becomes
// \x22; other bytes become \x and two capital hex digits. Shift_JIS is handled byte by byte: 0x83
// 0x65 prints as \x83e, because 0x65 is the letter e. A name stops at its first zero byte, so the
// seventh disk shows just AB.
std::string NamesListing() {
  // Each 0xFF byte prints as four characters, so this name of 16 bytes takes 64 in the listing,
  // the longest escaped form tested here.
  std::string sixteenEscaped;
  for (int i = 0; i < 16; ++i) {
    sixteenEscaped += "\\xFF";
  }
  return "disk 0 offset 0 size 688 media 0x00 tracks 0 wp 0x00 name \"PLAIN NAME\"\n"
         "disk 1 offset 688 size 688 media 0x10 tracks 0 wp 0x00 name \"back\\\\slash\"\n"
         "disk 2 offset 1376 size 688 media 0x20 tracks 0 wp 0x00 name \"say \\x22hi\\x22\"\n"
         "disk 3 offset 2064 size 688 media 0x30 tracks 0 wp 0x00 name \"\\x01tab\\x09\\x7F\"\n"
         "disk 4 offset 2752 size 688 media 0x40 tracks 0 wp 0x00 name \"\\x83e\\x83X\\x83g\"\n"
         "disk 5 offset 3440 size 688 media 0x0A tracks 0 wp 0x00 name \"ABCDEFGHIJKLMNOP\"\n"
         "disk 6 offset 4128 size 688 media 0xFF tracks 0 wp 0x00 name \"AB\"\n"
         "disk 7 offset 4816 size 688 media 0x01 tracks 0 wp 0x00 name \"\"\n"
         "disk 8 offset 5504 size 688 media 0x02 tracks 0 wp 0x00 name \"" +
         sixteenEscaped + "\"\n";
}

// A disk of one track with these records.
Bytes OneTrackImage(const char* name, int track, std::vector<SectorSpec> sectors,
                    std::uint8_t writeProtect = 0) {
  DiskSpec disk;
  disk.name = name;
  disk.writeProtect = writeProtect;
  // The index passed as track decides which c and h the sector IDs are compared with, so it must
  // fit the IDs unless a mismatch is wanted.
  disk.tracks = {MakeTrack(track, std::move(sectors))};
  ImageSpec spec;
  spec.disks = {disk};
  return BuildImage(spec);
}

// The listing prints the stored byte as it is, 0x10 or 0xFF, instead of reducing it to yes or no.
// The third disk keeps the default, which prints as 0x00.
Bytes WriteProtectImage() {
  ImageSpec spec;
  spec.disks = {HeaderOnly("PROTECTED", 0x00), HeaderOnly("ODD", 0x10), HeaderOnly("OPEN", 0x20)};
  spec.disks[0].writeProtect = 0x10;
  spec.disks[1].writeProtect = 0xFF;
  return BuildImage(spec);
}

// A sound disk, then one whose size field claims far more than the file
// holds, past 2^32 counted from the file's start.
Bytes SizeFieldPastEndImage() {
  ImageSpec spec;
  DiskSpec sound = HeaderOnly("SOUND", 0x00);
  sound.tracks = {SmallTrack(0, 1)};
  DiskSpec claims = HeaderOnly("CLAIMS", 0x00);
  // This disk starts at 832, and 832 + 4294967295 cut to 32 bits would be 831, an end that seems
  // to lie inside the file. The shortage shows only if the sum is kept whole: the file holds 688
  // bytes of this disk, so 4294967295 - 688 = 4294966607 are missing.
  claims.diskSize = 0xFFFFFFFFu;
  spec.disks = {sound, claims};
  return BuildImage(spec);
}

// An ID may be followed by marks in a fixed order: * for a c or h that differs from the track's, =
// and the data size when it is not 128 << n, d for deleted data, ! for a status. With n 3 the
// usual size is 1024, so 1000 bytes print as =1000. A warning sets status 1, but the listing is
// still printed. The label becomes part of the test name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListerListingTest,
    testing::Values(
        ListerListingCase{
            "DamagedDisk", DamagedImage,
            "disk 0 offset 0 size 1696 media 0x20 tracks 5 wp 0x00 name \"BAD DISK\"\n"
            "track   0 offset     688 c  0 h 0 records  2 mismatch  0 ids 0-0-1-0 0-0-2-0\n"
            "track   1 offset    1264 c  0 h 1 records  3 mismatch  2 ids 5-1-1-0* 0-0-2-0* "
            "0-1-3-0\n"
            "track   3 offset     976 c  1 h 1 records  2 mismatch  0 ids 1-1-1-0 1-1-2-0\n"
            "track   5 offset    1696 c  2 h 1 records  0 mismatch  0 ids\n"
            "track 163 offset     688 c 81 h 1 records  2 mismatch  2 ids 0-0-1-0* 0-0-2-0*\n"},
        ListerListingCase{
            "CutInsideSectorData",
            [] {
              // Uncut, the image is 688 + 4 * 144 = 1264 bytes; the cut falls at 688 + 144 + 16 +
              // 10 = 858. A record is listed once its header is whole, even if its data is not, so
              // track 0 shows two. Track 1 would start at 1120, past the end, but the table still
              // names it and it is listed with no records.
              ImageSpec spec;
              DiskSpec disk;
              disk.name = "CUT";
              disk.writeProtect = 0x10;
              disk.tracks = {SmallTrack(0, 3), SmallTrack(1, 1)};
              spec.disks = {disk};
              // Inside the second record's data: its header is whole,
              // the third is gone, and so is track 1.
              spec.cutAt = kHeader + (kRecordHeader + 128) + kRecordHeader + 10;
              return BuildImage(spec);
            },
            // The size field still counts the bytes the file lost, 1264 - 858.
            "disk 0 offset 0 size 1264 media 0x00 tracks 2 wp 0x10 short 406 name \"CUT\"\n"
            "track   0 offset     688 c  0 h 0 records  2 mismatch  0 ids 0-0-1-0 0-0-2-0\n"
            "track   1 offset    1120 c  0 h 1 records  0 mismatch  0 ids\n",
            1, "d88ls: warning: PATH: disk 0 is cut short: 406 bytes missing\n"},
        ListerListingCase{
            "DataSizeOtherThanSizeCode",
            [] {
              // N 24 has no size at all: any data size is unusual.
              return OneTrackImage("SIZES", 0,
                                   {Sector(0, 0, 1, 3, 1000), Sector(0, 0, 2, 1, 256),
                                    Sector(0, 0, 3, 0, 0), Sector(0, 0, 4, 24, 128)});
            },
            "disk 0 offset 0 size 2136 media 0x00 tracks 1 wp 0x00 name \"SIZES\"\n"
            "track   0 offset     688 c  0 h 0 records  4 mismatch  0 ids 0-0-1-3=1000 0-0-2-1 "
            "0-0-3-0=0 0-0-4-24=128\n"},
        ListerListingCase{
            "DeletedDataMark",
            [] {
              // The stored byte chooses the mark: 0x10 gives a plain d, other nonzero values are
              // spelled out as in d20 or d01, and 0 adds nothing, as the last record shows.
              return OneTrackImage(
                  "DELETED", 0,
                  {Marked(Sector(0, 0, 1, 0, 128), 0x10, 0),
                   Marked(Sector(0, 0, 2, 0, 128), 0x20, 0),
                   Marked(Sector(0, 0, 3, 0, 128), 0x01, 0),
                   Marked(Sector(0, 0, 4, 0, 128), 0xFF, 0), Sector(0, 0, 5, 0, 128)});
            },
            "disk 0 offset 0 size 1408 media 0x00 tracks 1 wp 0x00 name \"DELETED\"\n"
            "track   0 offset     688 c  0 h 0 records  5 mismatch  0 ids 0-0-1-0d 0-0-2-0d20 "
            "0-0-3-0d01 0-0-4-0dFF 0-0-5-0\n"},
        ListerListingCase{
            "FdcStatus",
            [] {
              // Here the status byte is set and the deleted mark is left at 0. A nonzero status
              // prints as ! and two hex digits, so 0x01 keeps its leading zero as !01.
              return OneTrackImage(
                  "STATUS", 0,
                  {Marked(Sector(0, 0, 1, 0, 128), 0, 0xB0),
                   Marked(Sector(0, 0, 2, 0, 128), 0, 0x01),
                   Marked(Sector(0, 0, 3, 0, 128), 0, 0xFF), Sector(0, 0, 4, 0, 128)});
            },
            "disk 0 offset 0 size 1264 media 0x00 tracks 1 wp 0x00 name \"STATUS\"\n"
            "track   0 offset     688 c  0 h 0 records  4 mismatch  0 ids 0-0-1-0!B0 0-0-2-0!01 "
            "0-0-3-0!FF 0-0-4-0\n"},
        ListerListingCase{
            "WriteProtect", WriteProtectImage,
            "disk 0 offset 0 size 688 media 0x00 tracks 0 wp 0x10 name \"PROTECTED\"\n"
            "disk 1 offset 688 size 688 media 0x10 tracks 0 wp 0xFF name \"ODD\"\n"
            "disk 2 offset 1376 size 688 media 0x20 tracks 0 wp 0x00 name \"OPEN\"\n"},
        // The file ends at 832 + 688; the size field reaches 832 + 2^32 - 1.
        ListerListingCase{
            "SizeFieldPastEndOfFile", SizeFieldPastEndImage,
            "disk 0 offset 0 size 832 media 0x00 tracks 1 wp 0x00 name \"SOUND\"\n"
            "track   0 offset     688 c  0 h 0 records  1 mismatch  0 ids 0-0-1-0\n"
            "disk 1 offset 832 size 4294967295 media 0x00 tracks 0 wp 0x00 short 4294966607 name "
            "\"CLAIMS\"\n",
            1, "d88ls: warning: PATH: disk 1 is cut short: 4294966607 bytes missing\n"},
        // Every mark at once, beside the foreign-ID mark; a single-density
        // record is not unusual and gets none.
        ListerListingCase{
            "MarksMixedOnOneTrack",
            [] {
              // Track 1 is c 0 h 1, so the IDs 5-1-2 and 0-0-5 are the two mismatches. The last
              // record joins three marks: the star, =0 because n 1 means 256 bytes and it has
              // none, and d. The disk size is 688 + 1016 + 3 * 272 + 16 = 2536.
              return OneTrackImage("MIX", 1,
                                   {Marked(Sector(0, 1, 1, 3, 1000), 0x10, 0xB0),
                                    Marked(Sector(5, 1, 2, 1, 256), 0x20, 0),
                                    Marked(Sector(0, 1, 3, 1, 256), 0, 0x40),
                                    Marked(Sector(0, 1, 4, 1, 256), 0, 0, {}, 0x40),
                                    Marked(Sector(0, 0, 5, 1, 0), 0x10, 0)},
                                   0x10);
            },
            "disk 0 offset 0 size 2536 media 0x00 tracks 1 wp 0x10 name \"MIX\"\n"
            "track   1 offset     688 c  0 h 1 records  5 mismatch  2 ids 0-1-1-3=1000d!B0 "
            "5-1-2-1*d20 0-1-3-1!40 0-1-4-1 0-0-5-1*=0d\n"},
        ListerListingCase{"Names", NamesImage, NamesListing()},
        ListerListingCase{"TrackOf255Records", [] { return CrowdedImage(255); },
                          CrowdedListing(255, 255, "255")},
        ListerListingCase{"TrackOf257Records", [] { return CrowdedImage(257); },
                          CrowdedListing(257, 256, "256+")},
        ListerListingCase{"EmptyFile", [] { return Bytes(); }, "no disk images found\n"},
        ListerListingCase{
            "ShorterThanAHeader", [] { return Bytes(kHeader - 1, 0x41); }, "no disk images found\n",
            1, "d88ls: warning: PATH: the file ends inside a disk header: 687 of its 688 bytes\n"}),
    [](const testing::TestParamInfo<ListerListingCase>& info) { return info.param.label; });

// Disks and tracks past 2^31 and 2^32 bytes, in a sparse file: every offset
// must be printed whole and unsigned.
TEST(ListerTest, PrintsOffsetsPastFourGigabytes) {
  ScratchDir dir;
  // Stops the test if the file could not be made, since the run would then have no image to list.
  ASSERT_TRUE(WriteFarImage(dir.File("huge.d88")));

  const ToolResult result = RunTool(D88LS_PATH, {"huge.d88"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // HUGE has the largest size a 32-bit field can hold, and its track starts at 2^31, which would
  // print as a negative number if taken as signed. FAR starts at 2^32 - 1, so nearly all of it
  // lies past 4 GiB. Its track still prints 688, because track offsets count from the start of
  // their own disk.
  EXPECT_EQ(result.out,
            "disk 0 offset 0 size 4294967295 media 0x00 tracks 1 wp 0x00 name \"HUGE\"\n"
            "track   0 offset 2147483648 c  0 h 0 records  1 mismatch  0 ids 0-0-7-0=0\n"
            "disk 1 offset 4294967295 size 832 media 0x00 tracks 1 wp 0x00 name \"FAR\"\n"
            "track   0 offset     688 c  0 h 0 records  1 mismatch  0 ids 0-0-1-0\n");
}

// A listing that cannot be written is an error, whether the write fails in the
// middle or only when the last lines are flushed at the end.
TEST(ListerTest, FailsWhenStandardOutputIsFull) {
  for (const auto& image : StdoutFullImages()) {
    // The same checks run for each image, so a failure has to say which one it belongs to.
    SCOPED_TRACE(image.first);
    ScratchDir dir;
    dir.Write("image.d88", image.second);
    const ToolResult result = RunToolStdoutFull(D88LS_PATH, {"image.d88"}, dir.Path());
    EXPECT_EQ(result.status, 1);
#if defined(_WIN32)
    // The stand-in for /dev/full is a closed pipe; the reason varies.
    const std::string lead = "d88ls: cannot write to standard output: ";
    // Compares just the leading part. A message shorter than that gives a nonzero result as well,
    // so it fails the check instead of throwing.
    EXPECT_EQ(result.err.compare(0, lead.size(), lead), 0) << result.err;
#else
    // ENOSPC is what a write to /dev/full reports; strerror supplies the wording of the C library
    // in use.
    EXPECT_EQ(result.err, std::string("d88ls: cannot write to standard output: ") +
                              std::strerror(ENOSPC) + "\n");
#endif
  }
}

// Command lines of options and several images. The folder holds a.d88 and
// b.d88 (one small disk each), empty.d88, -x.d88 (a copy of a.d88) and a
// folder, folder.d88; a run may read a.d88 on standard input.
struct ListerRunCase {
  const char* label;
  std::vector<std::string> args;
  bool aOnStandardInput;
  // "A" and "B" stand for the listings of a.d88 and b.d88, "JSON" for a.d88's
  // JSON listing, "HELP" and
  // "VERSION" for what --help and --version print; other words are as they
  // are. Joined with nothing between them.
  std::vector<std::string> out;
  std::string err;  // "$0" stands for the program path
  int status;
};

void PrintTo(const ListerRunCase& c, std::ostream* os) {
  *os << c.label;
}

class ListerRunTest : public testing::TestWithParam<ListerRunCase> {};

// Called for the image bytes and again for the expected listing, so the two cannot drift apart.
ImageSpec SpecA() {
  return ImageOf({HeaderOnly("A", 0x00)});
}

// Differs from A in name, media type and in having a track, so a listing printed under the wrong
// heading is noticed.
ImageSpec SpecB() {
  DiskSpec disk = HeaderOnly("B", 0x20);
  disk.tracks = {SmallTrack(0, 2)};
  return ImageOf({disk});
}

TEST_P(ListerRunTest, ListsEachImageOrSaysWhyNot) {
  const ListerRunCase& c = GetParam();
  ToolOptions options;
  if (c.aOnStandardInput) {
    const Bytes image = BuildImage(SpecA());
    options.input = ToolOptions::Input::kPipe;
    // The same image as a.d88, so "A" in the table describes the listing whether it came from the
    // file or from standard input.
    options.inputBytes.assign(image.begin(), image.end());
  }
  ScratchDir dir;
  dir.Write("a.d88", BuildImage(SpecA()));
  // A name that starts like an option; the cases name it after "--", where arguments count as
  // images.
  dir.Write("-x.d88", BuildImage(SpecA()));
  dir.Write("b.d88", BuildImage(SpecB()));
  // An empty file is listed as holding no disks, with status 0. The name missing.d88 is used in
  // the table but not created here, so opening it fails with ENOENT.
  dir.Write("empty.d88", {});
  std::filesystem::create_directory(dir.File("folder.d88"));
  // These three runs supply the text for HELP, VERSION and JSON. Cases such as -h or --vers
  // therefore check that a spelling acts like the full option, not what the text says, and
  // rewording the help needs no change here.
  const ToolResult help = RunTool(D88LS_PATH, {"--help"}, dir.Path());
  const ToolResult version = RunTool(D88LS_PATH, {"--version"}, dir.Path());
  const ToolResult json = RunTool(D88LS_PATH, {"-j", "a.d88"}, dir.Path());
  // A reference run that failed would make the comparison below meaningless, so the test ends here
  // instead of going on.
  ASSERT_EQ(help.status, 0);
  ASSERT_EQ(version.status, 0);
  ASSERT_EQ(json.status, 0);

  const ToolResult result = RunTool(D88LS_PATH, c.args, dir.Path(), options);

  std::string out;
  for (const std::string& word : c.out) {
    // A word is replaced only if it matches in full: "A" becomes a listing, while the heading
    // "a.d88:\n" is copied. For TwoImages this gives a heading, the listing of a.d88, a blank
    // line, the second heading and the listing of b.d88.
    out += word == "A"         ? ListingOf(SpecA())
           : word == "B"       ? ListingOf(SpecB())
           : word == "JSON"    ? json.out
           : word == "HELP"    ? help.out
           : word == "VERSION" ? version.out
                               : word;
  }
  std::string err = c.err;
  // Replaces each "$0", not just the first; the 2 is the length of that placeholder.
  for (auto at = err.find("$0"); at != std::string::npos; at = err.find("$0")) {
    err.replace(at, 2, D88LS_PATH);
  }
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, err);
  EXPECT_EQ(result.out, out);
}

// Follows the complaint about a bad option, or stands alone when no image is named. The "$0" stays
// in until the test puts the tool's path in its place.
const std::string kUsageLine = "Usage: $0 [OPTION]... IMAGE.d88...\n";
// The wording comes from strerror, so the expected text matches the platform the test runs on.
const std::string kMissing = std::string("d88ls: missing.d88: ") + std::strerror(ENOENT) + "\n";

// Arguments take effect from left to right. In "-jhV" the j is accepted, the h prints the help,
// and neither V nor missing.d88 matters; in "-x -h" the unknown option comes first and is an
// error. A bad letter in a group is reported by itself: "-jx" complains about '-x'. Usage errors
// leave standard output empty. With more than one image named, each one that opens gets its name
// as a heading, and a blank line parts it from the listing before.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListerRunTest,
    testing::Values(
        // One image has no heading, as before.
        ListerRunCase{"OneImage", {"a.d88"}, false, {"A"}, "", 0},
        ListerRunCase{
            "TwoImages", {"a.d88", "b.d88"}, false, {"a.d88:\n", "A", "\nb.d88:\n", "B"}, "", 0},
        ListerRunCase{"SameImageTwice",
                      {"b.d88", "b.d88"},
                      false,
                      {"b.d88:\n", "B", "\nb.d88:\n", "B"},
                      "",
                      0},
        ListerRunCase{"EmptyImageAmongOthers",
                      {"empty.d88", "a.d88"},
                      false,
                      {"empty.d88:\n", "no disk images found\n", "\na.d88:\n", "A"},
                      "",
                      0},
        // An image that cannot be opened gets no heading; the others are
        // still listed, and the status says one failed.
        ListerRunCase{"UnreadableAmongGood",
                      {"a.d88", "missing.d88", "folder.d88", "b.d88"},
                      false,
                      {"a.d88:\n", "A", "\nb.d88:\n", "B"},
                      kMissing + "d88ls: folder.d88: " + std::strerror(EISDIR) + "\n",
                      1},
        ListerRunCase{"NoneReadable",
                      {"missing.d88", "folder.d88"},
                      false,
                      {},
                      kMissing + "d88ls: folder.d88: " + std::strerror(EISDIR) + "\n",
                      1},
        ListerRunCase{"StandardInput", {"-"}, true, {"A"}, "", 0},
        ListerRunCase{"StandardInputAmongFiles",
                      {"b.d88", "-"},
                      true,
                      {"b.d88:\n", "B", "\n-:\n", "A"},
                      "",
                      0},
        // Options may follow the images, up to "--".
        ListerRunCase{"OptionAfterAnImage", {"a.d88", "--json"}, false, {"JSON"}, "", 0},
        ListerRunCase{"DashDashAfterAnImage",
                      {"a.d88", "--", "-x.d88"},
                      false,
                      {"a.d88:\n", "A", "\n-x.d88:\n", "A"},
                      "",
                      0},
        ListerRunCase{"DashDashEndsTheOptions", {"--", "-x.d88"}, false, {"A"}, "", 0},
        ListerRunCase{"DashDashThenDash", {"--", "-"}, true, {"A"}, "", 0},
        ListerRunCase{"ShortHelp", {"-h"}, false, {"HELP"}, "", 0},
        ListerRunCase{"ShortVersion", {"-V"}, false, {"VERSION"}, "", 0},
        ListerRunCase{"LongVersion", {"--version"}, false, {"VERSION"}, "", 0},
        // The first of -h and -V wins, and the images are not read.
        ListerRunCase{"HelpInAGroup", {"-jhV", "missing.d88"}, false, {"HELP"}, "", 0},
        ListerRunCase{"VersionBeforeHelp", {"-V", "--help"}, false, {"VERSION"}, "", 0},
        ListerRunCase{"HelpBeforeAnImage", {"--help", "a.d88"}, false, {"HELP"}, "", 0},
        ListerRunCase{"UnknownShortOption",
                      {"-x"},
                      false,
                      {},
                      "d88ls: unknown option '-x'\n" + kUsageLine,
                      1},
        ListerRunCase{"UnknownOptionInAGroup",
                      {"-jx", "a.d88"},
                      false,
                      {},
                      "d88ls: unknown option '-x'\n" + kUsageLine,
                      1},
        ListerRunCase{"UnknownLongOption",
                      {"--HELP"},
                      false,
                      {},
                      "d88ls: unknown option '--HELP'\n" + kUsageLine,
                      1},
        ListerRunCase{"Abbreviated", {"--vers"}, false, {"VERSION"}, "", 0},
        ListerRunCase{"AbbreviatedAfterAnImage", {"a.d88", "--j"}, false, {"JSON"}, "", 0},
        ListerRunCase{"HelpAfterAnOption", {"-j", "-h"}, false, {"HELP"}, "", 0},
        ListerRunCase{"UnknownBeforeHelp",
                      {"-x", "-h"},
                      false,
                      {},
                      "d88ls: unknown option '-x'\n" + kUsageLine,
                      1},
        ListerRunCase{"DashInAGroup",
                      {"-j-", "a.d88"},
                      false,
                      {},
                      "d88ls: unknown option '-'\n" + kUsageLine,
                      1},
        ListerRunCase{"EmptyName",
                      {""},
                      false,
                      {},
                      std::string("d88ls: '': ") + std::strerror(ENOENT) + "\n",
                      1},
        ListerRunCase{"ValueForAnOptionWithout",
                      {"--json=yes", "a.d88"},
                      false,
                      {},
                      "d88ls: option '--json' takes no value\n" + kUsageLine,
                      1},
        ListerRunCase{"OptionsButNoImage", {"-j"}, false, {}, kUsageLine, 1},
        ListerRunCase{"OnlyDashDash", {"--"}, false, {}, kUsageLine, 1}),
    [](const testing::TestParamInfo<ListerRunCase>& info) { return info.param.label; });

}  // namespace
