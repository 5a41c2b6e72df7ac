#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/ImageMessages.h"
#include "console/ImageOperand.h"
#include "console/OptionScanner.h"
#include "console/ShownText.h"
#include "console/StandardOutput.h"
#include "cutter/Cutter.h"
#include "cutter/Messages.h"
#include "cutter/OutputFile.h"
#include "cutter/Reporting.h"

D88Image g_image;
unsigned char g_cutBuffer[kCutBufferSize];

void StartRun(CutterRun& run) {
  run.options = CutterOptions{};
  run.outcome = CutterOutcome{};
  run.utf8Stdout = false;
  run.utf8Stderr = false;
  run.disk = 0;
  run.manyDisks = false;
  run.shownImage[0] = '\0';
  StartReport(run.report);
  std::memset(g_cutBuffer, 0, sizeof g_cutBuffer);
}

namespace {

enum OptionId {
  kDirectoryOption,
  kDryRunOption,
  kKeepOption,
  kQuietOption,
  kUtf8Option,
  kShiftJisOption,
  kJsonOption,
  kHelpOption,
  kVersionOption
};

constexpr OptionSpec kOptions[] = {
    {'C', "directory", true, kDirectoryOption},
    {'n', "dry-run", false, kDryRunOption},
    {'k', "keep-old-files", false, kKeepOption},
    {'q', "quiet", false, kQuietOption},
    {'u', "utf8", false, kUtf8Option},
    {'\0', "sjis", false, kShiftJisOption},
    {'j', "json", false, kJsonOption},
    {'h', "help", false, kHelpOption, true},
    {'V', "version", false, kVersionOption, true},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);

// What the command line asks for besides the run's options.
struct Request {
  int info = -1;  // kHelpOption or kVersionOption, -1 for a run
  const char* image = nullptr;
};

// Through ReportLine, so that a console shows a non-ASCII program path too.
void PrintUsage(CutterRun& run, const char* program) {
  ReportLine(run, kUsageFormat, program);
}

// Reads the options into the run's and the rest into `request`; false, with
// the message and the usage line on standard error, when the command line is
// wrong.
bool ReadCommandLine(CutterRun& run, int argc, char** argv, const char* program, Request* request) {
  CutterOptions& options = run.options;
  OptionScanner scanner(argc, argv, kOptions, kOptionCount);
  OptionStep step;
  while ((step = scanner.Next()) == OptionStep::kOption) {
    switch (scanner.Id()) {
      case kDirectoryOption:
        options.directory = scanner.Value();
        break;
      case kDryRunOption:
        options.dryRun = true;
        break;
      case kKeepOption:
        options.keepOldFiles = true;
        break;
      case kQuietOption:
        options.quiet = true;
        break;
      case kUtf8Option:
        options.japanese = JapaneseLines::kUtf8;
        break;
      case kShiftJisOption:
        options.japanese = JapaneseLines::kShiftJis;
        break;
      case kJsonOption:
        options.json = true;
        break;
    }
  }
  if (step == OptionStep::kAnswer) {
    request->info = scanner.Id();
    return true;
  }
  if (step != OptionStep::kEnd) {
    char problem[kOptionProblemSize];
    scanner.DescribeProblem(kOptionValueName, problem, sizeof problem);
    Report(run, kOptionProblemFormat, problem);
    PrintUsage(run, program);
    return false;
  }
  if (scanner.OperandCount() != 1) {
    PrintUsage(run, program);
    return false;
  }
  request->image = argv[scanner.FirstOperand()];
  return true;
}

// Says why the folder of -C cannot be used.
void ReportFolder(CutterRun& run, const char* folder, int error) {
  char shown[kShownPathSize];
  ShowPath(folder, shown, sizeof shown);
  Report(run, kFolderFailedFormat, shown, std::strerror(error));
}

// Says why Open failed. For a file that cannot be opened, the Japanese
// message users of the tool know comes first; the path and the reason
// follow, which it never gave.
void ReportOpenFailure(CutterRun& run) {
  const OpenFailure failure = g_image.GetOpenFailure();
  int error = g_image.GetOpenError();
  if (failure == OpenFailure::kNone || failure == OpenFailure::kCannotOpen) {
    ReportJapanese(run, kOpenFailedMessage, kOpenFailedMessageUtf8);
    error = error != 0 ? error : ENOENT;
  }
  Report(run, DescribeOpenFailure(failure).format, ReportedImage(run), std::strerror(error));
}

// The folder is checked before the image is read, and entered after it is
// open, so that a relative image path means what the user typed; every
// output file is then made by its bare name inside it, as without -C.
bool OpenImageFrom(CutterRun& run, const char* image) {
  const char* directory = run.options.directory;
  int folderError = 0;
  if (directory != nullptr && !IsFolderPath(directory, &folderError)) {
    ReportFolder(run, directory, folderError);
    return false;
  }
  // "-" is standard input.
  if (!OpenImageOperand(g_image, image)) {
    ReportOpenFailure(run);
    return false;
  }
  // D88 files are often passed around packed: an archive's bytes would only
  // pass for disk sizes.
  ArchiveText archive;
  if (FindArchive(g_image, ReportedImage(run), kProgramName, &archive)) {
    Report(run, kArchiveFormat, ReportedImage(run), archive.kind, archive.hint);
    return false;
  }
  if (directory != nullptr && !ChangeFolder(directory, &folderError)) {
    ReportFolder(run, directory, folderError);
    return false;
  }
  return true;
}

// The directory may have been cut short by a read error, or by the most
// disks looked at.
void CheckDirectory(CutterRun& run) {
  CheckReadError(run);
  if (g_image.HasMoreDisks()) {
    Report(run, kTooManyDisksFormat, ReportedImage(run), kMaxDisks, kMaxDisks);
    run.outcome.failed = true;
  }
}

// A disk whose size field reaches past the end of the file lost its end, and
// with it perhaps files that are then not even looked for.
// (`fileLength` 0 when it is not known).
void CheckDiskEnd(CutterRun& run, int index, std::uint64_t fileLength) {
  const std::uint64_t missing = MissingDiskBytes(g_image, index, fileLength);
  if (missing != 0) {
    Report(run, kDiskCutShortFormat, ReportedImage(run), index,
           static_cast<unsigned long long>(missing));
    run.outcome.failed = true;
  }
}

// Selects disk `index`. A disk whose header cannot be read is left with no
// disk selected: every probe then finds nothing and the disk is passed over.
void SelectDisk(CutterRun& run, int index, std::uint64_t fileLength) {
  if (g_image.SelectDisk(index)) {
    CheckDiskEnd(run, index, fileLength);
    return;
  }
  const int error = g_image.GetReadError();
  Report(run, kDiskHeaderUnreadableFormat, ReportedImage(run), index,
         error != 0 ? std::strerror(error) : kHeaderEndsReason);
  g_image.ClearReadError();
  run.outcome.failed = true;
}

// Every disk of the file, in turn, probed and cut when it is one of the set.
void CutDisks(CutterRun& run) {
  std::uint64_t fileLength = 0;
  if (!g_image.GetFileLength(fileLength)) {
    fileLength = 0;
  }
  const int diskCount = g_image.GetDiskCount();
  run.manyDisks = diskCount > 1;
  for (int i = 0; i < diskCount; ++i) {
    run.disk = i;
    ReportDisk(run, i);
    SelectDisk(run, i, fileLength);
    g_image.SetSectorRange(kProbeSectorRange.first, kProbeSectorRange.last);
    RecognizeDisk(run);
  }
}

// The disks of the set, as users call them, in DiskKind's order.
constexpr char kDiskLetters[kDiskKindCount] = {'A', 'B', 'D'};

// The letters of the kinds that were (`found`) or were not recognised, as
// "A", "A and B" or "A, B and D", into `dest`; returns how many.
int ListKinds(const CutterOutcome& outcome, bool found, char* dest) {
  int letters[kDiskKindCount];
  int count = 0;
  for (int kind = 0; kind < kDiskKindCount; ++kind) {
    if ((outcome.recognized[kind] != 0) == found) {
      letters[count++] = kDiskLetters[kind];
    }
  }
  int at = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      const char* joint = i == count - 1 ? " and " : ", ";
      while (*joint != '\0') {
        dest[at++] = *joint++;
      }
    }
    dest[at++] = static_cast<char>(letters[i]);
  }
  dest[at] = '\0';
  return count;
}

// The note that ends a run (not under -q): none when the whole set was
// found; silence would look like a run that found nothing to do, and a set
// with a disk missing like the whole set.
void ReportWhatWasFound(CutterRun& run) {
  // Room for "A, B and D".
  char found[16];
  char missing[16];
  const int foundCount = ListKinds(run.outcome, true, found);
  const int missingCount = ListKinds(run.outcome, false, missing);
  if (foundCount == 0) {
    Note(run, kNoDiskFoundFormat, ReportedImage(run));
  } else if (missingCount != 0) {
    Note(run, kSetPartFoundFormat, ReportedImage(run), foundCount > 1 ? "disks" : "disk", found,
         missingCount > 1 ? "disks" : "disk", missing, missingCount > 1 ? "are" : "is");
  }
}

// A disk too small for its own header ended the walk.
void CheckUndersizedDisk(CutterRun& run) {
  if (g_image.GetUndersizedDisk() >= 0) {
    Report(run, kUndersizedDiskFormat, ReportedImage(run), g_image.GetUndersizedDisk(),
           static_cast<unsigned long>(g_image.GetUndersizedDiskSize()));
    run.outcome.failed = true;
  }
}

// A download cut off inside the header of a disk that follows; or only bytes
// that another tool left after the last disk, which fail nothing.
void CheckPartialHeader(CutterRun& run) {
  if (g_image.GetPartialHeaderBytes() != 0) {
    Report(run, kPartialHeaderFormat, ReportedImage(run),
           static_cast<unsigned long long>(g_image.GetPartialHeaderBytes()), kDiskHeaderSize);
    run.outcome.failed = true;
  } else if (g_image.GetStrayBytes() != 0 && !run.options.quiet) {
    Report(run, kStrayBytesFormat, ReportedImage(run),
           static_cast<unsigned long long>(g_image.GetStrayBytes()));
  }
}

// The report under -j, then the check of standard output: lines or a
// document lost on a full or closed standard output are a failure too.
int EndRun(CutterRun& run, int status) {
  if (run.options.json) {
    WriteRunReport(run, status);
  }
  return CheckStdout(run) ? status : 1;
}

}  // namespace

int CutterMain(int argc, char** argv) {
  // Its message buffers are too big for a small stack (the page's).
  static CutterRun run;
  StartRun(run);
  // Before anything is read or written, so that a signal at any point of the
  // run finds them.
  PrepareForOutputFiles();
  const char* program = ProgramName(argc, argv, kProgramName);
  Request request;
  if (!ReadCommandLine(run, argc, argv, program, &request)) {
    return 1;
  }
  if (request.info >= 0) {
    return PrintInfo(kProgramName, program, request.info == kHelpOption, kUsageFormat, kHelpText);
  }
  ChooseJapaneseLines(run);
  SetReportedImage(run, request.image);
  if (!OpenImageFrom(run, request.image)) {
    return EndRun(run, 1);
  }
  CheckDirectory(run);
  CutDisks(run);
  CheckUndersizedDisk(run);
  CheckPartialHeader(run);
  ReportWhatWasFound(run);
  // A script must be able to tell that files are missing or incomplete.
  return EndRun(run, run.outcome.failed ? 1 : 0);
}

void CloseCutterImage() {
  g_image.Close();
}
