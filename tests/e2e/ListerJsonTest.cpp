// End-to-end tests of d88ls --json: the output is parsed with a real JSON
// parser and every field is compared with what the test image was built with.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ListerImages.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

namespace {

using nlohmann::json;

// The name field up to its first zero byte, 16 bytes at most.
std::string NameBytes(const std::string& name) {
  const std::string field = name.substr(0, 16);
  return field.substr(0, field.find('\0'));
}

// Each byte as the code point of its value, in UTF-8: what the name becomes
// once the document is parsed.
std::string CodePoints(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

// The inverse: each code point (U+0000 to U+00FF) as the byte of its value.
std::string BytesOfCodePoints(const std::string& text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      bytes += static_cast<char>(lead);
      at += 1;
    } else if ((lead & 0xE0) == 0xC0 && lead <= 0xC3 && at + 1 < text.size()) {
      bytes += static_cast<char>(((lead & 0x1F) << 6) | (text[at + 1] & 0x3F));
      at += 2;
    } else {
      ADD_FAILURE() << "a code point past U+00FF at " << at;
      return bytes;
    }
  }
  return bytes;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

// The record `s` of a track of `records` records, its header at file offset
// `offset`.
json RecordOf(const SectorSpec& s, std::size_t records, std::uint64_t offset) {
  return {{"c", s.c},
          {"h", s.h},
          {"r", s.r},
          {"n", s.n},
          {"sectors", s.sectorCount ? *s.sectorCount : records},
          {"size", s.dataSize ? *s.dataSize : s.data.size()},
          {"deleted", s.deleted},
          {"status", s.status},
          {"offset", offset}};
}

// The disks of an image built from `spec` (no track offset overridden), the
// first `limit` of them, in a file of `fileSize` bytes.
json DisksOf(const ImageSpec& spec, std::uint64_t fileSize, std::size_t limit = 64) {
  json disks = json::array();
  for (const DiskPlace& place : PlacesOf(spec)) {
    if (disks.size() == limit) {
      break;
    }
    const DiskSpec& disk = *place.disk;
    json tracks = json::array();
    for (const TrackPlace& track : place.tracks) {
      json records = json::array();
      std::uint64_t at = place.offset + track.offset;
      for (const SectorSpec& s : track.track->sectors) {
        // A sector count of 0 ends the list, as it ends a search.
        if (s.sectorCount == 0) {
          break;
        }
        records.push_back(RecordOf(s, track.track->sectors.size(), at));
        at += 16 + s.data.size();
      }
      tracks.push_back({{"index", track.track->index},
                        {"offset", track.offset},
                        {"c", track.track->index / 2},
                        {"h", track.track->index % 2},
                        {"records_full", false},
                        {"records", records}});
    }
    const std::uint64_t end = place.offset + place.size;
    const std::string name = NameBytes(disk.name);
    disks.push_back({{"index", disks.size()},
                     {"offset", place.offset},
                     {"size", place.size},
                     {"media", disk.mediaType},
                     {"write_protect", disk.writeProtect},
                     {"short", end > fileSize ? end - fileSize : 0},
                     {"table_entries", 164},
                     {"name", CodePoints(name)},
                     {"name_hex", Hex(name)},
                     {"tracks", tracks}});
  }
  return disks;
}

json ImageOfPath(const std::string& path, const json& disks,
                 const std::vector<std::string>& warnings = {}) {
  return {{"path", path}, {"disks", disks}, {"warnings", warnings}};
}

json FailedImage(const std::string& path, const std::string& error) {
  return {{"path", path}, {"error", error}, {"warnings", json::array()}};
}

// The document, or a discarded value when the output is not valid JSON (of
// valid UTF-8).
json Parse(const std::string& out) {
  return json::parse(out, nullptr, false);
}

ToolResult RunJson(const ScratchDir& dir, const Bytes& image) {
  return ListImageFile(dir, image, {"--json"});
}

// d88ls -j on the image `spec` builds: a clean run whose document states
// every field the image was built with.
void ExpectListsAsBuilt(const ImageSpec& spec) {
  const Bytes image = BuildImage(spec);
  ScratchDir dir;
  const ToolResult result = RunJson(dir, image);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Parse(result.out), json::array({ImageOfPath("image.d88", DisksOf(spec, image.size()))}))
      << result.out;
}

TEST(ListerJsonTest, GivesEveryFieldOfOrdinaryDisks) {
  DiskSpec shuffled = HeaderOnly("SHUFFLED", 0x30);
  shuffled.tracks = {SmallTrack(5, 1), SmallTrack(0, 2), SmallTrack(163, 3)};
  shuffled.writeProtect = 0x10;
  ImageSpec spec = ImageOf({MakeDiskB(1, 3), MakeDiskA(2, 2), MakeDiskD(3, 3), shuffled});
  spec.disks[1].mediaType = 0x10;
  spec.disks[2].writeProtect = 0xFF;
  ExpectListsAsBuilt(spec);
}

// Every field of a record's header that the plain listing marks, and the
// sector-count field that it does not show, in the numbers the image holds.
TEST(ListerJsonTest, GivesEveryUnusualRecordField) {
  DiskSpec disk = HeaderOnly("ODD", 0x00);
  disk.tracks = {MakeTrack(1, {Marked(Sector(0, 1, 1, 3, 1000), 0x10, 0xB0, 9),
                               Marked(Sector(5, 1, 2, 1, 256), 0x20, 0, 300),
                               Marked(Sector(0, 1, 3, 1, 256), 0, 0x40, 7),
                               Marked(Sector(0, 0, 255, 24, 128), 0xFF, 0xFF, 65535),
                               Marked(Sector(255, 255, 0, 255, 0), 0, 0x01)}),
                 MakeTrack(2, {Sector(1, 0, 1, 3, 1024)})};
  disk.tracks[0].sectors[1].density = 0x40;
  // A data size field that disagrees with the bytes that follow.
  SectorSpec claims = Sector(1, 1, 1, 2, 512);
  claims.dataSize = 512;
  disk.tracks.push_back(MakeTrack(3, {claims}));
  const ImageSpec spec = ImageOf({disk});
  ExpectListsAsBuilt(spec);
}

// Every byte 0x01 to 0xFF appears in some name; each name comes back whole
// from "name" (one code point per byte) and from "name_hex", and the document
// stays plain ASCII.
TEST(ListerJsonTest, NamesKeepEveryByte) {
  std::vector<DiskSpec> disks;
  std::string name;
  for (int byte = 1; byte <= 0xFF; ++byte) {
    name += static_cast<char>(byte);
    if (name.size() == 16 || byte == 0xFF) {
      disks.push_back(HeaderOnly(name, 0x00));
      name.clear();
    }
  }
  disks.push_back(HeaderOnly(std::string("AB\0CD", 5), 0x00));
  disks.push_back(HeaderOnly("", 0x00));
  disks.push_back(HeaderOnly("say \"hi\" \\o/", 0x00));
  const ImageSpec spec = ImageOf(disks);
  const Bytes image = BuildImage(spec);
  ScratchDir dir;
  const ToolResult result = RunJson(dir, image);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const json document = Parse(result.out);
  ASSERT_FALSE(document.is_discarded()) << result.out;
  EXPECT_EQ(document, json::array({ImageOfPath("image.d88", DisksOf(spec, image.size()))}));
  ASSERT_EQ(document[0]["disks"].size(), disks.size());
  for (std::size_t i = 0; i < disks.size(); ++i) {
    SCOPED_TRACE(i);
    const json& disk = document[0]["disks"][i];
    const std::string fromName = BytesOfCodePoints(disk["name"].get<std::string>());
    EXPECT_EQ(fromName, NameBytes(disks[i].name));
    EXPECT_EQ(disk["name_hex"], Hex(NameBytes(disks[i].name)));
  }
  EXPECT_EQ(document[0]["disks"][16]["name"], "AB");
  // The rule, as the man page gives it.
  EXPECT_NE(result.out.find(R"("name":"\u0001\u0002\u0003)"), std::string::npos);
  EXPECT_NE(result.out.find(R"("name":"say \"hi\" \\o/")"), std::string::npos);
  EXPECT_NE(result.out.find(R"(\u00FE\u00FF")"), std::string::npos);
  for (const char c : result.out) {
    EXPECT_TRUE(c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
  }
}

// The warnings go to standard error as in the plain listing and into the
// image's "warnings", whole lines without the line feed; the status is 1.
struct JsonWarningCase {
  const char* label;
  std::function<ImageSpec()> spec;
  std::vector<std::string> warnings;  // "PATH" stands for the image's path
  std::size_t listed = 64;            // disks listed at most
};

void PrintTo(const JsonWarningCase& c, std::ostream* os) {
  *os << c.label;
}

class JsonWarningTest : public testing::TestWithParam<JsonWarningCase> {};

TEST_P(JsonWarningTest, GivesTheWarningsInTheDocumentToo) {
  const JsonWarningCase& c = GetParam();
  const ImageSpec spec = c.spec();
  const Bytes image = BuildImage(spec);
  std::vector<std::string> warnings = c.warnings;
  for (std::string& line : warnings) {
    line = WithImagePath(line);
  }
  ScratchDir dir;
  const ToolResult result = RunJson(dir, image);
  EXPECT_EQ(result.status, warnings.empty() ? 0 : 1);
  EXPECT_EQ(Lines(result.err), warnings);
  EXPECT_EQ(
      Parse(result.out),
      json::array({ImageOfPath("image.d88", DisksOf(spec, image.size(), c.listed), warnings)}))
      << result.out;
  // The plain listing gives the same lines and status.
  const ToolResult plain = RunTool(D88LS_PATH, {"image.d88"}, dir.Path());
  EXPECT_EQ(plain.status, result.status);
  EXPECT_EQ(plain.err, result.err);
}

ImageSpec SixtyFiveDisks() {
  std::vector<DiskSpec> disks;
  for (int i = 0; i < 65; ++i) {
    disks.push_back(HeaderOnly("D" + std::to_string(i), static_cast<std::uint8_t>(i)));
  }
  disks[64].tracks = {SmallTrack(0, 1)};
  return ImageOf(disks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonWarningTest,
    testing::Values(
        JsonWarningCase{"NoWarning", [] { return ImageOf({HeaderOnly("SOUND", 0)}); }, {}},
        JsonWarningCase{"NoDisk", [] { return ImageSpec(); }, {}},
        // The size field claims more than the file holds.
        JsonWarningCase{"DiskCutShort",
                        [] {
                          DiskSpec sound = HeaderOnly("SOUND", 0);
                          sound.tracks = {SmallTrack(0, 1)};
                          DiskSpec claims = HeaderOnly("CLAIMS", 0);
                          claims.tracks = {SmallTrack(3, 2)};
                          claims.diskSize = 0xFFFFFFFFu;
                          return ImageOf({sound, claims});
                        },
                        {"d88ls: warning: PATH: disk 1 is cut short: 4294966319 bytes missing"}},
        JsonWarningCase{"TooFewBytesForAHeader",
                        [] {
                          ImageSpec spec = ImageOf({HeaderOnly("SOUND", 0)});
                          spec.trailing = Bytes(100, 0x41);
                          return spec;
                        },
                        {"d88ls: warning: PATH: the file ends inside a disk header: 100 of its "
                         "688 bytes"}},
        JsonWarningCase{"FileShorterThanAHeader",
                        [] {
                          ImageSpec spec;
                          spec.trailing = Bytes(687, 0);
                          return spec;
                        },
                        {"d88ls: warning: PATH: the file ends inside a disk header: 687 of its "
                         "688 bytes"}},
        JsonWarningCase{"MoreThanSixtyFourDisks",
                        SixtyFiveDisks,
                        {"d88ls: warning: PATH holds more than 64 disk images; only the first 64 "
                         "are listed"}}),
    [](const testing::TestParamInfo<JsonWarningCase>& info) { return info.param.label; });

// Every image given gets its object, in order; one that cannot be opened has
// the reason instead of disks, and the status is 1.
TEST(ListerJsonTest, AnImageThatCannotBeOpenedAmongGoodOnes) {
  const ImageSpec first = ImageOf({MakeDiskB(1, 1)});
  DiskSpec second = HeaderOnly("SECOND", 0x20);
  second.tracks = {SmallTrack(0, 3)};
  const ImageSpec last = ImageOf({second});
  ScratchDir dir;
  const Bytes firstImage = BuildImage(first);
  const Bytes lastImage = BuildImage(last);
  dir.Write("first.d88", firstImage);
  dir.Write("last.d88", lastImage);
  std::filesystem::create_directory(dir.File("folder.d88"));
  const ToolResult result =
      RunTool(D88LS_PATH, {"-j", "first.d88", "missing.d88", "folder.d88", "last.d88"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Lines(result.err),
            (std::vector<std::string>{std::string("d88ls: missing.d88: ") + std::strerror(ENOENT),
                                      std::string("d88ls: folder.d88: ") + std::strerror(EISDIR)}));
  EXPECT_EQ(Parse(result.out),
            json::array({ImageOfPath("first.d88", DisksOf(first, firstImage.size())),
                         FailedImage("missing.d88", std::strerror(ENOENT)),
                         FailedImage("folder.d88", std::strerror(EISDIR)),
                         ImageOfPath("last.d88", DisksOf(last, lastImage.size()))}))
      << result.out;
}

// "path" is the path as given when it is UTF-8; a path that is not keeps its
// bytes in "path_hex", and its text has U+FFFD for each byte that is not
// UTF-8. Control characters are escaped, so the document is valid for any name.
TEST(ListerJsonTest, PathsAsGiven) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows names are UTF-16, so they arrive as valid UTF-8";
#endif
  const ImageSpec spec = ImageOf({HeaderOnly("P", 0)});
  const Bytes image = BuildImage(spec);
  ScratchDir dir;
  const std::string utf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.d88";  // テスト.d88
  const std::string latin1 = "caf\xE9.d88";
  const std::string control = "new\nline\x1B.d88";
  const std::string overlong = "\xC0\xAF\xED\xA0\x80.d88";  // "/" overlong, a surrogate
  for (const std::string& name : {utf8, latin1, control, overlong}) {
    dir.Write(name, image);
  }
  const ToolResult result =
      RunTool(D88LS_PATH, {"--json", utf8, latin1, control, overlong}, dir.Path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const json disks = DisksOf(spec, image.size());
  json expected = json::array({ImageOfPath(utf8, disks), ImageOfPath("caf\xEF\xBF\xBD.d88", disks),
                               ImageOfPath(control, disks),
                               ImageOfPath("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF"
                                           "\xBF\xBD.d88",
                                           disks)});
  expected[1]["path_hex"] = Hex(latin1);
  expected[3]["path_hex"] = Hex(overlong);
  EXPECT_EQ(Parse(result.out), expected) << result.out;
  EXPECT_NE(result.out.find(R"("path":"new\u000Aline\u001B.d88")"), std::string::npos);
}

// Standard input, named "-" in the document as on the command line.
TEST(ListerJsonTest, StandardInput) {
  const ImageSpec spec = ImageOf({MakeDiskD(4, 2)});
  const Bytes image = BuildImage(spec);
  ToolOptions options;
  options.input = ToolOptions::Input::kPipe;
  options.inputBytes.assign(image.begin(), image.end());
  ScratchDir dir;
  const ToolResult result = RunTool(D88LS_PATH, {"-j", "-"}, dir.Path(), options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Parse(result.out), json::array({ImageOfPath("-", DisksOf(spec, image.size()))}));
}

// Offsets past 2^31 and 2^32 are whole JSON numbers.
TEST(ListerJsonTest, OffsetsPastFourGigabytes) {
  ScratchDir dir;
  ASSERT_TRUE(WriteFarImage(dir.File("huge.d88")));
  const ToolResult result = RunTool(D88LS_PATH, {"--json", "huge.d88"}, dir.Path());
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const json document = Parse(result.out);
  ASSERT_FALSE(document.is_discarded()) << result.out;
  const json& disks = document[0]["disks"];
  ASSERT_EQ(disks.size(), 2u);
  EXPECT_EQ(disks[0]["size"], kFarDiskSize);
  EXPECT_EQ(disks[0]["tracks"][0]["offset"], kFarTrack);
  EXPECT_EQ(disks[0]["tracks"][0]["records"][0]["r"], 7);
  EXPECT_EQ(disks[0]["tracks"][0]["records"][0]["offset"], kFarTrack);
  EXPECT_EQ(disks[1]["offset"], std::uint64_t{kFarDiskSize});
  EXPECT_EQ(disks[1]["name"], "FAR");
  // Past 2^32: the header after the second disk's own.
  EXPECT_EQ(disks[1]["tracks"][0]["records"][0]["offset"], std::uint64_t{kFarDiskSize} + 688);
  EXPECT_EQ(disks[1]["short"], 0);
}

// A track of 256 records or more lists the first 256, and says the array is
// full, as "+" does in the plain listing.
TEST(ListerJsonTest, AFullTrack) {
  for (const int records : {255, 256, 300}) {
    SCOPED_TRACE(records);
    ScratchDir dir;
    const ToolResult result = RunJson(dir, BuildImage(ImageOf({CrowdedDisk(records)})));
    EXPECT_EQ(result.status, 0);
    const json document = Parse(result.out);
    ASSERT_FALSE(document.is_discarded()) << result.out;
    const json& track = document[0]["disks"][0]["tracks"][0];
    EXPECT_EQ(track["records"].size(), static_cast<std::size_t>(records < 256 ? records : 256));
    EXPECT_EQ(track["records_full"], records >= 256);
    EXPECT_EQ(track["records"].back()["r"], (records < 256 ? records : 256) % 256);
  }
}

std::string Member(const char* key, std::uint64_t value) {
  return std::string(",\"") + key + "\":" + std::to_string(value);
}

// The document of a sound image whose names are printable ASCII, byte for byte
// as the man page lays it out: each disk and each track on a line of its own.
std::string DocumentText(const ImageSpec& spec, const std::string& path, std::uint64_t fileSize) {
  std::string text = "[\n{\"path\":\"" + path + "\",\"disks\":[";
  const std::vector<DiskPlace> places = PlacesOf(spec);
  for (std::size_t d = 0; d < places.size(); ++d) {
    const DiskPlace& place = places[d];
    const std::string name = NameBytes(place.disk->name);
    for (const char c : name) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F && c != '"' && c != '\\') << "a name to escape";
    }
    const std::uint64_t end = place.offset + place.size;
    text += (d > 0 ? ",\n{\"index\":" : "\n{\"index\":") + std::to_string(d) +
            Member("offset", place.offset) + Member("size", place.size) +
            Member("media", place.disk->mediaType) +
            Member("write_protect", place.disk->writeProtect) +
            Member("short", end > fileSize ? end - fileSize : 0) + Member("table_entries", 164) +
            ",\"name\":\"" + name + "\",\"name_hex\":\"" + Hex(name) + "\",\"tracks\":[";
    for (std::size_t t = 0; t < place.tracks.size(); ++t) {
      const TrackSpec& track = *place.tracks[t].track;
      text += (t > 0 ? ",\n{\"index\":" : "\n{\"index\":") + std::to_string(track.index) +
              Member("offset", place.tracks[t].offset) + Member("c", track.index / 2) +
              Member("h", track.index % 2) + ",\"records_full\":false,\"records\":[";
      std::uint64_t at = place.offset + place.tracks[t].offset;
      for (std::size_t r = 0; r < track.sectors.size(); ++r) {
        const SectorSpec& s = track.sectors[r];
        text += (r > 0 ? ",{\"c\":" : "{\"c\":") + std::to_string(s.c) + Member("h", s.h) +
                Member("r", s.r) + Member("n", s.n) +
                Member("sectors", s.sectorCount ? *s.sectorCount : track.sectors.size()) +
                Member("size", s.dataSize ? *s.dataSize : s.data.size()) +
                Member("deleted", s.deleted) + Member("status", s.status) + Member("offset", at) +
                "}";
        at += 16 + s.data.size();
      }
      text += "]}";
    }
    text += "]}";
  }
  return text + "\n],\"warnings\":[]}\n]\n";
}

// A document many times the size of the listing's buffer, byte for byte: each
// piece that crosses the buffer's edge arrives whole and in order.
TEST(ListerJsonTest, ALongDocumentByteForByte) {
  const ImageSpec spec = ImageOf({MakeDiskB(2, 79), MakeDiskA(1, 79), MakeDiskD(3, 79)});
  const Bytes image = BuildImage(spec);
  ScratchDir dir;
  const ToolResult result = RunJson(dir, image);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_GT(result.out.size(), 4u * 32 * 1024);
  EXPECT_EQ(result.out, DocumentText(spec, "image.d88", image.size()));
  EXPECT_EQ(Parse(result.out),
            json::array({ImageOfPath("image.d88", DisksOf(spec, image.size()))}));
}

// Records of 8 to 12 KiB, each at a position of its own: every header is
// found where its record's size puts it.
TEST(ListerJsonTest, RecordsAtIrregularFarPositions) {
  DiskSpec disk = HeaderOnly("FAR", 0);
  for (int t = 0; t < 8; ++t) {
    std::vector<SectorSpec> sectors;
    for (int k = 0; k < 200; ++k) {
      const std::size_t size = 8192 + static_cast<std::size_t>((t * 200 + k) * 2053 % 4097);
      sectors.push_back(Sector(t / 2, t % 2, k % 256, 6, size));
    }
    disk.tracks.push_back(MakeTrack(t, sectors));
  }
  ExpectListsAsBuilt(ImageOf({disk}));
}

// Two tracks that begin at one chain of far records list the same records,
// their data sizes whole above 255.
TEST(ListerJsonTest, TracksThatShareAChainOfFarRecords) {
  DiskSpec disk = HeaderOnly("SHARED", 0);
  std::vector<SectorSpec> sectors;
  for (int k = 0; k < 40; ++k) {
    sectors.push_back(Sector(0, 0, k + 1, 6, 0x2000 + static_cast<std::size_t>(k) * 0x111));
  }
  disk.tracks = {MakeTrack(0, sectors)};
  disk.trackOffsetOverrides[1] = kHeader;
  disk.trackOffsetOverrides[2] = kHeader + 5 * kRecordHeader + 5 * 0x2000 + 10 * 0x111;
  ScratchDir dir;
  const ToolResult result = RunJson(dir, BuildImage(ImageOf({disk})));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  const json document = Parse(result.out);
  ASSERT_FALSE(document.is_discarded()) << result.out;
  const json& tracks = document[0]["disks"][0]["tracks"];
  ASSERT_EQ(tracks.size(), 3u);
  json records = json::array();
  std::uint64_t at = kHeader;
  for (const SectorSpec& s : sectors) {
    records.push_back(RecordOf(s, sectors.size(), at));
    at += kRecordHeader + s.data.size();
  }
  EXPECT_EQ(tracks[0]["records"], records);
  EXPECT_EQ(tracks[1]["records"], records);
  EXPECT_EQ(tracks[2]["records"], json(records.begin() + 5, records.end()));
  EXPECT_EQ(tracks[1]["records"][39]["size"], 0x2000 + 39 * 0x111);
}

// A document that cannot be written is an error, as a listing is: in the
// middle of the disks, or only when the end is flushed.
TEST(ListerJsonTest, FailsWhenStandardOutputIsFull) {
  for (const auto& image : StdoutFullImages()) {
    SCOPED_TRACE(image.first);
    ScratchDir dir;
    dir.Write("image.d88", image.second);
    const ToolResult result = RunToolStdoutFull(D88LS_PATH, {"-j", "image.d88"}, dir.Path());
    EXPECT_EQ(result.status, 1);
    const std::string lead = "d88ls: cannot write to standard output: ";
    EXPECT_EQ(result.err.compare(0, lead.size(), lead), 0) << result.err;
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
  }
}

}  // namespace
