#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cutter/Cutter.h"
#include "cutter/Messages.h"

D88Image g_image;
unsigned char g_cutBuffer[kCutBufferSize];
bool g_cutFailed = false;

namespace {

// --help and --version: the text on standard output, status 0 once it is
// all written.
int PrintInfo(const char* program, const char* option) {
  if (std::strcmp(option, kHelpOption) == 0) {
    std::printf(kUsageFormat, program);
    std::fputs(kHelpText, stdout);
  } else {
    std::printf("d88cut %s\n", D88CUT_VERSION);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "d88cut: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int CutterMain(int argc, char** argv) {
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
  if (!g_image.Open(argv[1])) {
    std::fputs(kOpenFailedMessage, stderr);
    return 1;
  }
  const int diskCount = g_image.GetDiskCount();
  for (int i = 0; i < diskCount; ++i) {
    // A disk whose header cannot be read is left with no disk selected: every
    // probe then finds nothing and the disk is passed over.
    static_cast<void>(g_image.SelectDisk(i));
    g_image.SetSectorRange(1, 5);
    RecognizeDisk();
  }
  // Progress lines lost on a full or closed standard output are a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "d88cut: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  // A script must be able to tell that files are missing.
  return g_cutFailed ? 1 : 0;
}
