#include "cutter/OutputFile.h"

#include <cerrno>
#include <cstring>

#include "cutter/Cutter.h"

namespace {

// Closes `file` and reports why the data did not all arrive; `ok` tells
// whether every fwrite succeeded, `error` the reason of the first that failed.
bool CloseWritten(std::FILE* file, bool ok, int error, const char* name) {
  errno = 0;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    Report("d88cut: cannot write %s: %s\n", name, std::strerror(error != 0 ? error : EIO));
  }
  return ok;
}

}  // namespace

bool WriteOutputFile(const char* name, const unsigned char* data, int length,
                     const FileIdentity* image) {
  FileIdentity existing;
  if (image != nullptr && GetPathIdentity(name, &existing) && IsSameFile(existing, *image)) {
    Report("d88cut: %s is the image being read; it is not replaced\n", name);
    return false;
  }
  PrepareForOutputFiles();
  char tempName[kMaxTemporaryName];
  int error = 0;
  std::FILE* file = CreateTemporaryBeside(name, tempName, kMaxTemporaryName, &error);
  if (file == nullptr) {
    Report("d88cut: cannot create %s: %s\n", name, std::strerror(error));
    return false;
  }
  SetPendingTemporary(tempName);
  errno = 0;
  const bool written = std::fwrite(data, 1, static_cast<std::size_t>(length), file) ==
                       static_cast<std::size_t>(length);
  if (!CloseWritten(file, written, errno, name)) {
    RemoveFile(tempName);
    SetPendingTemporary(nullptr);
    return false;
  }
  if (!ReplaceFile(tempName, name, &error)) {
    RemoveFile(tempName);
    SetPendingTemporary(nullptr);
    // A folder of that name is the usual cause.
    Report("d88cut: cannot create %s: %s\n", name, std::strerror(error));
    return false;
  }
  SetPendingTemporary(nullptr);
  return true;
}
