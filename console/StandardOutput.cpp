/*
 * Finds lost output at the flush and words the failure; PrintInfo keeps the errno of its first
 * failed write, but FlushChecked alone decides the exit status.
 */
#include "console/StandardOutput.h"

#include <cerrno>
#include <cstring>

#include "console/LicenceLine.h"

bool FlushChecked(std::FILE* stream, int* error) {
  errno = 0;
  // The stream's error flag stays set, so an earlier failed write is caught even when this flush
  // succeeds; errno may then still be 0.
  if (std::fflush(stream) != 0 || std::ferror(stream)) {
    *error = errno;
    return false;
  }
  return true;
}

void ReportStdoutFailure(std::FILE* err, const char* tool, const char* reason) {
  std::fprintf(err, "%s: cannot write to standard output: %s\n", tool, reason);
}

int PrintInfo(const char* tool, const char* program, bool help, const char* usageFormat,
              const char* helpText) {
  // Unbuffered, a write that fails leaves the flush nothing to fail on: the
  // reason is the first failed write's own.
  int error = 0;
  const auto keepFirst = [&error](bool failed) {
    if (failed && error == 0) {
      error = errno;
    }
  };
  if (help) {
    keepFirst(std::fprintf(stdout, usageFormat, program) < 0);
    keepFirst(std::fputs(helpText, stdout) < 0);
  } else {
    keepFirst(std::printf("%s %s\n", tool, D88CUT_VERSION) < 0);
    keepFirst(std::fputs(kLicenceLine, stdout) < 0);
  }
  int flushError = 0;
  const bool flushed = FlushChecked(stdout, &flushError);
  // The flush's errno counts only when no write left one.
  if (error == 0) {
    error = flushError;
  }
  if (!flushed) {
    ReportStdoutFailure(stderr, tool, error != 0 ? std::strerror(error) : "write error");
    return 1;
  }
  return 0;
}
