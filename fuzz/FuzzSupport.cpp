#include "FuzzSupport.h"

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "D88Writer.h"

namespace {

int g_findingDir = -1;

std::string TempPattern(const char* prefix) {
  return (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
}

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

std::string MakeScratchFile(const char* prefix) {
  std::string path = TempPattern(prefix);
  const int fd = mkstemp(path.data());
  Require(fd >= 0, "mkstemp", "cannot create a scratch file");
  close(fd);
  return path;
}

std::string MakeScratchDir(const char* prefix) {
  std::string path = TempPattern(prefix);
  Require(mkdtemp(path.data()) != nullptr, "mkdtemp", "cannot create a scratch folder");
  return path;
}

void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  Require(WriteFileBytes(path, bytes), "WriteFileBytes", "cannot write the scratch image");
}
