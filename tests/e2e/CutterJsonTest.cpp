// End-to-end tests of d88cut --json: the document is parsed with a real JSON
// parser, and the sources of every file must give its bytes again from the
// image, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/ExpectedCuts.h"
#include "tests/support/GoodRun.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

namespace {

using nlohmann::json;

// The document, or a discarded value when the output is not valid JSON (of
// valid UTF-8).
json Parse(const std::string& out) {
  return json::parse(out, nullptr, false);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file that the sources of `file` make of `image`: `size` zero bytes,
// each source's bytes put in place. On the way, the sources must be exact:
// end to end in the file from its start to `bytes_read`, each inside its
// record's data in the image.
std::string Rebuilt(const json& file, const Bytes& image) {
  std::string bytes(file.at("size").get<std::size_t>(), '\0');
  std::uint64_t next = 0;
  for (const json& source : file.at("sources")) {
    const auto dataOffset = source.at("data_offset").get<std::uint64_t>();
    const auto skip = source.at("skip").get<std::uint64_t>();
    const auto length = source.at("bytes").get<std::uint64_t>();
    const auto fileOffset = source.at("file_offset").get<std::uint64_t>();
    EXPECT_EQ(fileOffset, next) << file.at("name");
    EXPECT_GT(length, 0u);
    EXPECT_LE(dataOffset + skip + length, image.size());
    EXPECT_LE(fileOffset + length, bytes.size());
    if (dataOffset + skip + length > image.size() || fileOffset + length > bytes.size()) {
      return "";
    }
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(dataOffset + skip);
    std::copy(from, from + static_cast<std::ptrdiff_t>(length),
              bytes.begin() + static_cast<std::ptrdiff_t>(fileOffset));
    next = fileOffset + length;
  }
  EXPECT_EQ(next, file.at("bytes_read").get<std::uint64_t>()) << file.at("name");
  return bytes;
}

// d88ls -j's records of `image`, by the file offset of their headers.
std::map<std::uint64_t, json> ListedRecords(const Bytes& image) {
  ScratchDir dir;
  dir.Write("image.d88", image);
  const ToolResult listed = RunTool(D88LS_PATH, {"-j", "image.d88"}, dir.Path());
  const json document = Parse(listed.out);
  std::map<std::uint64_t, json> records;
  EXPECT_FALSE(document.is_discarded()) << listed.out;
  if (document.is_discarded()) {
    return records;
  }
  for (const json& disk : document.at(0).at("disks")) {
    for (const json& track : disk.at("tracks")) {
      for (const json& record : track.at("records")) {
        records[record.at("offset").get<std::uint64_t>()] = record;
      }
    }
  }
  return records;
}

// Every source lies in a record of d88ls's listing, 16 bytes after its
// header, with the listing's track, C, H, R and N, and holds its bytes.
void ExpectListedSources(const json& document, const Bytes& image) {
  const std::map<std::uint64_t, json> records = ListedRecords(image);
  for (const json& disk : document.at("disks")) {
    for (const json& file : disk.at("files")) {
      for (const json& source : file.at("sources")) {
        SCOPED_TRACE(source.dump());
        const auto found = records.find(source.at("data_offset").get<std::uint64_t>() - 16);
        ASSERT_NE(found, records.end());
        const json& record = found->second;
        for (const char* key : {"c", "h", "r", "n"}) {
          EXPECT_EQ(record.at(key), source.at(key)) << key;
        }
        EXPECT_EQ(source.at("track"), 2 * record.at("c").get<int>() + record.at("h").get<int>());
        EXPECT_LE(source.at("skip").get<int>() + source.at("bytes").get<int>(),
                  record.at("size").get<int>());
      }
    }
  }
}

struct JsonRun {
  ToolResult result;
  json document;
};

// d88cut with `args` in `dir`, which holds `image` as set.d88.
JsonRun RunJson(ScratchDir& dir, const Bytes& image, const std::vector<std::string>& args) {
  dir.Write(kSetImageName, image);
  JsonRun run{RunTool(D88CUT_PATH, args, dir.Path()), json()};
  run.document = Parse(run.result.out);
  EXPECT_FALSE(run.document.is_discarded()) << run.result.out;
  return run;
}

// The files of the document's disks, in order.
std::vector<json> FilesOf(const json& document) {
  std::vector<json> files;
  for (const json& disk : document.at("disks")) {
    for (const json& file : disk.at("files")) {
      files.push_back(file);
    }
  }
  return files;
}

// On the set, every field of the document: the disks as they lie, each file
// written whole, and its sources giving the file that was written.
TEST(CutterJsonTest, OnTheSetTheSourcesRebuildEveryFile) {
  const std::vector<DiskSpec> disks = SetDisks();
  const Bytes image = SetImage();
  ScratchDir dir;
  const JsonRun run = RunJson(dir, image, {"-j", kSetImageName});
  ASSERT_FALSE(run.document.is_discarded());
  EXPECT_EQ(run.result.status, 0);
  EXPECT_EQ(run.result.err, "");
  const json& document = run.document;
  EXPECT_EQ(document.at("image"), kSetImageName);
  EXPECT_FALSE(document.contains("image_hex"));
  EXPECT_EQ(document.at("status"), 0);
  EXPECT_EQ(document.at("notes"), json::array());
  EXPECT_EQ(document.at("warnings"), json::array());

  ASSERT_EQ(document.at("disks").size(), 3u);
  const std::size_t sizeB = BuildImage(ImageOf({disks[0]})).size();
  const std::size_t sizeA = BuildImage(ImageOf({disks[1]})).size();
  const std::vector<std::tuple<std::uint64_t, std::string>> places = {
      {0, "B"}, {sizeB, "A"}, {sizeB + sizeA, "D"}};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < places.size(); ++i) {
    const json& disk = document.at("disks").at(i);
    EXPECT_EQ(disk.at("index"), i);
    EXPECT_EQ(disk.at("offset"), std::get<0>(places[i]));
    EXPECT_EQ(disk.at("recognised"), std::get<1>(places[i]));
  }
  for (const json& file : FilesOf(document)) {
    const std::string name = file.at("name");
    SCOPED_TRACE(name);
    names.push_back(name);
    const auto cut = std::find_if(std::begin(kExpectedCuts), std::end(kExpectedCuts),
                                  [&name](const ExpectedCut& c) { return c.name == name; });
    ASSERT_NE(cut, std::end(kExpectedCuts));
    EXPECT_EQ(file.at("size"), cut->length);
    EXPECT_EQ(file.at("result"), "written");
    EXPECT_EQ(file.at("bytes_read"), cut->length);
    EXPECT_TRUE(file.at("warning").is_null());
    const std::string written = ReadAll(dir.File(name));
    EXPECT_EQ(written.size(), static_cast<std::size_t>(cut->length));
    EXPECT_EQ(Rebuilt(file, image), written);
  }
  EXPECT_EQ(names, CutNames("BAD"));
  ExpectListedSources(document, image);

  // The same files as a plain run, and nothing else on standard output.
  Folder files = Snapshot(dir);
  files.erase(kSetImageName);
  EXPECT_EQ(files, Good().files);
  EXPECT_EQ(run.result.out.back(), '\n');
}

// -q and -u change nothing in the document, -C only where the files go, and
// an image from standard input is named "-".
TEST(CutterJsonTest, QuietFolderAndStandardInputLeaveTheDocumentAlone) {
  const Bytes image = SetImage();
  ScratchDir plainDir;
  json expected = RunJson(plainDir, image, {"--json", kSetImageName}).document;
  expected["image"] = "-";

  ScratchDir dir;
  std::filesystem::create_directory(dir.File("out"));
  ToolOptions options;
  options.input = ToolOptions::Input::kFile;
  options.inputFile = dir.Write(kSetImageName, image);
  const ToolResult result =
      RunTool(D88CUT_PATH, {"-qu", "-j", "-C", "out", "-"}, dir.Path(), options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Parse(result.out), expected);
  Folder files = Snapshot(dir.File("out"));
  EXPECT_EQ(files, Good().files);
}

// A disk of the set without sector R `r` of track `track`.
DiskSpec WithoutSector(DiskSpec disk, int track, int r) {
  for (TrackSpec& t : disk.tracks) {
    if (t.index == track) {
      t.sectors.erase(std::remove_if(t.sectors.begin(), t.sectors.end(),
                                     [r](const SectorSpec& s) { return s.r == r; }),
                      t.sectors.end());
    }
  }
  return disk;
}

// What one file of a run must say about itself.
struct FileCase {
  const char* label;
  std::vector<DiskSpec> disks;
  std::vector<std::string> args;  // before the image
  std::function<void(ScratchDir&)> plant;
  std::string name;
  int occurrence;  // which file of that name, from 0
  std::string result;
  int bytesRead;
  std::string warning;  // empty for null
  int status;
  // The bytes its sources must give: the file that a plain run writes from
  // the same disk alone.
  std::vector<DiskSpec> alone;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.label;
}

class CutterJsonFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(CutterJsonFileTest, SaysWhatBecameOfTheFile) {
  const FileCase& c = GetParam();
  const Bytes image = BuildImage(ImageOf(c.disks));
  ScratchDir dir;
  if (c.plant) {
    c.plant(dir);
  }
  std::vector<std::string> args = c.args;
  args.push_back(kSetImageName);
  const JsonRun run = RunJson(dir, image, args);
  ASSERT_FALSE(run.document.is_discarded());
  EXPECT_EQ(run.result.status, c.status) << run.result.err;
  EXPECT_EQ(run.document.at("status"), c.status);

  // Every line on standard error is in the document once: a file's warning,
  // or else a note or a warning of the image.
  std::vector<std::string> said;
  for (std::size_t at = 0, end; (end = run.result.err.find('\n', at)) != std::string::npos;
       at = end + 1) {
    said.push_back(run.result.err.substr(at, end - at));
  }
  std::vector<std::string> kept;
  for (const json& file : FilesOf(run.document)) {
    if (!file.at("warning").is_null()) {
      kept.push_back(file.at("warning"));
    }
  }
  for (const char* list : {"notes", "warnings"}) {
    for (const json& line : run.document.at(list)) {
      kept.push_back(line);
    }
  }
  std::sort(said.begin(), said.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, said);

  int seen = 0;
  json found;
  for (const json& file : FilesOf(run.document)) {
    if (file.at("name") == c.name && seen++ == c.occurrence) {
      found = file;
    }
  }
  ASSERT_FALSE(found.is_null()) << run.result.out;
  EXPECT_EQ(found.at("result"), c.result);
  EXPECT_EQ(found.at("bytes_read"), c.bytesRead);
  if (c.warning.empty()) {
    EXPECT_TRUE(found.at("warning").is_null()) << found.at("warning");
  } else {
    EXPECT_EQ(found.at("warning"), c.warning);
    // The line went to standard error as it is in the document.
    EXPECT_NE(run.result.err.find(c.warning + "\n"), std::string::npos) << run.result.err;
  }
  if (c.bytesRead == 0) {
    EXPECT_EQ(found.at("sources"), json::array());
    return;
  }
  ScratchDir aloneDir;
  aloneDir.Write(kSetImageName, BuildImage(ImageOf(c.alone)));
  static_cast<void>(RunTool(D88CUT_PATH, {kSetImageName}, aloneDir.Path()));
  const std::string alone = ReadAll(aloneDir.File(c.name));
  ASSERT_EQ(alone.size(), found.at("size").get<std::size_t>());
  EXPECT_EQ(Rebuilt(found, image), alone);
  if (c.result == "written") {
    EXPECT_EQ(ReadAll(dir.File(c.name)), alone);
  }
}

void PlantProg(ScratchDir& dir) {
  dir.Write("PROG", Bytes{'o', 'l', 'd'});
}

const DiskSpec kB = MakeDiskB(2, 63);
const DiskSpec kA = MakeDiskA(1, 39);
const DiskSpec kD = MakeDiskD(3, 70);
const DiskSpec kLaterB = MakeDiskB(7, 63);
// MUS07 lies in R 3 to 5 of track 63 (C 31 H 1), from byte 495 of R 3.
const DiskSpec kShortMus07 = WithoutSector(kB, 63, 5);
const DiskSpec kNoMus07 = WithoutSector(kB, 63, 3);

INSTANTIATE_TEST_SUITE_P(
    Cases, CutterJsonFileTest,
    testing::Values(
        FileCase{"ShortFile",
                 {kShortMus07, kA, kD},
                 {"-j"},
                 {},
                 "MUS07",
                 0,
                 "written",
                 2048 - 495,
                 "d88cut: warning: MUS07 of disk 0: only 1553 of 1676 bytes could be read; "
                 "the rest is zero",
                 1,
                 {kShortMus07}},
        FileCase{
            "MissingFirstSector",
            {kNoMus07, kA, kD},
            {"-j"},
            {},
            "MUS07",
            0,
            "not written",
            0,
            "d88cut: warning: MUS07 of disk 0: not written: no whole sector C 31 H 1 R 3 N 3 in "
            "track 63",
            1,
            {kNoMus07}},
        FileCase{"ReplacedLater",
                 {kB, kA, kD, kLaterB},
                 {"-j"},
                 {},
                 "PROG",
                 0,
                 "replaced later",
                 24576,
                 "",
                 0,
                 {kB}},
        FileCase{"TheLaterOneWritten",
                 {kB, kA, kD, kLaterB},
                 {"-j"},
                 {},
                 "PROG",
                 1,
                 "written",
                 24576,
                 "",
                 0,
                 {kLaterB}},
        FileCase{
            "DryRun", {kB, kA, kD}, {"-j", "-n"}, {}, "PROG", 0, "would write", 24576, "", 0, {kB}},
        FileCase{"DryRunReplacing",
                 {kB, kA, kD},
                 {"-jn"},
                 PlantProg,
                 "PROG",
                 0,
                 "would write",
                 24576,
                 "d88cut: would replace PROG",
                 0,
                 {kB}},
        FileCase{"DryRunReplacedLater",
                 {kB, kA, kD, kLaterB},
                 {"-n", "-j"},
                 {},
                 "MUS03",
                 0,
                 "replaced later",
                 2086,
                 "",
                 0,
                 {kB}},
        FileCase{"KeepWithTheFileThere",
                 {kB, kA, kD},
                 {"-j", "-k"},
                 PlantProg,
                 "PROG",
                 0,
                 "kept",
                 24576,
                 "d88cut: PROG exists; not replaced",
                 1,
                 {kB}},
        FileCase{"DryRunKeep",
                 {kB, kA, kD},
                 {"-j", "-n", "-k"},
                 PlantProg,
                 "PROG",
                 0,
                 "kept",
                 24576,
                 "d88cut: PROG exists; would not be replaced",
                 0,
                 {kB}},
        // The last line about a file is its warning; the zero tail before
        // it is among the image's.
        FileCase{"ShortThenFailed",
                 {kShortMus07, kA, kD},
                 {"-j"},
                 [](ScratchDir& dir) { std::filesystem::create_directory(dir.File("MUS07")); },
                 "MUS07",
                 0,
                 "failed",
                 1553,
                 std::string("d88cut: cannot create MUS07: ") + std::strerror(EISDIR),
                 1,
                 {kShortMus07}},
        FileCase{"WriteFails",
                 {kB, kA, kD},
                 {"--json"},
                 [](ScratchDir& dir) { std::filesystem::create_directory(dir.File("PROG")); },
                 "PROG",
                 0,
                 "failed",
                 24576,
                 std::string("d88cut: cannot create PROG: ") + std::strerror(EISDIR),
                 1,
                 {kB}}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.label; });

// An image that cannot be opened still gives a document: no disk, the lines
// on standard error as its warnings (the Japanese one in UTF-8).
TEST(CutterJsonTest, AnImageThatCannotBeOpenedGivesADocument) {
  ScratchDir dir;
  const ToolResult result = RunTool(D88CUT_PATH, {"-j", "missing.d88"}, dir.Path());
  EXPECT_EQ(result.status, 1);
  const json expected = {
      {"image", "missing.d88"},
      {"status", 1},
      {"disks", json::array()},
      {"notes", json::array()},
      {"warnings",
       {"\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc\xe3"
        "\x83\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.",
        std::string("d88cut: missing.d88: ") + std::strerror(ENOENT)}}};
  EXPECT_EQ(Parse(result.out), expected) << result.out;
}

// A disk that is not one of the set has no files; the note that no disk was
// found is in the document under -q too, though not on standard error.
TEST(CutterJsonTest, ADiskNotOfTheSetAndTheNote) {
  DiskSpec other = MakeDiskB(2, 0);
  other.name = "OTHER";
  for (const char* quiet : {"-j", "-jq"}) {
    SCOPED_TRACE(quiet);
    ScratchDir dir;
    const JsonRun run = RunJson(dir, BuildImage(ImageOf({other})), {quiet, kSetImageName});
    ASSERT_FALSE(run.document.is_discarded());
    EXPECT_EQ(run.result.status, 0);
    const std::string note = "d88cut: set.d88: no disk of the set found";
    EXPECT_EQ(run.result.err, std::string(quiet) == "-j" ? note + "\n" : "");
    EXPECT_EQ(
        run.document.at("disks"),
        json::array(
            {{{"index", 0}, {"offset", 0}, {"recognised", nullptr}, {"files", json::array()}}}));
    EXPECT_EQ(run.document.at("notes"), json::array({note}));
    EXPECT_EQ(run.document.at("warnings"), json::array());
  }
}

// The document keeps 1,024 lines of standard error; the rest are counted in
// its last warning. 64 disks B whose nine files each have only their first
// sector, cut with -k over files that exist: each file gives a warning and a
// line that it was kept, 18 lines a disk.
TEST(CutterJsonTest, LinesPastTheRoomOfTheDocumentAreCounted) {
  DiskSpec disk = MakeDiskB(2);
  const std::vector<std::pair<int, int>> kept = {{1, 1},  {60, 1}, {60, 4}, {61, 1}, {61, 4},
                                                 {62, 1}, {62, 3}, {62, 5}, {63, 3}};
  for (TrackSpec& track : disk.tracks) {
    track.sectors.erase(
        std::remove_if(track.sectors.begin(), track.sectors.end(),
                       [&](const SectorSpec& s) {
                         return std::find(kept.begin(), kept.end(),
                                          std::make_pair(track.index, static_cast<int>(s.r))) ==
                                kept.end();
                       }),
        track.sectors.end());
  }
  ScratchDir dir;
  for (const char* name :
       {"PROG", "MUS00", "MUS01", "MUS02", "MUS03", "MUS04", "MUS05", "MUS06", "MUS07"}) {
    dir.Write(name, Bytes{1});
  }
  const JsonRun run =
      RunJson(dir, BuildImage(ImageOf(std::vector<DiskSpec>(64, disk))), {"-jk", kSetImageName});
  ASSERT_FALSE(run.document.is_discarded());
  EXPECT_EQ(run.result.status, 1);
  const auto lines =
      static_cast<int>(std::count(run.result.err.begin(), run.result.err.end(), '\n'));
  // And the note that disks A and D are not in the file.
  ASSERT_EQ(lines, 64 * 18 + 1);
  EXPECT_EQ(run.document.at("warnings").back(),
            "d88cut: " + std::to_string(lines - 1024) + " more lines went to standard error only");
}

// The image's path as d88ls gives it: markup and quotes as text, and bytes
// that are not UTF-8 as U+FFFD, with every byte in image_hex.
TEST(CutterJsonTest, ThePathIsEscapedAsTheListingEscapesIt) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows takes no quote, <, > or invalid UTF-8 in a file name";
#else
  const std::string names[] = {"<b>&x<\\b> \"q\".d88", "caf\xe9.d88"};
  for (const std::string& name : names) {
    ScratchDir dir;
    dir.Write(name, SetImage());
    const ToolResult result = RunTool(D88CUT_PATH, {"-j", name}, dir.Path());
    EXPECT_EQ(result.status, 0);
    const json document = Parse(result.out);
    ASSERT_FALSE(document.is_discarded()) << result.out;
    if (name[0] == '<') {
      EXPECT_EQ(document.at("image"), name);
      EXPECT_FALSE(document.contains("image_hex"));
    } else {
      EXPECT_EQ(document.at("image"), "caf\xef\xbf\xbd.d88");
      EXPECT_EQ(document.at("image_hex"), "636166E92E643838");
    }
  }
#endif
}

}  // namespace
