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
const char* g_imagePath = nullptr;

namespace {

static_assert(kMaxStreamedImageSize == std::uint64_t{1} << 30, "the messages say 1 GiB");

enum OptionId {
  kDirectoryOption,
  kDryRunOption,
  kKeepOption,
  kQuietOption,
  kUtf8Option,
  kHelpOption,
  kVersionOption
};

constexpr OptionSpec kOptions[] = {
    {'C', "directory", true, kDirectoryOption},  {'n', "dry-run", false, kDryRunOption},
    {'k', "keep-old-files", false, kKeepOption}, {'q', "quiet", false, kQuietOption},
    {'u', "utf8", false, kUtf8Option},           {'h', "help", false, kHelpOption},
    {'V', "version", false, kVersionOption},
};
constexpr int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);

// What the command line asks for.
struct Request {
  const char* directory = nullptr;  // -C, null for the current folder
  int info = -1;                    // kHelpOption or kVersionOption, -1 for a run
  const char* image = nullptr;
};

// Through ReportLine, so that a console shows a non-ASCII program path too.
void PrintUsage(const char* program) {
  ReportLine(kUsageFormat, program);
}

// Reads the options into the globals and `request`; false, with the message
// and the usage line on standard error, when the command line is wrong.
bool ReadCommandLine(int argc, char** argv, const char* program, Request* request) {
  OptionScanner scanner(argc, argv, kOptions, kOptionCount);
  OptionStep step;
  while ((step = scanner.Next()) == OptionStep::kOption) {
    switch (scanner.Id()) {
      case kDirectoryOption:
        request->directory = scanner.Value();
        break;
      case kDryRunOption:
        g_dryRun = true;
        break;
      case kKeepOption:
        g_keepOldFiles = true;
        break;
      case kQuietOption:
        g_quiet = true;
        break;
      case kUtf8Option:
        g_utf8 = true;
        break;
      default:
        request->info = scanner.Id();
        break;
    }
  }
  if (step != OptionStep::kEnd) {
    char problem[kOptionProblemSize];
    FormatOptionProblem(step, scanner.OptionText(), kOptionValueName, problem, sizeof problem);
    Report(kOptionProblemFormat, problem);
    PrintUsage(program);
    return false;
  }
  // --help and --version stand alone, as they always have: "--help x" is a
  // wrong command line, not a request for help.
  const int operands = argc - scanner.FirstOperand();
  if (request->info >= 0 ? argc != 2 : operands != 1) {
    PrintUsage(program);
    return false;
  }
  if (request->info < 0) {
    request->image = argv[scanner.FirstOperand()];
    if (request->image == nullptr) {
      PrintUsage(program);
      return false;
    }
  }
  return true;
}

// Says why the folder of -C cannot be used.
void ReportFolder(const char* folder, int error) {
  char shown[kShownPathSize];
  ShowPath(folder, shown, sizeof shown);
  Report(kFolderFailedFormat, shown, std::strerror(error));
}

// The Japanese message is the one users of the tool know for a file that
// cannot be opened; the path and the reason follow, which it never gave.
void ReportCannotOpen(int error) {
  ReportJapanese(kOpenFailedMessage, kOpenFailedMessageUtf8);
  Report(kCannotOpenFormat, ReportedImage(), std::strerror(error != 0 ? error : ENOENT));
}

// Says why Open failed.
void ReportOpenFailure() {
  const int error = g_image.GetOpenError();
  switch (g_image.GetOpenFailure()) {
    case OpenFailure::kStreamTooLarge:
      Report(kStreamTooLargeFormat, ReportedImage());
      break;
    case OpenFailure::kReadError:
      Report(kReadErrorFormat, ReportedImage(), std::strerror(error));
      break;
    case OpenFailure::kNoTempFile:
      Report(kNoTempCopyFormat, ReportedImage(), std::strerror(error));
      break;
    case OpenFailure::kNone:
    case OpenFailure::kCannotOpen:
      ReportCannotOpen(error);
      break;
  }
}

// Opens the image, "-" as standard input; says why not when it cannot.
bool OpenImage(const char* image) {
  if (!OpenImageOperand(g_image, image)) {
    ReportOpenFailure();
    return false;
  }
  return true;
}

// The folder is checked before the image is read, and entered after it is
// open, so that a relative image path means what the user typed; every
// output file is then made by its bare name inside it, as without -C.
bool OpenImageFrom(const char* image, const char* directory) {
  int folderError = 0;
  if (directory != nullptr && !IsFolderPath(directory, &folderError)) {
    ReportFolder(directory, folderError);
    return false;
  }
  if (!OpenImage(image)) {
    return false;
  }
  if (directory != nullptr && !ChangeFolder(directory, &folderError)) {
    ReportFolder(directory, folderError);
    return false;
  }
  return true;
}

// The directory may have been cut short by a read error, or by the most
// disks looked at.
void CheckDirectory() {
  CheckReadError();
  if (g_image.HasMoreDisks()) {
    Report(kTooManyDisksFormat, ReportedImage(), kMaxDisks, kMaxDisks);
    g_runFailed = true;
  }
}

// A disk whose size field reaches past the end of the file lost its end, and
// with it perhaps files that are then not even looked for.
void CheckDiskEnd(int index, bool knownLength, std::uint64_t fileLength) {
  const std::uint64_t end = g_image.GetDiskOffset(index) + g_image.GetDiskSize();
  if (knownLength && end > fileLength) {
    Report(kDiskCutShortFormat, ReportedImage(), index,
           static_cast<unsigned long long>(end - fileLength));
    g_runFailed = true;
  }
}

// Selects disk `index`. A disk whose header cannot be read is left with no
// disk selected: every probe then finds nothing and the disk is passed over.
void SelectDisk(int index, bool knownLength, std::uint64_t fileLength) {
  if (g_image.SelectDisk(index)) {
    CheckDiskEnd(index, knownLength, fileLength);
    return;
  }
  const int error = g_image.GetReadError();
  Report(kDiskHeaderUnreadableFormat, ReportedImage(), index,
         error != 0 ? std::strerror(error) : kHeaderEndsReason);
  g_image.ClearReadError();
  g_runFailed = true;
}

// Every disk of the file, in turn, probed and cut when it is one of the set;
// true when one was.
bool CutDisks() {
  std::uint64_t fileLength = 0;
  const bool knownLength = g_image.GetFileLength(fileLength);
  const int diskCount = g_image.GetDiskCount();
  bool recognized = false;
  for (int i = 0; i < diskCount; ++i) {
    SelectDisk(i, knownLength, fileLength);
    g_image.SetSectorRange(kProbeSectorRange.first, kProbeSectorRange.last);
    recognized = RecognizeDisk() || recognized;
  }
  return recognized;
}

// A download cut off inside the header of a disk that follows.
void CheckPartialHeader() {
  if (g_image.GetPartialHeaderBytes() != 0) {
    Report(kPartialHeaderFormat, ReportedImage(),
           static_cast<unsigned long long>(g_image.GetPartialHeaderBytes()), kDiskHeaderSize);
    g_runFailed = true;
  }
}

}  // namespace

int CutterMain(int argc, char** argv) {
  StartReporting();
  g_dryRun = false;
  g_keepOldFiles = false;
  // Before anything is read or written, so that a signal at any point of the
  // run finds them.
  PrepareForOutputFiles();
  const char* program = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : kToolName;
  Request request;
  if (!ReadCommandLine(argc, argv, program, &request)) {
    return 1;
  }
  if (request.info >= 0) {
    return PrintInfo(kToolName, program, request.info == kHelpOption, kUsageFormat, kHelpText);
  }
  g_imagePath = request.image;
  SetReportedImage(g_imagePath);
  if (!OpenImageFrom(request.image, request.directory)) {
    return 1;
  }
  CheckDirectory();
  const bool recognized = CutDisks();
  CheckPartialHeader();
  // Silence would look like a run that found nothing to do.
  if (!recognized && !g_quiet) {
    Report(kNoDiskFoundFormat, ReportedImage());
  }
  // Progress lines lost on a full or closed standard output are a failure too.
  if (!CheckStdout()) {
    return 1;
  }
  // A script must be able to tell that files are missing or incomplete.
  return g_runFailed ? 1 : 0;
}
