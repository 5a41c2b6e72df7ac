// Runs d88cut and d88ls in folders and with streams set up as a user, a
// script or another user of a shared folder may leave them, and checks the
// whole outcome: every entry left in the folder, that no temporary file stays
// behind, the exit status and every line on standard error.
#include <gtest/gtest.h>

#if !defined(_WIN32)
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
#include "tests/support/ByteStrings.h"
#include "tests/support/ExpectedCuts.h"
#include "tests/support/FolderState.h"
#include "tests/support/GoodRun.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

namespace {

const char* const kImageName = kSetImageName;

// What a case sets up for its run and what it expects of it. Its test fills
// it in first from the clean run; the case changes only what its environment
// changes.
struct RunSetup {
  std::vector<std::string> args;
  ToolOptions options;
  Folder expected;  // every entry the folder must hold after the run
  // A folder planted inside, and every entry it must hold after the run.
  std::string inner;
  Folder innerExpected;
  std::vector<std::string> err;
  std::string out;
  int status = 0;
  // Set by a case that needs what this platform lacks.
  const char* skipReason = nullptr;
  // Set by a case whose last line on standard error ends in a reason that
  // the platform chooses: only the part before it is compared.
  bool lastReasonVaries = false;
};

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
void MakeFifo(const ScratchDir& dir, const char* name, RunSetup& run) {
#if defined(_WIN32)
  static_cast<void>(dir);
  static_cast<void>(name);
  run.skipReason = kNoFifos;
#else
  static_cast<void>(run);
  ASSERT_EQ(mkfifo(dir.File(name).c_str(), 0666), 0);
#endif
}

// What the tool is given to read a FIFO that the harness fills: one in the
// folder (added to the expected entries), or on Windows a named pipe of the
// run's own.
std::string ImageFifo(const ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
  static_cast<void>(run);
  return "\\\\.\\pipe\\" + std::filesystem::u8path(dir.Path()).filename().u8string() + "-set";
#else
  MakeFifo(dir, "set.fifo", run);
  run.expected["set.fifo"] = "fifo";
  return "set.fifo";
#endif
}

const char kOtherBytes[] = "another user's file\n";

std::string DescribeBytes(const ScratchDir& dir, const Bytes& bytes) {
  const std::string path = dir.Write(".expected", bytes);
  const std::string text = Describe(path);
  std::filesystem::remove(path);
  return text;
}

// Every file of the set, as a clean run cuts them.
const std::vector<std::string> kAllNames = CutNames();

// One environment: what the test plants before the run, and what the folder,
// the status and standard error must be after it.
struct Environment {
  const char* label;
  // Plants files and sets up the run; `expected` starts as the folder after
  // planting with the good run's files laid over it, `err` empty, `out` the
  // good run's, status 0.
  std::function<void(ScratchDir& dir, RunSetup& run)> plant;
};

void PrintTo(const Environment& e, std::ostream* os) {
  *os << e.label;
}

void Plant(const ScratchDir& dir, const char* name, const std::string& bytes) {
  dir.Write(name, Bytes(bytes.begin(), bytes.end()));
}

// The lines on standard error; with lastReasonVaries, a last line that
// starts as the expected one does is taken as it.
std::vector<std::string> ErrLines(const std::string& text, const RunSetup& run) {
  const std::vector<std::string>& expected = run.err;
  std::vector<std::string> lines = Lines(text);
  if (run.lastReasonVaries && !lines.empty() && !expected.empty() &&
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
  dir.Write(kImageName, SetImage());
  RunSetup run;
  run.args = {kImageName};
  run.out = Good().out;
  run.expected = Good().files;
  run.expected[kImageName] = Describe(dir.File(kImageName));
  e.plant(dir, run);
  if (run.skipReason != nullptr) {
    GTEST_SKIP() << run.skipReason;
  }
  if (!ToolOptionsSupported(run.options)) {
    GTEST_SKIP() << "this platform cannot set up the run";
  }

  const ToolResult result = RunTool(D88CUT_PATH, run.args, dir.Path(), run.options);

  EXPECT_EQ(result.status, run.status);
  EXPECT_EQ(ErrLines(result.err, run), run.err);
  if (run.options.output == ToolOptions::Output::kCaptured) {
    EXPECT_EQ(result.out, run.out);
  }
  // Any entry but these, a temporary file included, is a fault.
  EXPECT_EQ(Snapshot(dir), run.expected);
  if (!run.inner.empty()) {
    EXPECT_EQ(Snapshot(dir.File(run.inner)), run.innerExpected);
  }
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
  const std::vector<DiskSpec> disks = SetDisks();
  std::size_t at = 0;
  for (int i = 0; i < disk; ++i) {
    at += BuildImage(ImageOf({disks[static_cast<std::size_t>(i)]})).size();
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
  const std::vector<DiskSpec> disks = SetDisks();
  std::size_t end = 0;
  for (int i = 0; i <= disk; ++i) {
    end += BuildImage(ImageOf({disks[static_cast<std::size_t>(i)]})).size();
  }
  return end;
}

// The warning for disk `disk` of an image of `size` bytes that ends inside it.
std::string CutShort(int disk, std::size_t size) {
  return std::string("d88cut: warning: ") + kImageName + ": disk " + std::to_string(disk) +
         " is cut short: " + std::to_string(SetDiskEnd(disk) - size) + " bytes missing";
}

// The note that ends a run on the set cut short before disk A is recognised.
const char kOnlyDiskB[] =
    "d88cut: set.d88: disk B of the set found; disks A and D are not in this file";

std::string PartialHeader(std::size_t bytes) {
  return std::string("d88cut: warning: ") + kImageName +
         ": the file ends inside a disk header: " + std::to_string(bytes) + " of its 688 bytes";
}

// The set cut after `size` bytes, in place of the whole one; the folder and
// stdout then hold only what disks before `disksWhole` give.
void PlantCutSet(ScratchDir& dir, std::size_t size, int disksWhole, Folder& expected,
                 std::string& out) {
  dir.Write(kImageName, BuildImage(ImageOf(SetDisks(), size)));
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

// `count` disks named "EMPTY" that hold no track.
std::vector<DiskSpec> EmptyDisks(int count) {
  std::vector<DiskSpec> disks(static_cast<std::size_t>(count));
  for (DiskSpec& disk : disks) {
    disk.name = "EMPTY";
  }
  return disks;
}

// The set, read from a pipe on /dev/stdin in place of the file.
void PipeTheSet(ScratchDir& dir, std::vector<std::string>& args, ToolOptions& options) {
  const Bytes image = dir.Read(kImageName);
  std::filesystem::remove(dir.File(kImageName));
  options.input = ToolOptions::Input::kPipe;
  options.inputBytes.assign(image.begin(), image.end());
  args = {"/dev/stdin"};
}

const Environment kEnvironments[] = {
    {"PlantedSymlinkToAnotherFile",
     [](ScratchDir& dir, RunSetup& run) {
       Plant(dir, "victim", kOtherBytes);
       MakeSymlink("victim", dir.File("BIOS"), run.skipReason);
       run.expected["victim"] = Describe(dir.File("victim"));
     }},
    {"DanglingSymlink",
     [](ScratchDir& dir, RunSetup& run) {
       // Its target must not be created.
       MakeSymlink("created-by-the-tool", dir.File("PROG"), run.skipReason);
     }},
    {"SymlinkToAFullDevice",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       static_cast<void>(dir);
       run.skipReason = "Windows has no device on which every write fails (/dev/full)";
#else
       static_cast<void>(run);
       std::filesystem::create_symlink("/dev/full", dir.File("PROG"));
#endif
     }},
    {"HardLinkToAnotherFile",
     [](ScratchDir& dir, RunSetup& run) {
       Plant(dir, "other", kOtherBytes);
       std::filesystem::create_hard_link(dir.File("other"), dir.File("PROG"));
       run.expected["other"] = Describe(dir.File("other"));
     }},
    {"FifoNamedBios", [](ScratchDir& dir, RunSetup& run) { MakeFifo(dir, "BIOS", run); }},
    // Left alone, what it holds too, and the rest is cut.
    {"FolderNamedProg",
     [](ScratchDir& dir, RunSetup& run) {
       std::filesystem::create_directory(dir.File("PROG"));
       Plant(dir, "PROG/inside", kOtherBytes);
       run.expected["PROG"] = "folder";
       run.inner = "PROG";
       run.innerExpected = {{"inside", Describe(dir.File("PROG/inside"))}};
       run.err = {std::string("d88cut: cannot create PROG: ") + std::strerror(EISDIR)};
       run.status = 1;
     }},
    {"ImageNamedProg",
     [](ScratchDir& dir, RunSetup& run) {
       std::filesystem::rename(dir.File(kImageName), dir.File("PROG"));
       run.args = {"PROG"};
       run.expected["PROG"] = run.expected[kImageName];
       run.expected.erase(kImageName);
       run.err = {"d88cut: PROG is the image being read; it is not replaced"};
       run.status = 1;
     }},
    {"ImageNamedBiosThroughAHardLink",
     [](ScratchDir& dir, RunSetup& run) {
       std::filesystem::create_hard_link(dir.File(kImageName), dir.File("BIOS"));
       run.expected["BIOS"] = run.expected[kImageName];
       run.err = {"d88cut: BIOS is the image being read; it is not replaced"};
       run.status = 1;
     }},
    {"StdoutRedirectedOntoProg",
     [](ScratchDir& dir, RunSetup& run) {
       run.options.output = ToolOptions::Output::kFile;
       run.options.outputFile = "PROG";
#if defined(_WIN32)
       // Windows renames nothing onto a file held open (here as the
       // tool's own standard output, opened as cmd.exe's "> PROG"
       // opens it): PROG keeps the lines, in text mode, and says so.
       std::string lines;
       for (const char c : run.out) {
         lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
       }
       run.expected["PROG"] = DescribeBytes(dir, Bytes(lines.begin(), lines.end()));
       run.err = {std::string("d88cut: cannot create PROG: ") + std::strerror(EACCES)};
       run.status = 1;
#else
       // The lines go to the file that PROG replaces; PROG holds its cut.
       static_cast<void>(dir);
       static_cast<void>(run.expected);
       static_cast<void>(run.err);
       static_cast<void>(run.out);
       static_cast<void>(run.status);
#endif
     }},
    {"EarlierSetKeptWhenNoFileFits",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kNoFileSizeLimit;
       return;
#endif
       PlantEarlierSet(dir, run.expected);
       run.options.fileSizeLimit = 1000;  // below the smallest file
       for (const std::string& name : CutNames("BAD")) {
         run.err.push_back(CannotWrite(name, EFBIG));
       }
       run.status = 1;
     }},
    {"EarlierProgKeptWhenOnlyItIsTooLarge",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kNoFileSizeLimit;
       return;
#endif
       Folder good = run.expected;
       PlantEarlierSet(dir, run.expected);
       for (const std::string& name : kAllNames) {
         if (name != "PROG") {
           run.expected[name] = good[name];
         }
       }
       run.options.fileSizeLimit = 20 * 1024;  // ulimit -f 20
       run.err = {CannotWrite("PROG", EFBIG)};
       run.status = 1;
     }},
    {"ImageEndsBeforeDiskDsFiles",
     [](ScratchDir& dir, RunSetup& run) {
       const Bytes image = TruncatedSet(2, 67, 10);
       dir.Write(kImageName, image);
       run.expected[kImageName] = Describe(dir.File(kImageName));
       run.err.push_back(CutShort(2, image.size()));
       for (const std::string& name : CutNames("D")) {
         run.expected.erase(name);
         run.err.push_back(EndsBefore(name + " of disk 2"));
         run.out.erase(run.out.find(std::string("cutting ... ") + name + "\n"),
                       std::strlen("cutting ... MUS08\n"));
       }
       run.status = 1;
     }},
    {"ImageEndsInsideProg",
     [](ScratchDir& dir, RunSetup& run) {
       // Tracks 1 and 2 whole, 500 bytes of track 3's first sector.
       const Bytes image = TruncatedSet(0, 3, 16 + 500);
       dir.Write(kImageName, image);
       run.expected = {{kImageName, Describe(dir.File(kImageName))}};
       const std::size_t prog = 688 + 5 * 1040;
       Bytes progBytes(24576, 0);
       for (int t = 0; t < 2; ++t) {
         for (int s = 0; s < 5; ++s) {
           const std::size_t from = prog + static_cast<std::size_t>(t * 5 + s) * 1040 + 16;
           std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), 1024,
                       progBytes.begin() + (t * 5 + s) * 1024);
         }
       }
       run.expected["PROG"] = DescribeBytes(dir, progBytes);
       run.out = run.out.substr(0, run.out.find("cutting ... MUS00\n"));
       run.err = {CutShort(0, image.size()),
                  "d88cut: warning: PROG: only 10240 of 24576 bytes could be read; the rest "
                  "is zero"};
       for (const char* name :
            {"MUS00", "MUS01", "MUS02", "MUS03", "MUS04", "MUS05", "MUS06", "MUS07"}) {
         run.err.push_back(EndsBefore(name));
       }
       run.err.push_back(kOnlyDiskB);
       run.status = 1;
     }},
    // A damaged dump: the first sector of "MUS00" holds 1,000 bytes.
    {"ShortFirstSectorOfMus00",
     [](ScratchDir& dir, RunSetup& run) {
       std::vector<DiskSpec> disks = SetDisks();
       for (TrackSpec& track : disks[0].tracks) {
         for (SectorSpec& sector : track.sectors) {
           if (track.index == 60 && sector.r == 1) {
             sector.data.resize(1000);
           }
         }
       }
       dir.Write(kImageName, BuildImage(ImageOf(disks)));
       run.expected[kImageName] = Describe(dir.File(kImageName));
       run.expected.erase("MUS00");
       run.out.erase(run.out.find("cutting ... MUS00\n"), std::strlen("cutting ... MUS00\n"));
       run.err = {
           "d88cut: warning: MUS00 of disk 0: not written: no whole sector C 30 H 0 R 1 N 3 "
           "in track 60"};
       run.status = 1;
     }},
    // A download cut off inside disk A, before its probe track: B
    // is cut whole, A is not even recognised.
    {"ImageEndsInsideDiskAsHeaderTracks",
     [](ScratchDir& dir, RunSetup& run) {
       const std::size_t size = SetDiskEnd(0) + 688 + 20000;
       PlantCutSet(dir, size, 1, run.expected, run.out);
       run.err = {CutShort(1, size), kOnlyDiskB};
       run.status = 1;
     }},
    {"ImageEndsInsideTheNextDisksHeader",
     [](ScratchDir& dir, RunSetup& run) {
       PlantCutSet(dir, SetDiskEnd(0) + 300, 1, run.expected, run.out);
       run.err = {PartialHeader(300), kOnlyDiskB};
       run.status = 1;
     }},
    {"ImageIsOneDiskHeader",
     [](ScratchDir& dir, RunSetup& run) {
       PlantCutSet(dir, 688, 0, run.expected, run.out);
       run.err = {CutShort(0, 688), "d88cut: set.d88: no disk of the set found"};
       run.status = 1;
     }},
    {"ImageShorterThanAHeader",
     [](ScratchDir& dir, RunSetup& run) {
       PlantCutSet(dir, 100, 0, run.expected, run.out);
       run.err = {PartialHeader(100), "d88cut: set.d88: no disk of the set found"};
       run.status = 1;
     }},
    // `(ulimit -f 16; d88cut set.d88 | true)`: the report of PROG's
    // failure flushes stdout into the closed pipe, and SIGPIPE ends
    // the run; the temporary file is gone before that.
    {"ProgTooLargeAndStdoutAClosedPipe",
     [](ScratchDir&, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kNoFileSizeLimit;
       return;
#endif
       run.options.fileSizeLimit = 16 * 1024;
       run.options.output = ToolOptions::Output::kClosed;
       run.expected = {{kImageName, run.expected.at(kImageName)}};
       run.status = 128 + 13;  // SIGPIPE
     }},
    {"StdoutAClosedPipe",
     [](ScratchDir&, RunSetup& run) {
       run.options.output = ToolOptions::Output::kClosed;
#if defined(_WIN32)
       // No SIGPIPE: the write fails for a reason of its own.
       run.err = {"d88cut: cannot write to standard output: "};
       run.lastReasonVaries = true;
       run.status = 1;
#else
       // Every file is cut; the last flush meets the closed pipe.
       static_cast<void>(run.err);
       run.status = 128 + 13;  // SIGPIPE
#endif
     }},
    // `ln -s set.d88 PROG; d88cut PROG`: the name the user gave stays.
    {"ImageThroughASymlinkNamedProg",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kLinksDoNotLead;
       return;
#endif
       MakeSymlink(kImageName, dir.File("PROG"), run.skipReason);
       run.args = {"PROG"};
       run.expected["PROG"] = "link to " + std::string(kImageName);
       run.err = {"d88cut: PROG is the image being read; it is not replaced"};
       run.status = 1;
     }},
    {"ImageThroughTwoSymlinksNamedBios",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kLinksDoNotLead;
       return;
#endif
       MakeSymlink(kImageName, dir.File("link.d88"), run.skipReason);
       MakeSymlink("link.d88", dir.File("BIOS"), run.skipReason);
       run.expected["link.d88"] = "link to " + std::string(kImageName);
       run.expected["BIOS"] = "link to link.d88";
       run.err = {"d88cut: BIOS is the image being read; it is not replaced"};
       run.status = 1;
     }},
    // `(ulimit -f 100; cat set.d88 | d88cut /dev/stdin)`
    {"FileSizeLimitWhileAPipedImageIsCopied",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kNoStdinName;
       return;
#endif
       PipeTheSet(dir, run.args, run.options);
       run.options.fileSizeLimit = 100 * 1024;
       run.expected.clear();
       run.out.clear();
       run.err = {NoTemporaryCopy("d88cut", EFBIG)};
       run.status = 1;
     }},
    // Standard streams, the pipe opened as /dev/stdin, and no more.
    {"NoDescriptorForTheTemporaryCopy",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kNoStdinName;
       return;
#endif
       PipeTheSet(dir, run.args, run.options);
       run.options.openFileLimit = 4;
       run.expected.clear();
       run.out.clear();
       run.err = {NoTemporaryCopy("d88cut", EMFILE)};
       run.status = 1;
     }},
    {"SixtyFiveDisksWithDiskALast",
     [](ScratchDir& dir, RunSetup& run) {
       std::vector<DiskSpec> disks = EmptyDisks(64);
       disks.push_back(MakeDiskA(1, 39));
       dir.Write(kImageName, BuildImage(ImageOf(disks)));
       run.expected = {{kImageName, Describe(dir.File(kImageName))}};
       run.out = "";
       run.err = {std::string("d88cut: warning: ") + kImageName +
                      " holds more than 64 disk images; only the first 64 are looked at",
                  std::string("d88cut: ") + kImageName + ": no disk of the set found"};
       run.status = 1;
     }},
    {"ControlBytesInTheImagePath",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       // ListerEnvironmentTest's ControlBytesInTheMissingPath shows
       // the escaping there.
       run.skipReason = "Windows file names cannot hold control bytes";
       return;
#endif
       // Named in a message: escapes clear the screen unless shown as text.
       const std::string name = "\x1b[2J\\set.d88";
       std::vector<DiskSpec> disks(65);
       dir.Write(name, BuildImage(ImageOf(disks)));
       std::filesystem::remove(dir.File(kImageName));
       run.expected = {{name, Describe(dir.File(name))}};
       run.args = {name};
       run.out = "";
       run.err = {
           "d88cut: warning: \\x1B[2J\\set.d88 holds more than 64 disk images; "
           "only the first 64 are looked at",
           "d88cut: \\x1B[2J\\set.d88: no disk of the set found"};
       run.status = 1;
     }},
    {"PipeAsTheImage",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kNoStdinName;
       return;
#endif
       const Bytes image = dir.Read(kImageName);
       std::filesystem::remove(dir.File(kImageName));
       run.expected.erase(kImageName);
       run.options.input = ToolOptions::Input::kPipe;
       run.options.inputBytes.assign(image.begin(), image.end());
       run.args = {"/dev/stdin"};
     }},
    {"FifoAsTheImage",
     [](ScratchDir& dir, RunSetup& run) {
       const Bytes image = dir.Read(kImageName);
       std::filesystem::remove(dir.File(kImageName));
       run.expected.erase(kImageName);
       run.options.fifoPath = ImageFifo(dir, run);
       run.options.fifoBytes.assign(image.begin(), image.end());
       run.args = {run.options.fifoPath};
     }},
    {"StdoutFailsAtTheFlushBeforeAWarning",
     [](ScratchDir& dir, RunSetup& run) {
       // Disk A alone, without track 0 R 3: "BIOS" holds R 2 and zeros.
       DiskSpec diskA = MakeDiskA(1, 39);
       std::vector<SectorSpec>& sectors = diskA.tracks[0].sectors;
       const Bytes r2 = sectors[1].data;
       sectors.erase(sectors.begin() + 2);
       dir.Write(kImageName, BuildImage(ImageOf({diskA})));
       Bytes bios(1024, 0);
       std::copy(r2.begin(), r2.end(), bios.begin());
       run.expected = {{kImageName, Describe(dir.File(kImageName))},
                       {"BIOS", DescribeBytes(dir, bios)}};
       run.options.output = ToolOptions::Output::kFull;
       run.err = {
           "d88cut: warning: BIOS: only 256 of 1024 bytes could be read; the rest is "
           "zero",
           "d88cut: set.d88: disk A of the set found; disks B and D are not in this file",
           std::string("d88cut: cannot write to standard output: ") + std::strerror(ENOSPC)};
#if defined(_WIN32)
       // The stand-in for /dev/full is a pipe closed at its reading
       // end, which fails for a reason of its own.
       run.err.back() = "d88cut: cannot write to standard output: ";
       run.lastReasonVaries = true;
#endif
       run.status = 1;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, EnvironmentTest, testing::ValuesIn(kEnvironments),
                         [](const testing::TestParamInfo<Environment>& info) {
                           return info.param.label;
                         });

// d88ls reads the same images, from the same kinds of streams.
struct ListerEnvironment {
  const char* label;
  // As for d88cut; the folder must be left as planted.
  std::function<void(ScratchDir& dir, RunSetup& run)> plant;
};

void PrintTo(const ListerEnvironment& e, std::ostream* os) {
  *os << e.label;
}

class ListerEnvironmentTest : public testing::TestWithParam<ListerEnvironment> {};

TEST_P(ListerEnvironmentTest, ListsAsFromAFileOrSaysWhyNot) {
  const ListerEnvironment& e = GetParam();
  ScratchDir dir;
  dir.Write(kImageName, SetImage());
  const ToolResult plain = RunTool(D88LS_PATH, {kImageName}, dir.Path());
  ASSERT_EQ(plain.status, 0);
  RunSetup run;
  run.args = {kImageName};
  run.out = plain.out;
  e.plant(dir, run);
  if (run.skipReason != nullptr) {
    GTEST_SKIP() << run.skipReason;
  }
  if (!ToolOptionsSupported(run.options)) {
    GTEST_SKIP() << "this platform cannot set up the run";
  }
  const Folder before = Snapshot(dir);

  const ToolResult result = RunTool(D88LS_PATH, run.args, dir.Path(), run.options);

  EXPECT_EQ(result.status, run.status);
  EXPECT_EQ(Lines(result.err), run.err);
  EXPECT_EQ(result.out, run.out);
  EXPECT_EQ(Snapshot(dir), before);
}

const ListerEnvironment kListerEnvironments[] = {
    {"PipeAsTheImage",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kNoStdinName;
       return;
#endif
       PipeTheSet(dir, run.args, run.options);
     }},
    {"FifoAsTheImage",
     [](ScratchDir& dir, RunSetup& run) {
       const Bytes image = dir.Read(kImageName);
       run.options.fifoPath = ImageFifo(dir, run);
       run.options.fifoBytes.assign(image.begin(), image.end());
       run.args = {run.options.fifoPath};
     }},
    {"FileSizeLimitWhileAPipedImageIsCopied",
     [](ScratchDir& dir, RunSetup& run) {
#if defined(_WIN32)
       run.skipReason = kNoStdinName;
       return;
#endif
       PipeTheSet(dir, run.args, run.options);
       run.options.fileSizeLimit = 100 * 1024;
       run.out.clear();
       run.err = {NoTemporaryCopy("d88ls", EFBIG)};
       run.status = 1;
     }},
    {"SixtyFiveDisks",
     [](ScratchDir& dir, RunSetup& run) {
       dir.Write(kImageName, BuildImage(ImageOf(EmptyDisks(65))));
       run.out.clear();
       for (int i = 0; i < 64; ++i) {
         run.out += "disk " + std::to_string(i) + " offset " + std::to_string(688 * i) +
                    " size 688 media 0x00 tracks 0 wp 0x00 name \"EMPTY\"\n";
       }
       run.err = {std::string("d88ls: warning: ") + kImageName +
                  " holds more than 64 disk images; only the first 64 are listed"};
       run.status = 1;
     }},
    {"ControlBytesInTheMissingPath",
     [](ScratchDir&, RunSetup& run) {
       run.args = {"\x1b]0;owned\x07\\.d88"};
       run.out.clear();
#if defined(_WIN32)
       // Control bytes make the name invalid there, not missing.
       run.err = {std::string("d88ls: \\x1B]0;owned\\x07\\.d88: ") + std::strerror(EINVAL)};
#else
       run.err = {std::string("d88ls: \\x1B]0;owned\\x07\\.d88: ") + std::strerror(ENOENT)};
#endif
       run.status = 1;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ListerEnvironmentTest, testing::ValuesIn(kListerEnvironments),
                         [](const testing::TestParamInfo<ListerEnvironment>& info) {
                           return info.param.label;
                         });

}  // namespace
