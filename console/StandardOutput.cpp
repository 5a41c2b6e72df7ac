#include "console/StandardOutput.h"

#include <cerrno>
#include <cstring>

#include "console/LicenceLine.h"

bool FlushChecked(std::FILE* stream, int* error) {
  errno = 0;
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
  if (help) {
    std::fprintf(stdout, usageFormat, program);
    std::fputs(helpText, stdout);
  } else {
    std::printf("%s %s\n", tool, D88CUT_VERSION);
    std::fputs(kLicenceLine, stdout);
  }
  int error = 0;
  if (!FlushChecked(stdout, &error)) {
    ReportStdoutFailure(stderr, tool, error != 0 ? std::strerror(error) : "write error");
    return 1;
  }
  return 0;
}
