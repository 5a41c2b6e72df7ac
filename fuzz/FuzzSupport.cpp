/*
 * Ends the process on a failed expectation and provides the scratch image file; the file helpers
 * pass their own failures to Require, so those abort too.
 */
#include "fuzz/FuzzSupport.h"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "testimage/D88Writer.h"
#include "tests/support/ScratchDir.h"

namespace {

// Borrowed and not closed here, so it must stay open; -1 makes Require skip the fchdir.
int g_findingDir = -1;

}  // namespace

void Require(bool condition, const char* operation, const char* what) {
  if (!condition) {
    // Through the sanitizers' report stream (standard error), which libFuzzer
    // keeps open when -close_fd_mask closes the target's own.
    const std::string summary = std::string("fuzz finding: ") + operation + ": " + what;
    __sanitizer_report_error_summary(summary.c_str());
    if (g_findingDir >= 0 && fchdir(g_findingDir) != 0) {
      std::perror("fchdir");
    }
    std::abort();
  }
}

void SetFindingDir(int dirFd) {
  g_findingDir = dirFd;
}

std::string ScratchImagePath(const char* prefix) {
  // Constructed once, so only the first call's prefix counts; later calls reuse the same folder.
  static ScratchDir dir(prefix);
  Require(dir.Ok(), "ScratchDir", "cannot create a scratch folder");
  return dir.File("image.d88");
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  Require(WriteFileBytes(path, bytes), "WriteFileBytes", "cannot write the scratch image");
}
