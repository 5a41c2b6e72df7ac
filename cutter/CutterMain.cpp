#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/ImageWarnings.h"
#include "console/LicenceLine.h"
#include "console/ShownText.h"
#include "cutter/Cutter.h"
#include "cutter/Messages.h"

D88Image g_image;
unsigned char g_cutBuffer[kCutBufferSize];
bool g_runFailed = false;
int g_stdoutError = 0;
const char* g_imagePath = nullptr;

namespace {

static_assert(kMaxStreamedImageSize == std::uint64_t{1} << 30, "the messages say 1 GiB");

// The image's path as messages show it, control bytes escaped.
char g_shownImagePath[kShownPathSize];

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

// Says why Open failed. The Japanese message is the one users of the tool
// know for a file that cannot be opened.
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
      std::fputs(kOpenFailedMessage, stderr);
      break;
  }
}

}  // namespace

void Report(const char* format, ...) {
  FlushStdout();
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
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

// --help and --version: the text on standard output, status 0 once it is
// all written.
int PrintInfo(const char* program, const char* option) {
  if (std::strcmp(option, kHelpOption) == 0) {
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

}  // namespace

int CutterMain(int argc, char** argv) {
  g_runFailed = false;
  g_stdoutError = 0;
  // Only the exact words: "./--help" still names a file.
  if (argc == 2 && argv[1] != nullptr &&
      (std::strcmp(argv[1], kHelpOption) == 0 || std::strcmp(argv[1], kVersionOption) == 0)) {
    return PrintInfo(argv[0] != nullptr ? argv[0] : "d88cut", argv[1]);
  }
  if (argc != 2) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "d88cut";
    std::fprintf(stderr, kUsageFormat, program);
    return 1;
  }
  g_imagePath = argv[1];
  ShowPath(g_imagePath, g_shownImagePath, sizeof g_shownImagePath);
  if (!g_image.Open(argv[1])) {
    ReportOpenFailure();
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
    RecognizeDisk();
  }
  // A download cut off inside the header of a disk that follows.
  if (g_image.GetPartialHeaderBytes() != 0) {
    Report(kPartialHeaderFormat, "d88cut", ImagePath(),
           static_cast<unsigned long long>(g_image.GetPartialHeaderBytes()), kDiskHeaderSize);
    g_runFailed = true;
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
