#include "cutter/OutputFile.h"

#include <cerrno>
#include <cstring>

#include "cutter/Cutter.h"

bool g_keepOldFiles = false;
bool g_dryRun = false;

namespace {

// What a run would do with `name`, said on standard error; nothing is touched.
// Taken names do not count against the status: the run writes nothing.
void PreviewOutputFile(const char* name, bool isImage) {
  if (isImage) {
    Report("d88cut: %s is the image being read; would not be replaced\n", name);
    return;
  }
  switch (GetPathKind(name)) {
    case PathKind::kNone:
      return;
    case PathKind::kFolder:
      Report("d88cut: %s is a folder; would not be replaced\n", name);
      return;
    case PathKind::kOther:
      if (g_keepOldFiles) {
        Report("d88cut: %s exists; would not be replaced\n", name);
      } else {
        Report("d88cut: would replace %s\n", name);
      }
      return;
  }
}

void ReportKept(const char* name) {
  Report("d88cut: %s exists; not replaced\n", name);
}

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
  const bool isImage =
      image != nullptr && GetPathIdentity(name, &existing) && IsSameFile(existing, *image);
  if (g_dryRun) {
    PreviewOutputFile(name, isImage);
    return true;
  }
  if (isImage) {
    Report("d88cut: %s is the image being read; it is not replaced\n", name);
    return false;
  }
  // Checked first so that no temporary file is made for nothing; the rename
  // below checks again.
  if (g_keepOldFiles && GetPathKind(name) != PathKind::kNone) {
    ReportKept(name);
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
  const bool renamed =
      g_keepOldFiles ? RenameIfFree(tempName, name, &error) : RenameOnto(tempName, name, &error);
  if (!renamed) {
    RemoveFile(tempName);
    if (g_keepOldFiles && error == EEXIST) {
      ReportKept(name);
    } else {
      // A folder of that name is the usual cause.
      Report("d88cut: cannot create %s: %s\n", name, std::strerror(error));
    }
    return false;
  }
  return true;
}
