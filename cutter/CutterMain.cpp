#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/ImageWarnings.h"
#include "console/LicenceLine.h"
#include "console/OptionScanner.h"
#include "console/ShownText.h"
#include "cutter/Cutter.h"
#include "cutter/Messages.h"
#include "cutter/OutputFile.h"
#include "platform/ConsoleOutput.h"

D88Image g_image;
unsigned char g_cutBuffer[kCutBufferSize];
bool g_runFailed = false;
int g_stdoutError = 0;
const char* g_imagePath = nullptr;
bool g_quiet = false;
bool g_utf8 = false;

namespace {

static_assert(kMaxStreamedImageSize == std::uint64_t{1} << 30, "the messages say 1 GiB");

// The image's path as messages show it, control bytes escaped.
char g_shownImagePath[kShownPathSize];
// One message, formatted before it is written. Room for two shown paths and
// the words around them.
constexpr std::size_t kMessageSize = 2 * kShownPathSize + 512;
char g_message[kMessageSize];

// The image operand that names standard input.
constexpr char kStandardInputName[] = "-";

const char* ImagePath() {
  return g_shownImagePath[0] != '\0' ? g_shownImagePath : "image";
}

// glibc drops a buffer it could not write and may succeed at the next flush,
// so every flush is checked, and the first failure kept.
void FlushStdout() {
  errno = 0;
  if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && g_stdoutError == 0) {
    g_stdoutError = errno != 0 ? errno : EIO;
  }
}

// Writes on `stream` through the console seam. A failure on standard output
// is kept as every other; on standard error there is no one left to tell.
void Write(std::FILE* stream, const char* text, std::size_t length, TextEncoding encoding) {
  if (!WriteText(stream, text, length, encoding) && stream == stdout && g_stdoutError == 0) {
    g_stdoutError = errno != 0 ? errno : EIO;
  }
}

// A Japanese line: `shiftJis`, or `utf8` under g_utf8.
void WriteJapanese(std::FILE* stream, const char* shiftJis, const char* utf8) {
  const char* text = g_utf8 ? utf8 : shiftJis;
  Write(stream, text, std::strlen(text), g_utf8 ? TextEncoding::kUtf8 : TextEncoding::kShiftJis);
}

void ReportJapanese(const char* shiftJis, const char* utf8) {
  FlushStdout();
  WriteJapanese(stderr, shiftJis, utf8);
}

// A formatted line, formatted first so that a console takes it whole. One too
// long for g_message (none is) goes straight to the stream, whole.
void WriteFormatted(std::FILE* stream, const char* format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(g_message, sizeof g_message, format, args);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof g_message) {
    std::vfprintf(stream, format, again);
  } else {
    Write(stream, g_message, static_cast<std::size_t>(length), TextEncoding::kUtf8);
  }
  va_end(again);
}

// The Japanese message is the one users of the tool know for a file that
// cannot be opened; the path and the reason follow, which it never gave.
void ReportCannotOpen(int error) {
  ReportJapanese(kOpenFailedMessage, kOpenFailedMessageUtf8);
  Report("d88cut: %s: %s\n", ImagePath(), std::strerror(error != 0 ? error : ENOENT));
}

// Says why Open failed.
void ReportOpenFailure() {
  const int error = g_image.GetOpenError();
  switch (g_image.GetOpenFailure()) {
    case OpenFailure::kStreamTooLarge:
      Report(
          "d88cut: %s: the image is larger than 1 GiB, the most read from a pipe; "
          "save it to a file first\n",
          ImagePath());
      break;
    case OpenFailure::kReadError:
      Report("d88cut: %s: read error: %s\n", ImagePath(), std::strerror(error));
      break;
    case OpenFailure::kNoTempFile:
      Report("d88cut: %s: cannot make a temporary copy: %s\n", ImagePath(), std::strerror(error));
      break;
    case OpenFailure::kNone:
    case OpenFailure::kCannotOpen:
      ReportCannotOpen(error);
      break;
  }
}

}  // namespace

void Report(const char* format, ...) {
  FlushStdout();
  std::va_list args;
  va_start(args, format);
  WriteFormatted(stderr, format, args);
  va_end(args);
}

void Progress(const char* format, ...) {
  if (g_quiet) {
    return;
  }
  std::va_list args;
  va_start(args, format);
  WriteFormatted(stdout, format, args);
  va_end(args);
}

void ProgressJapanese(const char* shiftJis, const char* utf8) {
  if (!g_quiet) {
    WriteJapanese(stdout, shiftJis, utf8);
  }
}

void CheckReadError() {
  const int error = g_image.GetReadError();
  if (error == 0) {
    return;
  }
  Report("d88cut: %s: read error: %s\n", ImagePath(), std::strerror(error));
  g_image.ClearReadError();
  g_runFailed = true;
}

namespace {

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

// --help and --version: the text on standard output, status 0 once it is
// all written.
int PrintInfo(const char* program, int info) {
  if (info == kHelpOption) {
    std::printf(kUsageFormat, program);
    std::fputs(kHelpText, stdout);
  } else {
    std::printf("d88cut %s\n", D88CUT_VERSION);
    std::fputs(kLicenceLine, stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "d88cut: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

// A disk whose size field reaches past the end of the file lost its end, and
// with it perhaps files that are then not even looked for.
void CheckDiskEnd(int index, bool knownLength, std::uint64_t fileLength) {
  const std::uint64_t end = g_image.GetDiskOffset(index) + g_image.GetDiskSize();
  if (knownLength && end > fileLength) {
    Report(kDiskCutShortFormat, "d88cut", ImagePath(), index,
           static_cast<unsigned long long>(end - fileLength));
    g_runFailed = true;
  }
}

// Through Report, so that a console shows a non-ASCII program path too.
void PrintUsage(const char* program) {
  Report(kUsageFormat, program);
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
    FormatOptionProblem(step, scanner.OptionText(), "a folder", problem, sizeof problem);
    Report("d88cut: %s\n", problem);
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
  Report("d88cut: %s: %s\n", shown, std::strerror(error));
}

// Opens the image, "-" as standard input; says why not when it cannot.
bool OpenImage(const char* image) {
  if (std::strcmp(image, kStandardInputName) == 0) {
    errno = 0;
    std::FILE* input = OpenStandardInput();
    if (input == nullptr) {
      ReportCannotOpen(errno != 0 ? errno : EBADF);
      return false;
    }
    if (!g_image.OpenStream(input)) {
      ReportOpenFailure();
      return false;
    }
    return true;
  }
  if (!g_image.Open(image)) {
    ReportOpenFailure();
    return false;
  }
  return true;
}

}  // namespace

int CutterMain(int argc, char** argv) {
  g_runFailed = false;
  g_stdoutError = 0;
  g_quiet = false;
  g_utf8 = false;
  g_dryRun = false;
  g_keepOldFiles = false;
  const char* program = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "d88cut";
  Request request;
  if (!ReadCommandLine(argc, argv, program, &request)) {
    return 1;
  }
  if (request.info >= 0) {
    return PrintInfo(program, request.info);
  }
  g_imagePath = request.image;
  ShowPath(g_imagePath, g_shownImagePath, sizeof g_shownImagePath);
  // The folder is checked before the image is read, and entered after it is
  // open, so that a relative image path means what the user typed; every
  // output file is then made by its bare name inside it, as without -C.
  int folderError = 0;
  if (request.directory != nullptr && !IsFolderPath(request.directory, &folderError)) {
    ReportFolder(request.directory, folderError);
    return 1;
  }
  if (!OpenImage(request.image)) {
    return 1;
  }
  if (request.directory != nullptr && !ChangeFolder(request.directory, &folderError)) {
    ReportFolder(request.directory, folderError);
    return 1;
  }
  // The directory may have been cut short by a read error.
  CheckReadError();
  if (g_image.HasMoreDisks()) {
    Report("d88cut: warning: %s holds more than %d disk images; only the first %d are looked at\n",
           ImagePath(), kMaxDisks, kMaxDisks);
    g_runFailed = true;
  }
  std::uint64_t fileLength = 0;
  const bool knownLength = g_image.GetFileLength(fileLength);
  const int diskCount = g_image.GetDiskCount();
  bool recognized = false;
  for (int i = 0; i < diskCount; ++i) {
    // A disk whose header cannot be read is left with no disk selected: every
    // probe then finds nothing and the disk is passed over.
    if (!g_image.SelectDisk(i)) {
      const int error = g_image.GetReadError();
      Report("d88cut: %s: disk %d: cannot read its header: %s\n", ImagePath(), i,
             error != 0 ? std::strerror(error) : "the image ends before it");
      g_image.ClearReadError();
      g_runFailed = true;
    } else {
      CheckDiskEnd(i, knownLength, fileLength);
    }
    g_image.SetSectorRange(1, 5);
    recognized = RecognizeDisk() || recognized;
  }
  // A download cut off inside the header of a disk that follows.
  if (g_image.GetPartialHeaderBytes() != 0) {
    Report(kPartialHeaderFormat, "d88cut", ImagePath(),
           static_cast<unsigned long long>(g_image.GetPartialHeaderBytes()), kDiskHeaderSize);
    g_runFailed = true;
  }
  // Silence would look like a run that found nothing to do.
  if (!recognized && !g_quiet) {
    Report("d88cut: %s: no disk of the set found\n", ImagePath());
  }
  // Progress lines lost on a full or closed standard output are a failure too.
  FlushStdout();
  if (g_stdoutError != 0) {
    std::fprintf(stderr, "d88cut: cannot write to standard output: %s\n",
                 std::strerror(g_stdoutError));
    return 1;
  }
  // A script must be able to tell that files are missing or incomplete.
  return g_runFailed ? 1 : 0;
}
