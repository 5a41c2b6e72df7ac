// D88 files as other programs write them: bytes left after the last disk,
// tracks of zeroed record headers, track tables shorter than 164 entries,
// names that fill their field, sectors out of order, a media byte that does
// not match the disk. Each shape is run through d88cut (status, every line,
// every file) and d88ls (the plain listing and the JSON document).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ExpectedCuts.h"
#include "tests/support/ListerImages.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolLines.h"
#include "tests/support/ToolRun.h"

namespace {

using nlohmann::json;

// Sectors R 1 to `count` of size code `n` whose bytes all hold their R.
TrackSpec FilledTrack(int index, int count, int n) {
  return StandardTrack(index, 1, count, n,
                       [](int r, std::size_t) { return static_cast<std::uint8_t>(r); });
}

// Disk A as the recognition finds it: track 0 ("BIOS") and the probe track
// 39, 16 sectors of 256 bytes.
DiskSpec DiskA(const char* name) {
  DiskSpec disk;
  disk.name = name;
  disk.tracks = {FilledTrack(0, 16, 1), FilledTrack(39, 16, 1)};
  return disk;
}

// What a file cut from FilledTrack sectors of `sectorSize` bytes, `sectors` to
// a track, holds: each byte is the R of the sector it came from.
Bytes FilledCut(const char* name, int sectors, std::size_t sectorSize) {
  for (const ExpectedCut& cut : kExpectedCuts) {
    if (std::string(cut.name) == name) {
      Bytes bytes;
      for (std::size_t at = static_cast<std::size_t>(cut.offset);
           at < static_cast<std::size_t>(cut.offset + cut.length); ++at) {
        const std::size_t sector = static_cast<std::size_t>(cut.r - 1) + at / sectorSize;
        bytes.push_back(static_cast<std::uint8_t>(sector % static_cast<std::size_t>(sectors) + 1));
      }
      return bytes;
    }
  }
  ADD_FAILURE() << "no file " << name;
  return {};
}

// The first words of a track line, up to the record count.
std::string TrackLead(int track, unsigned long offset) {
  return Format("track %3d offset %7lu c %2d h %d", track, offset, track / 2, track % 2);
}

// The record of the JSON listing of a FilledTrack sector of size code 1 in a
// track of `sectors`, its header at file offset `offset`.
json FilledRecord(int c, int h, int r, int sectors, std::uint64_t offset) {
  return {{"c", c},      {"h", h},       {"r", r},      {"n", 1},          {"sectors", sectors},
          {"size", 256}, {"deleted", 0}, {"status", 0}, {"offset", offset}};
}

// `disk` with a track table of `entries` entries: the first track's records
// begin where entry `entries` would be, as some tools write them.
Bytes ShortTableImage(const DiskSpec& disk, int entries) {
  const Bytes whole = BuildImage(ImageOf({disk}));
  const std::uint32_t dataStart = 0x20 + 4 * static_cast<std::uint32_t>(entries);
  const std::uint32_t shift = kHeader - dataStart;
  Bytes image(whole.begin(), whole.begin() + dataStart);
  image.insert(image.end(), whole.begin() + kHeader, whole.end());
  const auto put32 = [&image](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  };
  const auto get32 = [&image](std::size_t at) {
    return static_cast<std::uint32_t>(image[at] | image[at + 1] << 8 | image[at + 2] << 16 |
                                      static_cast<std::uint32_t>(image[at + 3]) << 24);
  };
  put32(0x1C, get32(0x1C) - shift);
  for (int t = 0; t < entries; ++t) {
    const std::size_t at = 0x20 + 4 * static_cast<std::size_t>(t);
    if (get32(at) != 0) {
      put32(at, get32(at) - shift);
    }
  }
  return image;
}

// Disk "SHORT": tracks 0 to 2 of two 256-byte sectors, so that the first
// record's header, C 0 H 0 R 1 N 1, sector count 2, data size 256, and the
// start of its data (bytes of 0x01) are what the entries past the table hold.
DiskSpec ShortTableDisk() {
  DiskSpec disk;
  disk.name = "SHORT";
  disk.tracks = {FilledTrack(0, 2, 1), FilledTrack(1, 2, 1), FilledTrack(2, 2, 1)};
  return disk;
}

// The listing of ShortTableDisk with a table of `entries` (154 or 160): the
// tracks at 272-byte steps from the table's end, and of the entries in data
// only one is present: the sector count 2 of the first record, read as an
// offset into the disk's name ("ORT", then zeros: a sector count of 0).
std::string ShortTableListing(int entries) {
  const unsigned long start = 0x20 + 4 * static_cast<unsigned long>(entries);
  std::string text =
      Format("disk 0 offset 0 size %lu media 0x00 tracks 4 wp 0x00 table %d name \"SHORT\"\n",
             start + 6 * 272, entries);
  for (int t = 0; t < 3; ++t) {
    const int c = t / 2;
    const int h = t % 2;
    text += TrackLead(t, start + 2 * 272 * static_cast<unsigned long>(t)) +
            Format(" records  2 mismatch  0 ids %d-%d-1-1 %d-%d-2-1\n", c, h, c, h);
  }
  const int inData = entries + 1;
  return text + TrackLead(inData, 2) + " unformatted entry-in-data\n";
}

std::vector<std::pair<std::string, json>> ShortTableFacts(int entries) {
  return {{"/disks/0/table_entries", entries},
          {"/disks/0/tracks/0",
           {{"index", 0},
            {"offset", 0x20 + 4 * entries},
            {"c", 0},
            {"h", 0},
            {"records_full", false},
            {"records",
             {FilledRecord(0, 0, 1, 2, 0x20 + 4 * entries),
              FilledRecord(0, 0, 2, 2, 0x20 + 4 * entries + 272)}}}},
          {"/disks/0/tracks/3",
           {{"index", entries + 1},
            {"offset", 2},
            {"c", (entries + 1) / 2},
            {"h", 1},
            {"entry_in_data", true},
            {"records_full", false},
            {"records", json::array()}}}};
}

// What a shape makes each tool do. Its plant fills it in; "PATH" stands for
// the image's path in the lines.
struct Outcome {
  Bytes image;
  std::vector<std::string> cutOptions;  // d88cut's, before the image
  int cutStatus = 0;
  std::string cutOut;
  std::vector<std::string> cutErr;
  std::map<std::string, Bytes> files;  // every file d88cut leaves
  int listStatus = 0;
  std::string listing;               // d88ls's plain listing
  std::vector<std::string> listErr;  // and the JSON image's "warnings"
  // JSON pointers into the image's object, with the value each must hold.
  std::vector<std::pair<std::string, json>> facts;
};

struct ForeignCase {
  const char* label;
  std::function<void(Outcome&)> plant;
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
  *os << c.label;
}

std::vector<std::string> WithImagePaths(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    line = WithImagePath(line);
  }
  return lines;
}

class ForeignImageTest : public testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignImageTest, BothToolsSayWhatTheImageHolds) {
  Outcome want;
  GetParam().plant(want);
  ScratchDir dir;
  dir.Write("image.d88", want.image);

  std::vector<std::string> args = want.cutOptions;
  args.push_back("image.d88");
  const ToolResult cut = RunTool(D88CUT_PATH, args, dir.Path());
  EXPECT_EQ(cut.status, want.cutStatus);
  EXPECT_EQ(cut.out, want.cutOut);
  EXPECT_EQ(Lines(cut.err), WithImagePaths(want.cutErr));
  std::map<std::string, Bytes> files;
  for (const std::string& name : dir.Names()) {
    if (name != "image.d88") {
      files[name] = dir.Read(name);
    }
  }
  std::vector<std::string> names;
  std::vector<std::string> wantNames;
  for (const auto& file : files) {
    names.push_back(file.first);
  }
  for (const auto& [name, bytes] : want.files) {
    wantNames.push_back(name);
    EXPECT_TRUE(files.count(name) != 0 && files[name] == bytes) << name;
  }
  EXPECT_EQ(names, wantNames);

  const ToolResult plain = ListImageFile(dir, want.image);
  EXPECT_EQ(plain.status, want.listStatus);
  EXPECT_EQ(plain.out, want.listing);
  EXPECT_EQ(Lines(plain.err), WithImagePaths(want.listErr));

  const ToolResult listed = ListImageFile(dir, want.image, {"--json"});
  EXPECT_EQ(listed.status, want.listStatus);
  EXPECT_EQ(listed.err, plain.err);
  const json document = json::parse(listed.out, nullptr, false);
  ASSERT_FALSE(document.is_discarded()) << listed.out;
  const json& image = document.at(0);
  EXPECT_EQ(image.at("warnings"), json(WithImagePaths(want.listErr)));
  for (const auto& [pointer, value] : want.facts) {
    EXPECT_EQ(image.value(json::json_pointer(pointer), json()), value) << pointer;
  }
}

// Disk A ("A") followed by `tail`: d88cut cuts BIOS and d88ls lists the disk.
void DiskAThen(Outcome& o, const Bytes& tail) {
  ImageSpec spec = ImageOf({DiskA("A")});
  spec.trailing = tail;
  o.image = BuildImage(spec);
  o.cutOut = Recognized('A') + Cutting("BIOS");
  o.files = {{"BIOS", FilledCut("BIOS", 16, 256)}};
  o.listing = ListingOf(spec);
}

// ShortTableDisk with a table of `entries`: no disk of the set, and the
// listing shows the table's end.
void ShortTable(Outcome& o, int entries) {
  o.image = ShortTableImage(ShortTableDisk(), entries);
  o.cutErr = {"d88cut: PATH: no disk of the set found"};
  o.listing = ShortTableListing(entries);
  o.facts = ShortTableFacts(entries);
}

// 40 bytes after the disk whose disk-size field (at 0x1C) holds `size`.
Bytes FortyBytesWithSize(std::uint32_t size) {
  Bytes tail(40, 0);
  for (int i = 0; i < 4; ++i) {
    tail[0x1C + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  }
  return tail;
}

const std::string kOneByteNote = "PATH: 1 bytes after the last disk ignored";
// The last line of a run that found only disk A, or only disk B.
const std::string kOnlyDiskA =
    "d88cut: PATH: disk A of the set found; disks B and D are not in this file";
const std::string kOnlyDiskB =
    "d88cut: PATH: disk B of the set found; disks A and D are not in this file";

const ForeignCase kShapes[] = {
    // Bytes that cannot begin a disk are a note, not a failure.
    {"OneByteAfterTheLastDisk",
     [](Outcome& o) {
       DiskAThen(o, {0x1A});
       o.cutErr = {"d88cut: " + kOneByteNote, kOnlyDiskA};
       o.listErr = {"d88ls: " + kOneByteNote};
     }},
    {"OneByteAfterTheLastDiskQuiet",
     [](Outcome& o) {
       DiskAThen(o, {0x1A});
       o.cutOptions = {"-q"};
       o.cutOut = "";
       o.listErr = {"d88ls: " + kOneByteNote};
     }},
    {"ThirtyOneBytesAfterTheLastDisk",
     [](Outcome& o) {
       DiskAThen(o, Bytes(31, 0xE5));
       o.cutErr = {"d88cut: PATH: 31 bytes after the last disk ignored", kOnlyDiskA};
       o.listErr = {"d88ls: PATH: 31 bytes after the last disk ignored"};
       o.facts = {{"/disks/0/short", 0}};
     }},
    {"FortyBytesWithADiskSizeOfZero",
     [](Outcome& o) {
       DiskAThen(o, FortyBytesWithSize(0));
       o.cutErr = {"d88cut: PATH: 40 bytes after the last disk ignored", kOnlyDiskA};
       o.listErr = {"d88ls: PATH: 40 bytes after the last disk ignored"};
     }},
    // One byte less than a header is no disk size a header could have.
    {"FortyBytesWithADiskSizeOf687",
     [](Outcome& o) {
       DiskAThen(o, FortyBytesWithSize(687));
       o.cutErr = {"d88cut: PATH: 40 bytes after the last disk ignored", kOnlyDiskA};
       o.listErr = {"d88ls: PATH: 40 bytes after the last disk ignored"};
     }},
    // A disk size a header could have: a disk cut off inside its header; the
    // least is the header alone.
    {"FortyBytesWithADiskSizeOf688",
     [](Outcome& o) {
       DiskAThen(o, FortyBytesWithSize(688));
       o.cutStatus = 1;
       o.cutErr = {"d88cut: warning: PATH: the file ends inside a disk header: 40 of its 688 bytes",
                   kOnlyDiskA};
       o.listStatus = 1;
       o.listErr = {
           "d88ls: warning: PATH: the file ends inside a disk header: 40 of its 688 bytes"};
     }},
    {"FortyBytesWithADiskSizeOf5000",
     [](Outcome& o) {
       DiskAThen(o, FortyBytesWithSize(5000));
       o.cutStatus = 1;
       o.cutErr = {"d88cut: warning: PATH: the file ends inside a disk header: 40 of its 688 bytes",
                   kOnlyDiskA};
       o.listStatus = 1;
       o.listErr = {
           "d88ls: warning: PATH: the file ends inside a disk header: 40 of its 688 bytes"};
     }},
    // Tracks that a tool filled with zeroed record headers: a sector count of
    // 0 in the first header, so no search finds a sector there.
    {"FourTracksOfZeroedHeadersAfterTheLast",
     [](Outcome& o) {
       DiskSpec disk = DiskA("ZEROED");
       disk.tracks.clear();
       for (int t = 0; t < 80; ++t) {
         disk.tracks.push_back(FilledTrack(t, 16, 1));
       }
       SectorSpec zeroed = MakeSector(0, 0, 0, 0, {});
       zeroed.sectorCount = 0;
       for (int t = 80; t < 84; ++t) {
         disk.tracks.push_back(MakeTrack(t, std::vector<SectorSpec>(272, zeroed)));
       }
       const ImageSpec spec = ImageOf({disk});
       o.image = BuildImage(spec);
       o.cutOut = Recognized('A') + Cutting("BIOS");
       o.cutErr = {kOnlyDiskA};
       o.files = {{"BIOS", FilledCut("BIOS", 16, 256)}};
       const DiskPlace place = PlacesOf(spec)[0];
       o.listing = DiskLine(0, 0, place.size, 0, 84, "ZEROED");
       for (const TrackPlace& track : place.tracks) {
         const int t = track.track->index;
         o.listing += t < 80 ? TrackLine(t, track.offset, track.track->sectors)
                             : TrackLead(t, track.offset) + " unformatted\n";
       }
       o.facts = {{"/disks/0/tracks/79/records/15",
                   FilledRecord(39, 1, 16, 16, place.tracks[79].offset + 15 * 272)},
                  {"/disks/0/tracks/80/records", json::array()},
                  {"/disks/0/tracks/80/records_full", false},
                  {"/disks/0/tracks/83/records", json::array()},
                  {"/disks/0/tracks/83/records_full", false}};
     }},
    // A sector count of 0 in the third record ends the track there, for the
    // cut as for the listing.
    {"ThirdRecordOfTrackZeroCountsZero",
     [](Outcome& o) {
       DiskSpec disk = DiskA("ENDS");
       disk.tracks[0].sectors[2].sectorCount = 0;
       const ImageSpec spec = ImageOf({disk});
       o.image = BuildImage(spec);
       o.cutStatus = 1;
       o.cutOut = Recognized('A') + Cutting("BIOS");
       o.cutErr = {"d88cut: warning: BIOS: only 256 of 1024 bytes could be read; the rest is zero",
                   kOnlyDiskA};
       Bytes bios = FilledData(256, 0x02);
       bios.resize(1024, 0x00);
       o.files = {{"BIOS", bios}};
       const DiskPlace place = PlacesOf(spec)[0];
       o.listing = DiskLine(0, 0, place.size, 0, 2, "ENDS") + TrackLead(0, kHeader) +
                   " records  2 mismatch  0 ids 0-0-1-1 0-0-2-1 end\n" +
                   TrackLine(39, place.tracks[1].offset, disk.tracks[1].sectors);
       o.facts = {{"/disks/0/tracks/0/records",
                   {FilledRecord(0, 0, 1, 16, kHeader), FilledRecord(0, 0, 2, 16, kHeader + 272)}},
                  {"/disks/0/tracks/0/records_full", false}};
     }},
    // Tables of 154 and 160 entries: entries 154 (160) on are the first
    // track's bytes.
    {"TrackTableOf154Entries", [](Outcome& o) { ShortTable(o, 154); }},
    {"TrackTableOf160Entries", [](Outcome& o) { ShortTable(o, 160); }},
    // A name that runs into the byte after its 16: only 16 are the name.
    {"NameOf17CharactersWithoutANul",
     [](Outcome& o) {
       o.image = BuildImage(ImageOf({HeaderOnly("ABCDEFGHIJKLMNOP", 0x00)}));
       o.image[16] = 'Q';
       o.cutErr = {"d88cut: PATH: no disk of the set found"};
       o.listing =
           "disk 0 offset 0 size 688 media 0x00 tracks 0 wp 0x00 name \"ABCDEFGHIJKLMNOP\"\n";
       o.facts = {{"/disks/0/name", "ABCDEFGHIJKLMNOP"},
                  {"/disks/0/name_hex", "4142434445464748494A4B4C4D4E4F50"}};
     }},
    {"NameOf16Spaces",
     [](Outcome& o) {
       o.image = BuildImage(ImageOf({HeaderOnly(std::string(16, ' '), 0x00)}));
       o.cutErr = {"d88cut: PATH: no disk of the set found"};
       o.listing = "disk 0 offset 0 size 688 media 0x00 tracks 0 wp 0x00 name \"" +
                   std::string(16, ' ') + "\"\n";
       o.facts = {{"/disks/0/name", std::string(16, ' ')},
                  {"/disks/0/name_hex", "20202020202020202020202020202020"}};
     }},
    // Sectors stored interleaved: a search finds each by its ID wherever it
    // lies, and the listing shows them in file order.
    {"TracksOutOfSectorOrder",
     [](Outcome& o) {
       DiskSpec disk = DiskA("INTERLEAVED");
       const int order[] = {1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3, 16, 13, 10, 7, 4};
       for (TrackSpec& track : disk.tracks) {
         const std::vector<SectorSpec> sectors = track.sectors;
         for (std::size_t i = 0; i < sectors.size(); ++i) {
           track.sectors[i] = sectors[static_cast<std::size_t>(order[i] - 1)];
         }
       }
       const ImageSpec spec = ImageOf({disk});
       o.image = BuildImage(spec);
       o.cutOut = Recognized('A') + Cutting("BIOS");
       o.cutErr = {kOnlyDiskA};
       o.files = {{"BIOS", FilledCut("BIOS", 16, 256)}};
       o.listing = ListingOf(spec);
       o.facts = {{"/disks/0/tracks/0/records/1",
                   FilledRecord(0, 0, 14, 16, PlacesOf(spec)[0].tracks[0].offset + 272)}};
     }},
    // The media byte says 2D, the sectors are disk B's: only the sectors count.
    {"WriteProtected2hdDiskWhoseMediaByteSays2d",
     [](Outcome& o) {
       DiskSpec disk;
       disk.name = "2HD AS 2D";
       disk.mediaType = 0x00;
       disk.writeProtect = 0x10;
       for (const int t : {1, 2, 3, 4, 5, 60, 61, 62, 63}) {
         disk.tracks.push_back(FilledTrack(t, 5, 3));
       }
       const ImageSpec spec = ImageOf({disk});
       o.image = BuildImage(spec);
       o.cutOut = Recognized('B');
       for (const std::string& name : CutNames("B")) {
         o.cutOut += Cutting(name);
         o.files[name] = FilledCut(name.c_str(), 5, 1024);
       }
       o.cutErr = {kOnlyDiskB};
       o.listing = ListingOf(spec);
       o.facts = {{"/disks/0/media", 0}, {"/disks/0/write_protect", 16}};
     }},
    {"OneTrackOf26SectorsOf256Bytes",
     [](Outcome& o) {
       DiskSpec disk;
       disk.name = "26 SECTORS";
       disk.tracks = {FilledTrack(0, 26, 1)};
       const ImageSpec spec = ImageOf({disk});
       o.image = BuildImage(spec);
       o.cutErr = {"d88cut: PATH: no disk of the set found"};
       o.listing = ListingOf(spec);
       o.facts = {{"/disks/0/tracks/0/records/25", FilledRecord(0, 0, 26, 26, kHeader + 25 * 272)},
                  {"/disks/0/table_entries", 164}};
     }},
};

INSTANTIATE_TEST_SUITE_P(Shapes, ForeignImageTest, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<ForeignCase>& info) {
                           return info.param.label;
                         });

}  // namespace
