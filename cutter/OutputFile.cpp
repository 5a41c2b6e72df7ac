#include "cutter/OutputFile.h"

#include <cerrno>
#include <cstring>

#include "cutter/Cutter.h"

namespace {

// Closes `file`; `ok` tells whether every fwrite succeeded, `*error` the
// reason of the first that failed. False, with the reason in `*error`, when
// the data did not all arrive.
bool CloseWritten(std::FILE* file, bool ok, int* error) {
  errno = 0;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    *error = errno;
  }
  if (!ok && *error == 0) {
    *error = EIO;
  }
  return ok;
}

}  // namespace

bool WriteOutputFile(const char* name, const unsigned char* data, int length,
                     const FileIdentity* image) {
  // Through links too: the name the user gave as the image must stay.
  FileIdentity existing;
  if (image != nullptr && GetPathIdentity(name, &existing) && IsSameFile(existing, *image)) {
    Report("d88cut: %s is the image being read; it is not replaced\n", name);
    return false;
  }
  PrepareForOutputFiles();
  // From here until it is renamed or removed, a signal that ends the run
  // removes the temporary file.
  char tempName[kMaxTemporaryName];
  int error = 0;
  std::FILE* file = CreateTemporaryBeside(name, tempName, kMaxTemporaryName, &error);
  if (file == nullptr) {
    Report("d88cut: cannot create %s: %s\n", name, std::strerror(error));
    return false;
  }
  errno = 0;
  const bool written = std::fwrite(data, 1, static_cast<std::size_t>(length), file) ==
                       static_cast<std::size_t>(length);
  error = written ? 0 : errno;
  // Reporting flushes standard output, which may end the run by SIGPIPE: the
  // temporary file goes first.
  if (!CloseWritten(file, written, &error)) {
    RemoveFile(tempName);
    Report("d88cut: cannot write %s: %s\n", name, std::strerror(error));
    return false;
  }
  if (!RenameOnto(tempName, name, &error)) {
    RemoveFile(tempName);
    // A folder of that name is the usual cause.
    Report("d88cut: cannot create %s: %s\n", name, std::strerror(error));
    return false;
  }
  return true;
}
