#include "cutter/OutputFile.h"

#include <cerrno>
#include <cstring>

#include "console/ShownText.h"
#include "cutter/Messages.h"
#include "cutter/Reporting.h"

namespace {

// What a run would do with `name`, said on standard error; nothing is touched.
// Taken names do not count against the status: the run writes nothing. True
// when the name would be left as it is.
bool PreviewOutputFile(CutterRun& run, const char* name, bool isImage) {
  if (isImage) {
    Report(run, kWouldKeepImageFormat, name);
    return true;
  }
  switch (GetPathKind(name)) {
    case PathKind::kNone:
      return false;
    case PathKind::kFolder:
      Report(run, kWouldKeepFolderFormat, name);
      return true;
    case PathKind::kOther:
      if (run.options.keepOldFiles) {
        Report(run, kWouldKeepFormat, name);
        return true;
      }
      Report(run, kWouldReplaceFormat, name);
      return false;
  }
  return false;
}

// Whether files can be made in the directory at all, asked once, before the
// first file: a run and a dry run ask the same, and a dry run says what the
// run would. No file is tried in a directory that refuses them.
bool DirectoryTakesFiles(CutterRun& run) {
  CutterOutcome& outcome = run.outcome;
  if (!outcome.directoryAsked) {
    outcome.directoryAsked = true;
    if (!CanCreateFilesIn(".", &outcome.directoryError)) {
      if (outcome.directoryError == 0) {
        outcome.directoryError = EACCES;
      }
      char shown[kShownPathSize];
      ShowPath(run.options.directory != nullptr ? run.options.directory : ".", shown, sizeof shown);
      Report(run, run.options.dryRun ? kWouldFailFormat : kCannotCreateInFormat, shown,
             std::strerror(outcome.directoryError));
    }
  }
  return outcome.directoryError == 0;
}

// A name left as it was; false, for WriteOutputFile to return.
bool Kept(CutterRun& run, const char* format, const char* name) {
  Report(run, format, name);
  ++run.outcome.filesKept;
  return false;
}

// A file not written, and why; false, for WriteOutputFile to return.
bool Failed(CutterRun& run, const char* format, const char* name, int error) {
  Report(run, format, name, std::strerror(error));
  ++run.outcome.filesFailed;
  return false;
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

bool WriteOutputFile(CutterRun& run, const char* name, const unsigned char* data, int length,
                     const FileIdentity* image) {
  const bool keepOldFiles = run.options.keepOldFiles;
  // Through links too: the name the user gave as the image must stay.
  FileIdentity existing;
  const bool isImage =
      image != nullptr && GetPathIdentity(name, &existing) && IsSameFile(existing, *image);
  if (!DirectoryTakesFiles(run)) {
    ++run.outcome.filesFailed;
    return false;
  }
  if (run.options.dryRun) {
    if (PreviewOutputFile(run, name, isImage)) {
      ++run.outcome.filesKept;
    } else {
      ++run.outcome.filesWritten;
    }
    return true;
  }
  if (isImage) {
    return Kept(run, kIsImageFormat, name);
  }
  // Checked first so that no temporary file is made for nothing; the rename
  // below checks again.
  if (keepOldFiles && GetPathKind(name) != PathKind::kNone) {
    return Kept(run, kKeptFormat, name);
  }
  // From here until it is renamed or removed, a signal that ends the run
  // removes the temporary file.
  char tempName[kMaxTemporaryName];
  int error = 0;
  std::FILE* file = CreateTemporaryBeside(name, tempName, kMaxTemporaryName, &error);
  if (file == nullptr) {
    return Failed(run, kCannotCreateFormat, name, error);
  }
  errno = 0;
  const bool written = std::fwrite(data, 1, static_cast<std::size_t>(length), file) ==
                       static_cast<std::size_t>(length);
  error = written ? 0 : errno;
  // Reporting flushes standard output, which may end the run by SIGPIPE: the
  // temporary file goes first.
  if (!CloseWritten(file, written, &error)) {
    RemoveFile(tempName);
    return Failed(run, kCannotWriteFormat, name, error);
  }
  const bool renamed =
      keepOldFiles ? RenameIfFree(tempName, name, &error) : RenameOnto(tempName, name, &error);
  if (!renamed) {
    RemoveFile(tempName);
    if (keepOldFiles && error == EEXIST) {
      return Kept(run, kKeptFormat, name);
    }
    // A folder of that name is the usual cause.
    return Failed(run, kCannotCreateFormat, name, error);
  }
  ++run.outcome.filesWritten;
  return true;
}
