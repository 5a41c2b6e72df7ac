// Runs d88cut and d88ls in folders and with streams set up as a user, a
// script or another user of a shared folder may leave them, and checks the
// whole outcome: every entry left in the folder, that no temporary file stays
// behind, the exit status and every line on standard error.
#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/FolderState.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

namespace {

const char kImageName[] = "set.d88";

// Set by a case that needs what this platform lacks.
const char* g_skipReason = nullptr;
// Set by a case whose last line on standard error ends in a reason that the
// platform chooses: only the part before it is compared.
bool g_lastReasonVaries = false;

#if defined(_WIN32)
const char kNoFifos[] =
    "Windows folders hold no FIFOs (FifoAsTheImage reads a named pipe, which has no name in a "
    "folder)";
const char kNoFileSizeLimit[] =
    "Windows has no limit on the size of the files a process writes (RLIMIT_FSIZE)";
const char kNoStdinName[] =
    "Windows has no name for standard input (no /dev/stdin); FifoAsTheImage reads a named pipe";
const char kLinksDoNotLead[] =
    "under wine a relative symbolic link made by CreateSymbolicLinkW does not lead to its target, "
    "so the image cannot be reached through one";
#endif

// A FIFO named `name` in the folder.
void MakeFifo(const ScratchDir& dir, const char* name) {
#if defined(_WIN32)
  static_cast<void>(dir);
  static_cast<void>(name);
  g_skipReason = kNoFifos;
#else
  ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0666), 0);
#endif
}

// What the tool is given to read a FIFO that the harness fills: one in the
// folder (added to `expected`), or on Windows a named pipe of the run's own.
std::string ImageFifo(const ScratchDir& dir, std::map<std::string, std::string>* expected) {
#if defined(_WIN32)
  static_cast<void>(expected);
  return "\\\\.\\pipe\\" + std::filesystem::u8path(dir.Path()).filename().u8string() + "-set";
#else
  MakeFifo(dir, "set.fifo");
  if (expected != nullptr) {
    (*expected)["set.fifo"] = "fifo";
  }
  return "set.fifo";
#endif
}

// A symbolic link `link` to `target`. MinGW's std::filesystem makes none, and
// Windows makes one only with Developer Mode or the privilege: the case is
// skipped where it refuses.
void MakeSymlink(const std::string& target, const std::string& link) {
#if defined(_WIN32)
#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif
  const std::wstring wideLink = std::filesystem::u8path(link).make_preferred().wstring();
  const std::wstring wideTarget = std::filesystem::u8path(target).make_preferred().wstring();
  if (!CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    g_skipReason =
        "Windows makes no symbolic link here (it needs Developer Mode or "
        "SeCreateSymbolicLinkPrivilege)";
  }
#else
  std::filesystem::create_symlink(target, link);
#endif
}
const char kOtherBytes[] = "another user's file\n";

std::string DescribeBytes(const ScratchDir& dir, const Bytes& bytes) {
  const std::string path = dir.Write(".expected", bytes);
  const std::string text = Describe(path);
  std::filesystem::remove(path);
  return text;
}

// The set the tests cut: disks B, A and D, as they come on the demo disk.
std::vector<DiskSpec> SetDisks(int seed) {
  return {MakeDiskB(seed + 2, 63), MakeDiskA(seed + 1, 39), MakeDiskD(seed + 3, 70)};
}

Bytes SetImage(int seed) {
  return BuildImage({SetDisks(seed), {}, {}});
}

// What a plain run on `image` leaves and prints: the oracle for the runs
// below, which must never do better or worse than a clean folder allows.
struct GoodRun {
  std::string out;
  Folder files;  // the cut files only
};

GoodRun CleanRun(const Bytes& image) {
  ScratchDir dir;
  dir.Write(kImageName, image);
  const ToolResult result = RunTool(D88CUT_PATH, {kImageName}, dir.Path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  GoodRun good{result.out, Snapshot(dir)};
  good.files.erase(kImageName);
  return good;
}

const std::vector<std::string> kAllNames = {"BIOS",  "PROG",  "MUS00", "MUS01", "MUS02", "MUS03",
                                            "MUS04", "MUS05", "MUS06", "MUS07", "MUS08", "MUS09",
                                            "MUS10", "MUS11", "MUS12", "MUS13"};

// One environment: what the test plants before the run, and what the folder,
// the status and standard error must be after it.
struct Environment {
  const char* label;
  // Plants files and sets up the run; `expected` starts as the folder after
  // planting with the good run's files laid over it, `err` empty, `out` the
  // good run's, status 0.
  std::function<void(ScratchDir& dir, std::vector<std::string>& args, ToolOptions& options,
                     Folder& expected, std::vector<std::string>& err, std::string& out,
                     int& status)>
      plant;
};

void PrintTo(const Environment& e, std::ostream* os) {
  *os << e.label;
}

const GoodRun& Good() {
  static const GoodRun good = CleanRun(SetImage(0));
  return good;
}

void Plant(const ScratchDir& dir, const char* name, const std::string& bytes) {
  dir.Write(name, Bytes(bytes.begin(), bytes.end()));
}

// The lines on standard error; with g_lastReasonVaries, a last line that
// starts as the expected one does is taken as it.
std::vector<std::string> ErrLines(const std::string& text,
                                  const std::vector<std::string>& expected) {
  std::vector<std::string> lines = Lines(text);
  if (g_lastReasonVaries && !lines.empty() && !expected.empty() &&
      lines.back().compare(0, expected.back().size(), expected.back()) == 0) {
    lines.back() = expected.back();
  }
  return lines;
}

class EnvironmentTest : public testing::TestWithParam<Environment> {};

TEST_P(EnvironmentTest, LeavesExactlyTheseFilesAndSaysWhy) {
  const Environment& e = GetParam();
  ASSERT_EQ(Good().files.size(), kAllNames.size());
  ScratchDir dir;
  dir.Write(kImageName, SetImage(0));
  std::vector<std::string> args = {kImageName};
  ToolOptions options;
  std::vector<std::string> err;
  std::string out = Good().out;
  int status = 0;
  Folder expected = Good().files;
  expected[kImageName] = Describe(dir.File(kImageName));
  g_skipReason = nullptr;
  g_lastReasonVaries = false;
  e.plant(dir, args, options, expected, err, out, status);
  if (g_skipReason != nullptr) {
    GTEST_SKIP() << g_skipReason;
  }
  if (!ToolOptionsSupported(options)) {
    GTEST_SKIP() << "this platform cannot set up the run";
  }

  const ToolResult result = RunTool(D88CUT_PATH, args, dir.Path(), options);

  EXPECT_EQ(result.status, status);
  EXPECT_EQ(ErrLines(result.err, err), err);
  if (options.output == ToolOptions::Output::kCaptured) {
    EXPECT_EQ(result.out, out);
  }
  // Any entry but these, a temporary file included, is a fault.
  EXPECT_EQ(Snapshot(dir), expected);
}

// The folder holds an earlier set, cut from other disks.
void PlantEarlierSet(ScratchDir& dir, Folder& expected) {
  ScratchDir earlier;
  earlier.Write(kImageName, SetImage(10));
  ASSERT_EQ(RunTool(D88CUT_PATH, {kImageName}, earlier.Path()).status, 0);
  for (const std::string& name : kAllNames) {
    dir.Write(name, earlier.Read(name));
    expected[name] = Describe(dir.File(name));
  }
}

std::string CannotWrite(const std::string& name, int error) {
  return "d88cut: cannot write " + name + ": " + std::strerror(error);
}

// The set with disk D cut short after `keep` bytes of its track 67 (which
// holds all six of its files), or of disk B's track 3 (inside "PROG").
Bytes TruncatedSet(int disk, int track, std::size_t keep) {
  const std::vector<DiskSpec> disks = SetDisks(0);
  std::size_t at = 0;
  for (int i = 0; i < disk; ++i) {
    at += BuildImage({{disks[static_cast<std::size_t>(i)]}, {}, {}}).size();
  }
  // Tracks 0 to `track` - 1 of 5 records of 16 + 1,024 bytes.
  at += 688 + static_cast<std::size_t>(track) * 5 * (16 + 1024) + keep;
  ImageSpec spec{disks, {}, at};
  return BuildImage(spec);
}

std::string EndsBefore(const std::string& name) {
  return "d88cut: warning: " + name + ": the image ends before its data";
}

// Where disk `disk` of the set ends, counted from the start of the file.
std::size_t SetDiskEnd(int disk) {
  const std::vector<DiskSpec> disks = SetDisks(0);
  std::size_t end = 0;
  for (int i = 0; i <= disk; ++i) {
    end += BuildImage({{disks[static_cast<std::size_t>(i)]}, {}, {}}).size();
  }
  return end;
}

// The warning for disk `disk` of an image of `size` bytes that ends inside it.
std::string CutShort(int disk, std::size_t size) {
  return std::string("d88cut: warning: ") + kImageName + ": disk " + std::to_string(disk) +
         " is cut short: " + std::to_string(SetDiskEnd(disk) - size) + " bytes missing";
}

std::string PartialHeader(std::size_t bytes) {
  return std::string("d88cut: warning: ") + kImageName +
         ": the file ends inside a disk header: " + std::to_string(bytes) + " of its 688 bytes";
}

// The set cut after `size` bytes, in place of the whole one; the folder and
// stdout then hold only what disks before `disksWhole` give.
void PlantCutSet(ScratchDir& dir, std::size_t size, int disksWhole, Folder& expected,
                 std::string& out) {
  dir.Write(kImageName, BuildImage({SetDisks(0), {}, size}));
  const Folder good = expected;
  expected = {{kImageName, Describe(dir.File(kImageName))}};
  // B's files, then A's message: the set is B, A, D.
  if (disksWhole >= 1) {
    for (const std::string& name : kAllNames) {
      if (name == "PROG" || (name != "BIOS" && name < "MUS08")) {
        expected[name] = good.at(name);
      }
    }
    out = out.substr(0, out.find("Disk A"));
  } else {
    out.clear();
  }
}

// The message of a stream that cannot be copied, and the reason.
std::string NoTemporaryCopy(const char* tool, int error) {
  return std::string(tool) + ": /dev/stdin: cannot make a temporary copy: " + std::strerror(error);
}

// The set, read from a pipe on /dev/stdin in place of the file.
void PipeTheSet(ScratchDir& dir, std::vector<std::string>& args, ToolOptions& options) {
  const Bytes image = dir.Read(kImageName);
  std::filesystem::remove(dir.File(kImageName));
  options.input = ToolOptions::Input::kPipe;
  options.inputBytes.assign(image.begin(), image.end());
  args = {"/dev/stdin"};
}

const Environment
    kEnvironments
        [] =
            {
                {"PlantedSymlinkToAnotherFile",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto&, auto&, int&) {
                   Plant(dir, "victim", kOtherBytes);
                   MakeSymlink("victim", dir.File("BIOS"));
                   expected["victim"] = Describe(dir.File("victim"));
                 }},
                {"DanglingSymlink",
                 [](ScratchDir& dir, auto&, auto&, Folder&, auto&, auto&, int&) {
                   // Its target must not be created.
                   MakeSymlink("created-by-the-tool", dir.File("PROG"));
                 }},
                {"SymlinkToAFullDevice",
                 [](ScratchDir& dir, auto&, auto&, Folder&, auto&, auto&, int&) {
#if defined(_WIN32)
                   static_cast<void>(dir);
                   g_skipReason = "Windows has no device on which every write fails (/dev/full)";
#else
       std::filesystem::create_symlink("/dev/full", dir.File("PROG"));
#endif
                 }},
                {"HardLinkToAnotherFile",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto&, auto&, int&) {
                   Plant(dir, "other", kOtherBytes);
                   std::filesystem::create_hard_link(dir.File("other"), dir.File("PROG"));
                   expected["other"] = Describe(dir.File("other"));
                 }},
                {"FifoNamedBios", [](ScratchDir& dir, auto&, auto&, Folder&, auto&, auto&,
                                     int&) { MakeFifo(dir, "BIOS"); }},
                {"FolderNamedProg",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, auto&,
                    int& status) {
                   std::filesystem::create_directory(dir.File("PROG"));
                   expected["PROG"] = "folder";
                   err = {std::string("d88cut: cannot create PROG: ") + std::strerror(EISDIR)};
                   status = 1;
                 }},
                {"ImageNamedProg",
                 [](ScratchDir& dir, auto& args, auto&, Folder& expected, auto& err, auto&,
                    int& status) {
                   std::filesystem::rename(dir.File(kImageName), dir.File("PROG"));
                   args = {"PROG"};
                   expected["PROG"] = expected[kImageName];
                   expected.erase(kImageName);
                   err = {"d88cut: PROG is the image being read; it is not replaced"};
                   status = 1;
                 }},
                {"ImageNamedBiosThroughAHardLink",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, auto&,
                    int& status) {
                   std::filesystem::create_hard_link(dir.File(kImageName), dir.File("BIOS"));
                   expected["BIOS"] = expected[kImageName];
                   err = {"d88cut: BIOS is the image being read; it is not replaced"};
                   status = 1;
                 }},
                {"StdoutRedirectedOntoProg",
                 [](ScratchDir& dir, auto&, ToolOptions& options, Folder& expected, auto& err,
                    std::string& out, int& status) {
                   options.output = ToolOptions::Output::kFile;
                   options.outputFile = "PROG";
#if defined(_WIN32)
                   // Windows renames nothing onto a file held open (here as the
                   // tool's own standard output, opened as cmd.exe's "> PROG"
                   // opens it): PROG keeps the lines, in text mode, and says so.
                   std::string lines;
                   for (const char c : out) {
                     lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
                   }
                   expected["PROG"] = DescribeBytes(dir, Bytes(lines.begin(), lines.end()));
                   err = {std::string("d88cut: cannot create PROG: ") + std::strerror(EACCES)};
                   status = 1;
#else
       // The lines go to the file that PROG replaces; PROG holds its cut.
       static_cast<void>(dir);
       static_cast<void>(expected);
       static_cast<void>(err);
       static_cast<void>(out);
       static_cast<void>(status);
#endif
                 }},
                {"EarlierSetKeptWhenNoFileFits",
                 [](ScratchDir& dir, auto&, ToolOptions& options, Folder& expected, auto& err,
                    auto&, int& status) {
#if defined(_WIN32)
                   g_skipReason = kNoFileSizeLimit;
                   return;
#endif
                   PlantEarlierSet(dir, expected);
                   options.fileSizeLimit = 1000;  // below the smallest file
                   for (const char* name :
                        {"PROG", "MUS00", "MUS01", "MUS02", "MUS03", "MUS04", "MUS05", "MUS06",
                         "MUS07", "BIOS", "MUS08", "MUS09", "MUS10", "MUS11", "MUS12", "MUS13"}) {
                     err.push_back(CannotWrite(name, EFBIG));
                   }
                   status = 1;
                 }},
                {"EarlierProgKeptWhenOnlyItIsTooLarge",
                 [](ScratchDir& dir, auto&, ToolOptions& options, Folder& expected, auto& err,
                    auto&, int& status) {
#if defined(_WIN32)
                   g_skipReason = kNoFileSizeLimit;
                   return;
#endif
                   Folder good = expected;
                   PlantEarlierSet(dir, expected);
                   for (const std::string& name : kAllNames) {
                     if (name != "PROG") {
                       expected[name] = good[name];
                     }
                   }
                   options.fileSizeLimit = 20 * 1024;  // ulimit -f 20
                   err = {CannotWrite("PROG", EFBIG)};
                   status = 1;
                 }},
                {"ImageEndsBeforeDiskDsFiles",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, std::string& out,
                    int& status) {
                   const Bytes image = TruncatedSet(2, 67, 10);
                   dir.Write(kImageName, image);
                   expected[kImageName] = Describe(dir.File(kImageName));
                   err.push_back(CutShort(2, image.size()));
                   for (const char* name : {"MUS08", "MUS09", "MUS10", "MUS11", "MUS12", "MUS13"}) {
                     expected.erase(name);
                     err.push_back(EndsBefore(name));
                     out.erase(out.find(std::string("cutting ... ") + name + "\n"),
                               std::strlen("cutting ... MUS08\n"));
                   }
                   status = 1;
                 }},
                {"ImageEndsInsideProg",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, std::string& out,
                    int& status) {
                   // Tracks 1 and 2 whole, 500 bytes of track 3's first sector.
                   const Bytes image = TruncatedSet(0, 3, 16 + 500);
                   dir.Write(kImageName, image);
                   expected = {{kImageName, Describe(dir.File(kImageName))}};
                   const std::size_t prog = 688 + 5 * 1040;
                   Bytes progBytes(24576, 0);
                   for (int t = 0; t < 2; ++t) {
                     for (int s = 0; s < 5; ++s) {
                       const std::size_t from =
                           prog + static_cast<std::size_t>(t * 5 + s) * 1040 + 16;
                       std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), 1024,
                                   progBytes.begin() + (t * 5 + s) * 1024);
                     }
                   }
                   expected["PROG"] = DescribeBytes(dir, progBytes);
                   out = out.substr(0, out.find("cutting ... MUS00\n"));
                   err = {
                       CutShort(0, image.size()),
                       "d88cut: warning: PROG: only 10240 of 24576 bytes could be read; the rest "
                       "is zero"};
                   for (const char* name :
                        {"MUS00", "MUS01", "MUS02", "MUS03", "MUS04", "MUS05", "MUS06", "MUS07"}) {
                     err.push_back(EndsBefore(name));
                   }
                   status = 1;
                 }},
                // A damaged dump: the first sector of "MUS00" holds 1,000 bytes.
                {"ShortFirstSectorOfMus00",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, std::string& out,
                    int& status) {
                   std::vector<DiskSpec> disks = SetDisks(0);
                   for (TrackSpec& track : disks[0].tracks) {
                     for (SectorSpec& sector : track.sectors) {
                       if (track.index == 60 && sector.r == 1) {
                         sector.data.resize(1000);
                       }
                     }
                   }
                   dir.Write(kImageName, BuildImage({disks, {}, {}}));
                   expected[kImageName] = Describe(dir.File(kImageName));
                   expected.erase("MUS00");
                   out.erase(out.find("cutting ... MUS00\n"), std::strlen("cutting ... MUS00\n"));
                   err = {"d88cut: warning: MUS00: not written: no whole sector C 30 H 0 R 1 N 3 in "
                          "track 60"};
                   status = 1;
                 }},
                // A download cut off inside disk A, before its probe track: B
                // is cut whole, A is not even recognised.
                {"ImageEndsInsideDiskAsHeaderTracks",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, std::string& out,
                    int& status) {
                   const std::size_t size = SetDiskEnd(0) + 688 + 20000;
                   PlantCutSet(dir, size, 1, expected, out);
                   err = {CutShort(1, size)};
                   status = 1;
                 }},
                {"ImageEndsInsideTheNextDisksHeader",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, std::string& out,
                    int& status) {
                   PlantCutSet(dir, SetDiskEnd(0) + 300, 1, expected, out);
                   err = {PartialHeader(300)};
                   status = 1;
                 }},
                {"ImageIsOneDiskHeader",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, std::string& out,
                    int& status) {
                   PlantCutSet(dir, 688, 0, expected, out);
                   err = {CutShort(0, 688), "d88cut: set.d88: no disk of the set found"};
                   status = 1;
                 }},
                {"ImageShorterThanAHeader",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, std::string& out,
                    int& status) {
                   PlantCutSet(dir, 100, 0, expected, out);
                   err = {PartialHeader(100), "d88cut: set.d88: no disk of the set found"};
                   status = 1;
                 }},
                // `(ulimit -f 16; d88cut set.d88 | true)`: the report of PROG's
                // failure flushes stdout into the closed pipe, and SIGPIPE ends
                // the run; the temporary file is gone before that.
                {"ProgTooLargeAndStdoutAClosedPipe",
                 [](ScratchDir&, auto&, ToolOptions& options, Folder& expected, auto&, auto&,
                    int& status) {
#if defined(_WIN32)
                   g_skipReason = kNoFileSizeLimit;
                   return;
#endif
                   options.fileSizeLimit = 16 * 1024;
                   options.output = ToolOptions::Output::kClosed;
                   expected = {{kImageName, expected.at(kImageName)}};
                   status = 128 + 13;  // SIGPIPE
                 }},
                {"StdoutAClosedPipe",
                 [](ScratchDir&, auto&, ToolOptions& options, Folder&, auto& err, auto&,
                    int& status) {
                   options.output = ToolOptions::Output::kClosed;
#if defined(_WIN32)
                   // No SIGPIPE: the write fails for a reason of its own.
                   err = {"d88cut: cannot write to standard output: "};
                   g_lastReasonVaries = true;
                   status = 1;
#else
       // Every file is cut; the last flush meets the closed pipe.
       static_cast<void>(err);
       status = 128 + 13;  // SIGPIPE
#endif
                 }},
                // `ln -s set.d88 PROG; d88cut PROG`: the name the user gave stays.
                {"ImageThroughASymlinkNamedProg",
                 [](ScratchDir& dir, auto& args, auto&, Folder& expected, auto& err, auto&,
                    int& status) {
#if defined(_WIN32)
                   g_skipReason = kLinksDoNotLead;
                   return;
#endif
                   MakeSymlink(kImageName, dir.File("PROG"));
                   args = {"PROG"};
                   expected["PROG"] = "link to " + std::string(kImageName);
                   err = {"d88cut: PROG is the image being read; it is not replaced"};
                   status = 1;
                 }},
                {"ImageThroughTwoSymlinksNamedBios",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, auto&,
                    int& status) {
#if defined(_WIN32)
                   g_skipReason = kLinksDoNotLead;
                   return;
#endif
                   MakeSymlink(kImageName, dir.File("link.d88"));
                   MakeSymlink("link.d88", dir.File("BIOS"));
                   expected["link.d88"] = "link to " + std::string(kImageName);
                   expected["BIOS"] = "link to link.d88";
                   err = {"d88cut: BIOS is the image being read; it is not replaced"};
                   status = 1;
                 }},
                // `(ulimit -f 100; cat set.d88 | d88cut /dev/stdin)`
                {"FileSizeLimitWhileAPipedImageIsCopied",
                 [](ScratchDir& dir, auto& args, ToolOptions& options, Folder& expected,
                    auto& err, std::string& out, int& status) {
#if defined(_WIN32)
                   g_skipReason = kNoStdinName;
                   return;
#endif
                   PipeTheSet(dir, args, options);
                   options.fileSizeLimit = 100 * 1024;
                   expected.clear();
                   out.clear();
                   err = {NoTemporaryCopy("d88cut", EFBIG)};
                   status = 1;
                 }},
                // Standard streams, the pipe opened as /dev/stdin, and no more.
                {"NoDescriptorForTheTemporaryCopy",
                 [](ScratchDir& dir, auto& args, ToolOptions& options, Folder& expected,
                    auto& err, std::string& out, int& status) {
#if defined(_WIN32)
                   g_skipReason = kNoStdinName;
                   return;
#endif
                   PipeTheSet(dir, args, options);
                   options.openFileLimit = 4;
                   expected.clear();
                   out.clear();
                   err = {NoTemporaryCopy("d88cut", EMFILE)};
                   status = 1;
                 }},
                {"SixtyFiveDisksWithDiskALast",
                 [](ScratchDir& dir, auto&, auto&, Folder& expected, auto& err, std::string& out,
                    int& status) {
                   std::vector<DiskSpec> disks(64);
                   for (DiskSpec& disk : disks) {
                     disk.name = "EMPTY";
                   }
                   disks.push_back(MakeDiskA(1, 39));
                   dir.Write(kImageName, BuildImage({disks, {}, {}}));
                   expected = {{kImageName, Describe(dir.File(kImageName))}};
                   out = "";
                   err = {std::string("d88cut: warning: ") + kImageName +
                              " holds more than 64 disk images; only the first 64 are looked at",
                          std::string("d88cut: ") + kImageName + ": no disk of the set found"};
                   status = 1;
                 }},
                {"ControlBytesInTheImagePath",
                 [](ScratchDir& dir, auto& args, auto&, Folder& expected, auto& err,
                    std::string& out, int& status) {
#if defined(_WIN32)
                   // ListerEnvironmentTest's ControlBytesInTheMissingPath shows
                   // the escaping there.
                   g_skipReason = "Windows file names cannot hold control bytes";
                   return;
#endif
                   // Named in a message: escapes clear the screen unless shown as text.
                   const std::string name = "\x1b[2J\\set.d88";
                   std::vector<DiskSpec> disks(65);
                   dir.Write(name, BuildImage({disks, {}, {}}));
                   std::filesystem::remove(dir.File(kImageName));
                   expected = {{name, Describe(dir.File(name))}};
                   args = {name};
                   out = "";
                   err = {"d88cut: warning: \\x1B[2J\\set.d88 holds more than 64 disk images; "
                          "only the first 64 are looked at",
                          "d88cut: \\x1B[2J\\set.d88: no disk of the set found"};
                   status = 1;
                 }},
                {"PipeAsTheImage",
                 [](ScratchDir& dir, auto& args, ToolOptions& options, Folder& expected, auto&,
                    auto&, int&) {
#if defined(_WIN32)
                   g_skipReason = kNoStdinName;
                   return;
#endif
                   const Bytes image = dir.Read(kImageName);
                   std::filesystem::remove(dir.File(kImageName));
                   expected.erase(kImageName);
                   options.input = ToolOptions::Input::kPipe;
                   options.inputBytes.assign(image.begin(), image.end());
                   args = {"/dev/stdin"};
                 }},
                {"FifoAsTheImage",
                 [](ScratchDir& dir, auto& args, ToolOptions& options,
                    Folder& expected, auto&, auto&, int&) {
                   const Bytes image = dir.Read(kImageName);
                   std::filesystem::remove(dir.File(kImageName));
                   expected.erase(kImageName);
                   options.fifoPath = ImageFifo(dir, &expected);
                   options.fifoBytes.assign(image.begin(), image.end());
                   args = {options.fifoPath};
                 }},
                {"StdoutFailsAtTheFlushBeforeAWarning",
                 [](ScratchDir& dir, auto&, ToolOptions& options, Folder& expected,
                    auto& err, auto&, int& status) {
                   // Disk A alone, without track 0 R 3: "BIOS" holds R 2 and zeros.
                   DiskSpec diskA = MakeDiskA(1, 39);
                   std::vector<SectorSpec>& sectors = diskA.tracks[0].sectors;
                   const Bytes r2 = sectors[1].data;
                   sectors.erase(sectors.begin() + 2);
                   dir.Write(kImageName, BuildImage({{diskA}, {}, {}}));
                   Bytes bios(1024, 0);
                   std::copy(r2.begin(), r2.end(), bios.begin());
                   expected = {{kImageName, Describe(dir.File(kImageName))},
                               {"BIOS", DescribeBytes(dir, bios)}};
                   options.output = ToolOptions::Output::kFull;
                   err = {
                       "d88cut: warning: BIOS: only 256 of 1024 bytes could be read; the rest is "
                       "zero",
                       std::string("d88cut: cannot write to standard output: ") +
                           std::strerror(ENOSPC)};
#if defined(_WIN32)
                   // The stand-in for /dev/full is a pipe closed at its reading
                   // end, which fails for a reason of its own.
                   err.back() = "d88cut: cannot write to standard output: ";
                   g_lastReasonVaries = true;
#endif
                   status = 1;
                 }},
};

INSTANTIATE_TEST_SUITE_P(Cases, EnvironmentTest, testing::ValuesIn(kEnvironments),
                         [](const testing::TestParamInfo<Environment>& info) {
                           return info.param.label;
                         });

// d88ls reads the same images, from the same kinds of streams.
struct ListerEnvironment {
  const char* label;
  std::function<void(ScratchDir& dir, std::vector<std::string>& args, ToolOptions& options,
                     std::vector<std::string>& err, std::string& out, int& status)>
      plant;
};

void PrintTo(const ListerEnvironment& e, std::ostream* os) {
  *os << e.label;
}

class ListerEnvironmentTest : public testing::TestWithParam<ListerEnvironment> {};

TEST_P(ListerEnvironmentTest, ListsAsFromAFileOrSaysWhyNot) {
  const ListerEnvironment& e = GetParam();
  ScratchDir dir;
  dir.Write(kImageName, SetImage(0));
  const ToolResult plain = RunTool(D88LS_PATH, {kImageName}, dir.Path());
  ASSERT_EQ(plain.status, 0);
  std::vector<std::string> args = {kImageName};
  ToolOptions options;
  std::vector<std::string> err;
  std::string out = plain.out;
  int status = 0;
  g_skipReason = nullptr;
  e.plant(dir, args, options, err, out, status);
  if (g_skipReason != nullptr) {
    GTEST_SKIP() << g_skipReason;
  }
  if (!ToolOptionsSupported(options)) {
    GTEST_SKIP() << "this platform cannot set up the run";
  }
  const Folder before = Snapshot(dir);

  const ToolResult result = RunTool(D88LS_PATH, args, dir.Path(), options);

  EXPECT_EQ(result.status, status);
  EXPECT_EQ(Lines(result.err), err);
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(Snapshot(dir), before);
}

const ListerEnvironment kListerEnvironments[] = {
    {"PipeAsTheImage",
     [](ScratchDir& dir, auto& args, ToolOptions& options, auto&, auto&, int&) {
#if defined(_WIN32)
       g_skipReason = kNoStdinName;
       return;
#endif
       const Bytes image = dir.Read(kImageName);
       options.input = ToolOptions::Input::kPipe;
       options.inputBytes.assign(image.begin(), image.end());
       args = {"/dev/stdin"};
     }},
    {"FifoAsTheImage",
     [](ScratchDir& dir, auto& args, ToolOptions& options, auto&, auto&, int&) {
       const Bytes image = dir.Read(kImageName);
       options.fifoPath = ImageFifo(dir, nullptr);
       options.fifoBytes.assign(image.begin(), image.end());
       args = {options.fifoPath};
     }},
    {"FileSizeLimitWhileAPipedImageIsCopied",
     [](ScratchDir& dir, auto& args, ToolOptions& options, auto& err, std::string& out,
        int& status) {
#if defined(_WIN32)
       g_skipReason = kNoStdinName;
       return;
#endif
       const Bytes image = dir.Read(kImageName);
       options.input = ToolOptions::Input::kPipe;
       options.inputBytes.assign(image.begin(), image.end());
       options.fileSizeLimit = 100 * 1024;
       args = {"/dev/stdin"};
       out.clear();
       err = {NoTemporaryCopy("d88ls", EFBIG)};
       status = 1;
     }},
    {"SixtyFiveDisks",
     [](ScratchDir& dir, auto&, auto&, auto& err, std::string& out, int& status) {
       std::vector<DiskSpec> disks(65);
       for (DiskSpec& disk : disks) {
         disk.name = "EMPTY";
       }
       dir.Write(kImageName, BuildImage({disks, {}, {}}));
       out.clear();
       for (int i = 0; i < 64; ++i) {
         out += "disk " + std::to_string(i) + " offset " + std::to_string(688 * i) +
                " size 688 media 0x00 tracks 0 wp 0x00 name \"EMPTY\"\n";
       }
       err = {std::string("d88ls: warning: ") + kImageName +
              " holds more than 64 disk images; only the first 64 are listed"};
       status = 1;
     }},
    {"ControlBytesInTheMissingPath",
     [](ScratchDir&, auto& args, auto&, auto& err, std::string& out, int& status) {
       args = {"\x1b]0;owned\x07\\.d88"};
       out.clear();
#if defined(_WIN32)
       // Control bytes make the name invalid there, not missing.
       err = {std::string("d88ls: \\x1B]0;owned\\x07\\.d88: ") + std::strerror(EINVAL)};
#else
       err = {std::string("d88ls: \\x1B]0;owned\\x07\\.d88: ") + std::strerror(ENOENT)};
#endif
       status = 1;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ListerEnvironmentTest, testing::ValuesIn(kListerEnvironments),
                         [](const testing::TestParamInfo<ListerEnvironment>& info) {
                           return info.param.label;
                         });

}  // namespace
