// d88cut's options, as users of tar, unzip and cp know them: each command
// line with everything it leaves behind, the working folder and the folder of
// -C in full, standard output byte for byte, every line on standard error and
// the status.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ExpectedCuts.h"
#include "tests/support/FolderState.h"
#include "tests/support/GoodRun.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolLines.h"
#include "tests/support/ToolRun.h"

namespace {

const char* const kImageName = kSetImageName;
const char kOutFolder[] = "out";
const char kOtherBytes[] = "another user's file\n";

// Set by a case that needs what this platform or user lacks.
const char* g_skipReason = nullptr;

// The set's files in the order a run over SetImage cuts them.
const std::vector<std::string> kCutOrder = CutNames("BAD");

// The set cut short inside disk D's track 67, which holds all six of its files.
Bytes SetImageWithoutDiskDsFiles() {
  const Bytes whole = SetImage();
  const std::size_t diskD = BuildImage(ImageOf({MakeDiskB(2, 63), MakeDiskA(1, 39)})).size();
  const std::size_t keep = diskD + 688 + 67 * 5 * (16 + 1024) + 10;
  return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
}

// The Shift_JIS output with its Japanese text decoded, byte for byte, to the
// UTF-8 of "を認識しました" (U+3092 U+8A8D U+8B58 U+3057 U+307E U+3057 U+305F).
std::string DecodedToUtf8(std::string text) {
  const std::string shiftJis = "\x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  const std::string utf8 =
      "\xe3\x82\x92\xe8\xaa\x8d\xe8\xad\x98\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f";
  for (std::size_t at = text.find(shiftJis); at != std::string::npos;
       at = text.find(shiftJis, at + utf8.size())) {
    text.replace(at, shiftJis.size(), utf8);
  }
  return text;
}

// "ファイルをオープンできません.\n" in UTF-8.
const char kOpenFailedUtf8[] =
    "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x82\x92\xe3\x82\xaa\xe3\x83\xbc\xe3\x83"
    "\x97\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x8d\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93.\n";

// What the run must leave and say. Before the plant, `here` is the working
// folder holding the image, an empty "out" and a plain run's files, `out`
// empty, `output` the plain run's and `err` empty, status 0.
struct Expected {
  Folder here;
  Folder out;
  std::string output;
  std::vector<std::string> err;
  int status = 0;
};

struct OptionCase {
  const char* label;
  std::vector<std::string> args;
  std::function<void(ScratchDir& dir, ToolOptions& options, Expected& expected)> plant;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.label;
}

std::string Usage() {
  return std::string("Usage: ") + D88CUT_PATH + " [d88file]";
}

// The cut files go into "out" instead of the working folder.
void CutIntoOut(Expected& expected) {
  for (const auto& [name, description] : Good().files) {
    expected.here.erase(name);
    expected.out[name] = description;
  }
}

// Nothing is cut: the folders keep what was planted.
void CutNothing(const ScratchDir& dir, Expected& expected) {
  expected.here = Snapshot(dir);
  expected.out = Snapshot(dir.File(kOutFolder));
}

// A wrong command line: the message (if any), the usage line, status 1,
// nothing cut.
void WrongCommandLine(const ScratchDir& dir, Expected& expected, const std::string& message = "") {
  CutNothing(dir, expected);
  expected.output.clear();
  expected.err = {Usage()};
  if (!message.empty()) {
    expected.err.insert(expected.err.begin(), message);
  }
  expected.status = 1;
}

// Standard output goes to `output` (kTerminal: standard error too), in the
// locale of these variables; an empty one is unset.
void InLocale(ToolOptions& options, ToolOptions::Output output, const char* lcAll,
              const char* lcCtype, const char* lang) {
  options.output = output;
  options.environment = {std::string("LC_ALL=") + lcAll, std::string("LC_CTYPE=") + lcCtype,
                         std::string("LANG=") + lang};
}

// The folder "out" takes the permissions `mode` (0555: no new files in it,
// 0666: it cannot be entered), and a harness that runs as root runs the tool
// as nobody.
void RestrictOut(ScratchDir& dir, ToolOptions& options, unsigned mode) {
  g_skipReason = UnprivilegedRunUnavailable();
  if (g_skipReason != nullptr) {
    return;
  }
#if defined(_WIN32)
  static_cast<void>(dir);
  static_cast<void>(options);
  static_cast<void>(mode);
#else
  options.unprivileged = true;
  // Nobody must reach the image and the folder.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.File(kOutFolder).c_str(), static_cast<mode_t>(mode)), 0);
#endif
}

// --help's text on standard output, status 0, nothing cut.
void ExpectHelp(const ScratchDir& dir, Expected& expected) {
  CutNothing(dir, expected);
  expected.output = RunTool(D88CUT_PATH, {"--help"}, dir.Path()).out;
  ASSERT_EQ(expected.output.rfind(Usage() + "\n", 0), 0u) << expected.output;
}

// Names taken in the working folder before the run, one of each kind: a file,
// a link to another file, a link that points nowhere, a FIFO and a folder.
// Where links or FIFOs cannot be made, the file and the folder still are.
// Returns the names in the order of the cut, each with whether it is a folder.
std::vector<std::pair<std::string, bool>> PlantTakenNames(ScratchDir& dir) {
  std::vector<std::pair<std::string, bool>> planted = {{"PROG", false}};
  dir.Write("PROG", Bytes(kOtherBytes, kOtherBytes + std::strlen(kOtherBytes)));
  dir.Write("victim", Bytes(kOtherBytes, kOtherBytes + std::strlen(kOtherBytes)));
#if !defined(_WIN32)
  std::filesystem::create_symlink("nowhere", dir.File("MUS00"));
  EXPECT_EQ(mkfifo(dir.File("MUS01").c_str(), 0666), 0);
  planted.insert(planted.end(), {{"MUS00", false}, {"MUS01", false}});
#endif
  std::filesystem::create_directory(dir.File("MUS02"));
  planted.emplace_back("MUS02", true);
#if !defined(_WIN32)
  std::filesystem::create_symlink("victim", dir.File("BIOS"));
  planted.emplace_back("BIOS", false);
#endif
  return planted;
}

// The image moved into a FIFO "image.fifo", which the harness fills once the
// run opens it; false, with g_skipReason set, where no FIFO can be made.
bool ImageFromAFifo(ScratchDir& dir, ToolOptions& options, Expected& expected) {
#if defined(_WIN32)
  static_cast<void>(dir);
  static_cast<void>(options);
  static_cast<void>(expected);
  g_skipReason = "Windows has no FIFO in a folder";
  return false;
#else
  const Bytes image = dir.Read(kImageName);
  std::filesystem::remove(dir.File(kImageName));
  if (mkfifo(dir.File("image.fifo").c_str(), 0666) != 0) {
    g_skipReason = "no FIFO can be made here";
    return false;
  }
  expected.here.erase(kImageName);
  expected.here["image.fifo"] = Describe(dir.File("image.fifo"));
  options.fifoPath = "image.fifo";
  options.fifoBytes.assign(image.begin(), image.end());
  return true;
#endif
}

const OptionCase kCases[] = {
    {"NoOption", {kImageName}, [](ScratchDir&, ToolOptions&, Expected&) {}},
    {"DirectorySeparate",
     {"-C", kOutFolder, kImageName},
     [](ScratchDir&, ToolOptions&, Expected& expected) { CutIntoOut(expected); }},
    {"DirectoryAttached",
     {"-Cout", kImageName},
     [](ScratchDir&, ToolOptions&, Expected& expected) { CutIntoOut(expected); }},
    {"DirectoryLongEquals",
     {"--directory=out", kImageName},
     [](ScratchDir&, ToolOptions&, Expected& expected) { CutIntoOut(expected); }},
    {"DirectoryLongSeparate",
     {"--directory", kOutFolder, kImageName},
     [](ScratchDir&, ToolOptions&, Expected& expected) { CutIntoOut(expected); }},
    {"DirectoryMissing",
     {"-C", "missing", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {std::string("d88cut: missing: ") + std::strerror(ENOENT)};
       expected.status = 1;
     }},
    {"DirectoryIsAFile",
     {"-C", kImageName, kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {std::string("d88cut: ") + kImageName + ": " + std::strerror(ENOTDIR)};
       expected.status = 1;
     }},
    {"DirectoryWithoutWritePermission",
     {"-C", kOutFolder, kImageName},
     [](ScratchDir& dir, ToolOptions& options, Expected& expected) {
       RestrictOut(dir, options, 0555);
       CutNothing(dir, expected);
       expected.err = {"d88cut: cannot create files in out: " + std::string(std::strerror(EACCES))};
       expected.status = 1;
     }},
    // A dry run asks what the run asks, and fails as the run would.
    {"DryRunInADirectoryWithoutWritePermission",
     {"-n", "-C", kOutFolder, kImageName},
     [](ScratchDir& dir, ToolOptions& options, Expected& expected) {
       RestrictOut(dir, options, 0555);
       CutNothing(dir, expected);
       expected.err = {"d88cut: would fail: cannot create files in out: " +
                       std::string(std::strerror(EACCES))};
       expected.status = 1;
     }},
    // The folder passes the check (it is a folder), but cannot be entered
    // once the image is open.
    {"DirectoryWithoutSearchPermission",
     {"-C", kOutFolder, kImageName},
     [](ScratchDir& dir, ToolOptions& options, Expected& expected) {
       RestrictOut(dir, options, 0666);
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {std::string("d88cut: out: ") + std::strerror(EACCES)};
       expected.status = 1;
     }},
    // Replaced, not written through, as in the working folder.
    {"DirectoryHoldsALinkNamedBios",
     {"-C", kOutFolder, kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       dir.Write("victim", Bytes(kOtherBytes, kOtherBytes + std::strlen(kOtherBytes)));
       MakeSymlink("../victim", dir.File("out/BIOS"), g_skipReason);
       CutIntoOut(expected);
       expected.here["victim"] = Describe(dir.File("victim"));
     }},
    {"DirectoryHoldsTheImageAsProg",
     {"-C", kOutFolder, kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       std::filesystem::create_hard_link(dir.File(kImageName), dir.File("out/PROG"));
       CutIntoOut(expected);
       expected.out["PROG"] = expected.here[kImageName];
       expected.err = {"d88cut: PROG is the image being read; it is not replaced"};
       expected.status = 1;
     }},
    {"DryRunOfTheImageAsProg",
     {"-n", "PROG"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       std::filesystem::copy_file(dir.File(kImageName), dir.File("PROG"));
       CutNothing(dir, expected);
       expected.err = {"d88cut: PROG is the image being read; would not be replaced"};
     }},
    // The folder passed the check, but is gone once the image has arrived.
    {"DirectoryRemovedWhileTheImageArrives",
     {"-C", "gone", "image.fifo"},
     [](ScratchDir& dir, ToolOptions& options, Expected& expected) {
       if (!ImageFromAFifo(dir, options, expected)) {
         return;
       }
       std::filesystem::create_directory(dir.File("gone"));
       options.folderRemovedOnFifoOpen = "gone";
       CutNothing(dir, expected);
       expected.here.erase("gone");
       expected.output.clear();
       expected.err = {std::string("d88cut: gone: ") + std::strerror(ENOENT)};
       expected.status = 1;
     }},
    // Descriptor 0 free, as in `d88cut <(cat set.d88) 0<&-`: the image takes it.
    {"StandardInputClosed",
     {"image.fifo"},
     [](ScratchDir& dir, ToolOptions& options, Expected& expected) {
       if (ImageFromAFifo(dir, options, expected)) {
         options.input = ToolOptions::Input::kClosed;
       }
     }},
    // Another run's temporary names left behind are passed over.
    {"TemporaryNamesTaken",
     {kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       for (const std::string& name : kCutOrder) {
         for (const char* unique : {"AAAAAA", "000000", "zzzzzz"}) {
           const std::string planted = "." + name + "." + unique;
           dir.Write(planted, Bytes(kOtherBytes, kOtherBytes + std::strlen(kOtherBytes)));
           expected.here[planted] = Describe(dir.File(planted));
         }
       }
     }},
    {"DryRunInACleanFolder",
     {"-n", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) { CutNothing(dir, expected); }},
    {"DryRunSaysWhatItWouldReplace",
     {"--dry-run", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       for (const auto& [name, folder] : PlantTakenNames(dir)) {
         expected.err.push_back(folder
                                    ? "d88cut: " + name + " is a directory; would not be replaced"
                                    : "d88cut: would replace " + name);
       }
       CutNothing(dir, expected);
     }},
    {"DryRunIntoADirectory",
     {"-nC", kOutFolder, kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       dir.Write("out/MUS13", {});
       CutNothing(dir, expected);
       expected.err = {"d88cut: would replace MUS13"};
     }},
    // Reading is what it always is: a damaged image still fails the run.
    {"DryRunOfATruncatedImage",
     {"-n", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       dir.Write(kImageName, SetImageWithoutDiskDsFiles());
       CutNothing(dir, expected);
       expected.err.push_back("d88cut: warning: set.d88: disk 2 is cut short: 20790 bytes missing");
       for (int number = 8; number <= 13; ++number) {
         const std::string name = MusName(number);
         expected.output.erase(expected.output.find(Cutting(name)), Cutting(name).size());
         expected.err.push_back("d88cut: warning: " + name +
                                " of disk 2: the image ends before its data");
       }
       expected.status = 1;
     }},
    {"DryRunKeepingOldFiles",
     {"-nk", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       for (const auto& [name, folder] : PlantTakenNames(dir)) {
         expected.err.push_back("d88cut: " + name + (folder ? " is a directory" : " exists") +
                                "; would not be replaced");
       }
       CutNothing(dir, expected);
     }},
    {"KeepOldFilesOfEveryKind",
     {"--keep-old-files", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       for (const auto& planted : PlantTakenNames(dir)) {
         const std::string& name = planted.first;
         expected.here[name] = Describe(dir.File(name));
         expected.err.push_back("d88cut: " + name + " exists; not replaced");
       }
       expected.here["victim"] = Describe(dir.File("victim"));
       expected.status = 1;
     }},
    {"KeepOldFilesInACleanFolder", {"-k", kImageName}, [](ScratchDir&, ToolOptions&, Expected&) {}},
    {"Quiet",
     {"-q", kImageName},
     [](ScratchDir&, ToolOptions&, Expected& expected) { expected.output.clear(); }},
    {"QuietKeepsWarnings",
     {"--quiet", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       std::filesystem::create_directory(dir.File("PROG"));
       expected.here["PROG"] = "folder";
       expected.output.clear();
       expected.err = {std::string("d88cut: cannot create PROG: ") + std::strerror(EISDIR)};
       expected.status = 1;
     }},
    {"QuietWithNoDiskOfTheSet",
     {"-q", "empty.d88"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       dir.Write("empty.d88", {});
       CutNothing(dir, expected);
       expected.output.clear();
     }},
    {"NoDiskOfTheSet",
     {"empty.d88"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       dir.Write("empty.d88", {});
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {"d88cut: empty.d88: no disk of the set found"};
     }},
    {"Utf8",
     {"-u", kImageName},
     [](ScratchDir&, ToolOptions&, Expected& expected) {
       expected.output = DecodedToUtf8(expected.output);
     }},
    {"Utf8OpenFailure",
     {"--utf8", "missing.d88"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {std::string(kOpenFailedUtf8, std::strlen(kOpenFailedUtf8) - 1),
                       std::string("d88cut: missing.d88: ") + std::strerror(ENOENT)};
       expected.status = 1;
     }},
    // On a terminal whose locale is UTF-8 the Japanese lines are UTF-8; on any
    // other terminal, and in a pipe or a file, the Shift_JIS bytes of today.
    {"Utf8LocaleOnATerminal",
     {kImageName},
     [](ScratchDir&, ToolOptions& options, Expected& expected) {
       InLocale(options, ToolOptions::Output::kTerminal, "", "", "C.UTF-8");
       expected.output = DecodedToUtf8(expected.output);
     }},
    // Each stream by itself: standard output on the terminal, standard error
    // in a file.
    {"Utf8LocaleOnATerminalForStandardOutputOnly",
     {kImageName},
     [](ScratchDir&, ToolOptions& options, Expected& expected) {
       InLocale(options, ToolOptions::Output::kTerminalOutput, "", "", "C.UTF-8");
       expected.output = DecodedToUtf8(expected.output);
     }},
    {"OpenFailureOnAUtf8TerminalForStandardOutputOnly",
     {"missing.d88"},
     [](ScratchDir& dir, ToolOptions& options, Expected& expected) {
       InLocale(options, ToolOptions::Output::kTerminalOutput, "", "", "C.UTF-8");
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {OpenFailed().substr(0, OpenFailed().size() - 1),
                       std::string("d88cut: missing.d88: ") + std::strerror(ENOENT)};
       expected.status = 1;
     }},
    {"ShiftJisLocaleOnATerminal",
     {kImageName},
     [](ScratchDir&, ToolOptions& options, Expected&) {
       InLocale(options, ToolOptions::Output::kTerminal, "", "", "ja_JP.SJIS");
     }},
    {"LcAllBeforeLang",
     {kImageName},
     [](ScratchDir&, ToolOptions& options, Expected&) {
       InLocale(options, ToolOptions::Output::kTerminal, "C", "", "C.UTF-8");
     }},
    {"LcCtypeBeforeLang",
     {kImageName},
     [](ScratchDir&, ToolOptions& options, Expected& expected) {
       InLocale(options, ToolOptions::Output::kTerminal, "", "ja_JP.utf8", "C");
       expected.output = DecodedToUtf8(expected.output);
     }},
    {"SjisOnAUtf8Terminal",
     {"--sjis", kImageName},
     [](ScratchDir&, ToolOptions& options, Expected&) {
       InLocale(options, ToolOptions::Output::kTerminal, "", "", "C.UTF-8");
     }},
    {"TheLastOfSjisAndUtf8",
     {"--sjis", kImageName, "-u"},
     [](ScratchDir&, ToolOptions& options, Expected& expected) {
       InLocale(options, ToolOptions::Output::kCaptured, "", "", "ja_JP.SJIS");
       expected.output = DecodedToUtf8(expected.output);
     }},
    {"OpenFailureOnAUtf8Terminal",
     {"missing.d88"},
     [](ScratchDir& dir, ToolOptions& options, Expected& expected) {
       InLocale(options, ToolOptions::Output::kTerminal, "", "", "en_US.UTF-8@euro");
       CutNothing(dir, expected);
       expected.output = std::string(kOpenFailedUtf8) + "d88cut: missing.d88: " +
                         std::strerror(ENOENT) + "\n";
       expected.status = 1;
     }},
    {"Utf8LocaleInAPipe",
     {kImageName},
     [](ScratchDir&, ToolOptions& options, Expected&) {
       InLocale(options, ToolOptions::Output::kPipe, "", "", "C.UTF-8");
     }},
    {"Utf8LocaleInAFile",
     {kImageName},
     [](ScratchDir&, ToolOptions& options, Expected&) {
       InLocale(options, ToolOptions::Output::kCaptured, "C.UTF-8", "", "");
     }},
    {"OpenFailureInAFileOfAUtf8Locale",
     {"missing.d88"},
     [](ScratchDir& dir, ToolOptions& options, Expected& expected) {
       InLocale(options, ToolOptions::Output::kPipe, "C.UTF-8", "", "");
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {OpenFailed().substr(0, OpenFailed().size() - 1),
                       std::string("d88cut: missing.d88: ") + std::strerror(ENOENT)};
       expected.status = 1;
     }},
    {"OpenFailure",
     {"missing.d88"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {OpenFailed().substr(0, OpenFailed().size() - 1),
                       std::string("d88cut: missing.d88: ") + std::strerror(ENOENT)};
       expected.status = 1;
     }},
    {"AllGrouped",
     {"-kquC", kOutFolder, kImageName},
     [](ScratchDir&, ToolOptions&, Expected& expected) {
       CutIntoOut(expected);
       expected.output.clear();
     }},
    {"GroupedAndSeparate",
     {"-q", "-u", "--directory=out", "-k", kImageName},
     [](ScratchDir&, ToolOptions&, Expected& expected) {
       CutIntoOut(expected);
       expected.output.clear();
     }},
    {"DoubleDashBeforeADashedName",
     {"-u", "--", "-x.d88"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       std::filesystem::rename(dir.File(kImageName), dir.File("-x.d88"));
       expected.here["-x.d88"] = expected.here[kImageName];
       expected.here.erase(kImageName);
       expected.output = DecodedToUtf8(expected.output);
     }},
    {"DashedNameAsAPath",
     {"./-x.d88"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       std::filesystem::rename(dir.File(kImageName), dir.File("-x.d88"));
       expected.here["-x.d88"] = expected.here[kImageName];
       expected.here.erase(kImageName);
     }},
    {"DashedNameAlone",
     {"-x.d88"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       WrongCommandLine(dir, expected, "d88cut: unknown option '-x'");
     }},
    {"UnknownLongOption",
     {"--verbose", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       WrongCommandLine(dir, expected, "d88cut: unknown option '--verbose'");
     }},
    {"UnknownInAGroup",
     {"-nqx", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       WrongCommandLine(dir, expected, "d88cut: unknown option '-x'");
     }},
    {"DirectoryWithoutAFolder",
     {"-C"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       WrongCommandLine(dir, expected, "d88cut: option '-C' needs a directory");
     }},
    {"LongDirectoryWithoutAFolder",
     {"--directory"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       WrongCommandLine(dir, expected, "d88cut: option '--directory' needs a directory");
     }},
    {"ValueForAnOptionWithout",
     {"--quiet=yes", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       WrongCommandLine(dir, expected, "d88cut: option '--quiet' takes no value");
     }},
    {"OptionsButNoImage",
     {"-n", "-C", kOutFolder},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {Usage()};
       expected.status = 1;
     }},
    // Options may follow the image, up to "--".
    {"OptionAfterTheImage",
     {kImageName, "-n"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) { CutNothing(dir, expected); }},
    {"OptionsAroundTheImage",
     {"-q", kImageName, "-C", kOutFolder, "-k"},
     [](ScratchDir&, ToolOptions&, Expected& expected) {
       CutIntoOut(expected);
       expected.output.clear();
     }},
    {"DoubleDashAfterTheImage",
     {kImageName, "--", "-n"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) { WrongCommandLine(dir, expected); }},
    {"DashedNameAfterDoubleDash",
     {"-q", "--", "-n"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       std::filesystem::rename(dir.File(kImageName), dir.File("-n"));
       expected.here["-n"] = expected.here[kImageName];
       expected.here.erase(kImageName);
       expected.output.clear();
     }},
    {"OptionNamedAsAPath",
     {"./-n"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       std::filesystem::rename(dir.File(kImageName), dir.File("-n"));
       expected.here["-n"] = expected.here[kImageName];
       expected.here.erase(kImageName);
     }},
    // A long option by any prefix that names it alone.
    {"AbbreviatedLongOptions",
     {"--dry", "--dir=out", "--q", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       dir.Write("out/MUS13", {});
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {"d88cut: would replace MUS13"};
     }},
    {"AmbiguousPrefix",
     {"--d", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       WrongCommandLine(dir, expected,
                        "d88cut: option '--d' is ambiguous; possibilities: '--directory' "
                        "'--dry-run'");
     }},
    // --help and --version answer where they stand, grouped or not; only an
    // option wrong before them is a wrong command line.
    {"HelpBesideAnImage",
     {"-h", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) { ExpectHelp(dir, expected); }},
    {"HelpAfterAnOption",
     {"-q", "-h"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) { ExpectHelp(dir, expected); }},
    {"HelpInAGroup",
     {"-qh", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) { ExpectHelp(dir, expected); }},
    {"HelpAfterTheImage",
     {kImageName, "--he", "-x"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) { ExpectHelp(dir, expected); }},
    {"UnknownBeforeHelp",
     {"-x", "-h"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       WrongCommandLine(dir, expected, "d88cut: unknown option '-x'");
     }},
    {"DashInAGroup",
     {"-n-", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       WrongCommandLine(dir, expected, "d88cut: unknown option '-'");
     }},
    {"EmptyImageName",
     {""},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {OpenFailed().substr(0, OpenFailed().size() - 1),
                       std::string("d88cut: '': ") + std::strerror(ENOENT)};
       expected.status = 1;
     }},
    {"EmptyDirectoryName",
     {"-C", "", kImageName},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {std::string("d88cut: '': ") + std::strerror(ENOENT)};
       expected.status = 1;
     }},
    {"StandardInputFromAFile",
     {"-"},
     [](ScratchDir&, ToolOptions& options, Expected&) {
       options.input = ToolOptions::Input::kFile;
       options.inputFile = kImageName;
     }},
    {"StandardInputFromAPipe",
     {"-C", kOutFolder, "-"},
     [](ScratchDir& dir, ToolOptions& options, Expected& expected) {
       const Bytes image = dir.Read(kImageName);
       options.input = ToolOptions::Input::kPipe;
       options.inputBytes.assign(image.begin(), image.end());
       CutIntoOut(expected);
     }},
    {"EmptyStandardInput",
     {"-"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       CutNothing(dir, expected);
       expected.output.clear();
       expected.err = {"d88cut: -: no disk of the set found"};
     }},
    {"AFileNamedDash",
     {"./-"},
     [](ScratchDir& dir, ToolOptions&, Expected& expected) {
       std::filesystem::rename(dir.File(kImageName), dir.File("-"));
       expected.here["-"] = expected.here[kImageName];
       expected.here.erase(kImageName);
     }},
};

class CutterOptionTest : public testing::TestWithParam<OptionCase> {};

TEST_P(CutterOptionTest, LeavesTheseFoldersAndSaysThis) {
  // Every case is measured by the clean run: it must have cut the whole set.
  ASSERT_EQ(Good().files.size(), kCutOrder.size());
  const OptionCase& c = GetParam();
  ScratchDir dir;
  dir.Write(kImageName, SetImage());
  std::filesystem::create_directory(dir.File(kOutFolder));
  Expected expected;
  expected.here = Snapshot(dir);
  for (const auto& [name, description] : Good().files) {
    expected.here[name] = description;
  }
  expected.output = Good().out;
  ToolOptions options;
  g_skipReason = nullptr;
  c.plant(dir, options, expected);
  if (g_skipReason != nullptr) {
    GTEST_SKIP() << g_skipReason;
  }
  if (!ToolOptionsSupported(options)) {
    GTEST_SKIP() << "this platform cannot set up the run";
  }

  const ToolResult result = RunTool(D88CUT_PATH, c.args, dir.Path(), options);

  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.out, expected.output);
  EXPECT_EQ(Lines(result.err), expected.err);
  EXPECT_EQ(Snapshot(dir.File(kOutFolder)), expected.out);
  expected.here[kOutFolder] = "folder";
  EXPECT_EQ(Snapshot(dir), expected.here);
#if !defined(_WIN32)
  // Let the scratch folder go, whatever the case did to its permissions.
  static_cast<void>(chmod(dir.File(kOutFolder).c_str(), 0755));
#endif
}

INSTANTIATE_TEST_SUITE_P(CommandLines, CutterOptionTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OptionCase>& info) {
                           return std::string(info.param.label);
                         });

// Not a byte, not a time: a dry run in a folder of taken names of every kind
// leaves it as it found it, also the folder's own times (a temporary file
// made and removed again would change them).
TEST(CutterDryRunTest, LeavesTheFolderByteForByteAndTimeForTime) {
  ScratchDir dir;
  dir.Write(kImageName, SetImage());
  PlantTakenNames(dir);
  for (const char* name : {"MUS03", "MUS13"}) {
    dir.Write(name, Bytes(7, 0x55));
  }
  const Folder before = SnapshotWithTimes(dir.Path());

  const ToolResult result = RunTool(D88CUT_PATH, {"-n", kImageName}, dir.Path());

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, Good().out);
  EXPECT_EQ(SnapshotWithTimes(dir.Path()), before);
}

// A folder path longer than the system takes is refused whole. Every cut of
// this one names the folder "d", so a tool that shortened it would cut there.
TEST(CutterDirectoryTest, APathTooLongIsRefusedNotShortened) {
  ScratchDir dir;
  dir.Write(kImageName, SetImage());
  std::filesystem::create_directory(dir.File("d"));
  std::string folder = "d";
  while (folder.size() < 5000) {
    folder += "/.";
  }
  folder += "/../missing";

  const ToolResult result = RunTool(D88CUT_PATH, {"-C", folder, kImageName}, dir.Path());

  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("d88cut: d/./.", 0), 0u) << result.err;
#if !defined(_WIN32)
  const std::string reason = std::string(": ") + std::strerror(ENAMETOOLONG) + "\n";
  EXPECT_EQ(result.err.compare(result.err.size() - reason.size(), reason.size(), reason), 0)
      << result.err;
#endif
  EXPECT_EQ(Snapshot(dir.File("d")), Folder{});
}

// The short and the long spelling print the same, byte for byte.
TEST(CutterInfoOptionTest, ShortSpellingsAreTheLongOnes) {
  ScratchDir dir;
  for (const auto& [shortName, longName] :
       std::vector<std::pair<const char*, const char*>>{{"-h", "--help"}, {"-V", "--version"}}) {
    SCOPED_TRACE(shortName);
    const ToolResult shortRun = RunTool(D88CUT_PATH, {shortName}, dir.Path());
    const ToolResult longRun = RunTool(D88CUT_PATH, {longName}, dir.Path());
    EXPECT_EQ(shortRun.status, 0);
    EXPECT_EQ(shortRun.err, "");
    EXPECT_EQ(shortRun.out, longRun.out);
  }
}

// Every option has its line in --help.
TEST(CutterInfoOptionTest, HelpListsEveryOption) {
  ScratchDir dir;
  const ToolResult help = RunTool(D88CUT_PATH, {"--help"}, dir.Path());
  for (const char* line :
       {"  -C, --directory=DIR ", "  -n, --dry-run ", "  -k, --keep-old-files ", "  -q, --quiet ",
        "  -u, --utf8 ", "      --sjis ", "  -h, --help ", "  -V, --version "}) {
    EXPECT_NE(help.out.find(std::string("\n") + line), std::string::npos) << line;
  }
}

}  // namespace
