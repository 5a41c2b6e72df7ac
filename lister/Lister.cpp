#include "lister/Lister.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "console/ImageMessages.h"
#include "console/ImageOperand.h"
#include "lister/ImageReports.h"
#include "lister/JsonListing.h"
#include "lister/ListerName.h"
#include "lister/PlainListing.h"

namespace {

// The lister's own image; it holds a 64 KiB read window, too big for the stack.
D88Image g_listedImage;
// What is said about the image being listed; too big for the stack too.
ImageReports g_reports;

// A read of the image failed while listing: say so once, and go on.
bool ReportReadError(D88Image& image, Listing& listing, std::FILE* err) {
  const int error = image.GetReadError();
  if (error == 0) {
    return false;
  }
  ReportShared(g_reports, listing, err, kReadErrorFormat, g_reports.shown, std::strerror(error));
  image.ClearReadError();
  return true;
}

// The heading of the plain listing, or the start of the image's object.
void StartImage(ListingRun& run, Listing& listing, const char* path) {
  if (run.format == ListingFormat::kJson) {
    BeginJsonImage(listing, path, run.started);
  } else if (run.headings) {
    Emit(listing, "%s%s:\n", run.started > 0 ? "\n" : "", g_reports.shown);
  }
  ++run.started;
}

// The first line said about the image is why it could not be opened: in the
// JSON document its reason, without the ": " before it and the line feed.
void PutOpenFailure(ListingRun& run, Listing& listing, const char* path) {
  if (run.format != ListingFormat::kJson) {
    return;
  }
  BeginJsonImage(listing, path, run.started);
  ++run.started;
  const char* reason = g_reports.count > 0 ? g_reports.tails[0] : "";
  if (reason[0] == ':' && reason[1] == ' ') {
    reason += 2;
  }
  std::size_t length = std::strlen(reason);
  if (length > 0 && reason[length - 1] == '\n') {
    --length;
  }
  PutJsonError(listing, reason, length);
  EndJsonImage(listing, g_reports, 1);
}

int ReportOpenFailure(ListingRun& run, Listing& listing, std::FILE* err, const char* path,
                      OpenFailure failure, int error) {
  const OpenFailureText text = DescribeOpenFailure(failure);
  ReportShared(g_reports, listing, err, text.format, g_reports.shown, Reason(error, text.noReason));
  PutOpenFailure(run, listing, path);
  return 1;
}

}  // namespace

int ListOpenImage(D88Image& image, const char* path, ListingRun& run, Listing& listing,
                  std::FILE* err) {
  const bool json = run.format == ListingFormat::kJson;
  StartReports(g_reports, path);
  StartImage(run, listing, path);
  if (json) {
    BeginJsonDisks(listing);
  }
  int status = 0;
  // A read error may have cut the directory short.
  if (ReportReadError(image, listing, err)) {
    status = 1;
  }
  if (image.HasMoreDisks()) {
    Report(g_reports, listing, err, true,
           " holds more than %d disk images; only the first %d are listed\n", kMaxDisks, kMaxDisks);
    status = 1;
  }
  const int diskCount = image.GetDiskCount();
  const int undersized = image.GetUndersizedDisk();
  if (diskCount == 0 && status == 0 && undersized < 0 && !json) {
    Emit(listing, "no disk images found\n");
  }
  std::uint64_t fileLength = 0;
  if (diskCount > 0) {
    errno = 0;
    if (!image.GetFileLength(fileLength)) {
      const int error = errno;
      Report(g_reports, listing, err, false, ": cannot tell the file's length: %s\n",
             Reason(error, "unknown error"));
      fileLength = 0;
      status = 1;
    }
  }
  int listed = 0;
  for (int i = 0; i < diskCount && !listing.failed; ++i) {
    if (!image.SelectDisk(i)) {
      // The file changed or failed under us; Report flushes first so that a
      // combined capture shows the error where it happened.
      ReportShared(g_reports, listing, err, kDiskHeaderUnreadableFormat, g_reports.shown, i,
                   Reason(image.GetReadError(), "the image ends before it"));
      image.ClearReadError();
      status = 1;
      continue;
    }
    const std::uint64_t missing = MissingDiskBytes(image, i, fileLength);
    if (json) {
      PutJsonDisk(listing, image, i, missing, listed);
    } else {
      ListDiskPlain(image, i, missing, listing);
    }
    ++listed;
    if (missing != 0) {
      ReportShared(g_reports, listing, err, kDiskCutShortFormat, g_reports.shown, i,
                   static_cast<unsigned long long>(missing));
      status = 1;
    }
    if (ReportReadError(image, listing, err)) {
      status = 1;
    }
  }
  // A disk too small for its own header ended the directory.
  if (undersized >= 0 && !listing.failed) {
    ReportShared(g_reports, listing, err, kUndersizedDiskFormat, g_reports.shown, undersized,
                 static_cast<unsigned long>(image.GetUndersizedDiskSize()));
    status = 1;
  }
  const std::size_t partial = image.GetPartialHeaderBytes();
  if (partial != 0 && !listing.failed) {
    ReportShared(g_reports, listing, err, kPartialHeaderFormat, g_reports.shown,
                 static_cast<unsigned long long>(partial), kDiskHeaderSize);
    status = 1;
  }
  const std::size_t stray = image.GetStrayBytes();
  if (stray != 0 && !listing.failed) {
    ReportShared(g_reports, listing, err, kStrayBytesFormat, g_reports.shown,
                 static_cast<unsigned long long>(stray));
  }
  if (json) {
    EndJsonDisks(listing);
    EndJsonImage(listing, g_reports, 0);
  }
  return listing.failed ? 1 : status;
}

int ListImage(const char* path, ListingRun& run, Listing& listing, std::FILE* err) {
  // A null path would only close the image and list nothing.
  if (path == nullptr) {
    std::fprintf(err, "%s: no image given\n", kProgramName);
    return 1;
  }
  StartReports(g_reports, path);
  if (!OpenImageOperand(g_listedImage, path)) {
    return ReportOpenFailure(run, listing, err, path, g_listedImage.GetOpenFailure(),
                             g_listedImage.GetOpenError());
  }
  // Not walked: an archive's bytes would only pass for disk sizes.
  ArchiveText archive;
  if (FindArchive(g_listedImage, g_reports.shown, kProgramName, &archive)) {
    ReportShared(g_reports, listing, err, kArchiveFormat, g_reports.shown, archive.kind,
                 archive.hint);
    PutOpenFailure(run, listing, path);
    g_listedImage.Close();
    return 1;
  }
  const int status = ListOpenImage(g_listedImage, path, run, listing, err);
  // Closing only lets the next call start afresh.
  g_listedImage.Close();
  return status;
}

int ListImages(char* const* paths, int count, ListingFormat format, Listing& listing,
               std::FILE* err) {
  ListingRun run = {format, count > 1, 0};
  if (format == ListingFormat::kJson) {
    BeginJsonDocument(listing);
  }
  int status = 0;
  for (int i = 0; i < count && !listing.failed; ++i) {
    if (ListImage(paths[i], run, listing, err) != 0) {
      status = 1;
    }
  }
  if (format == ListingFormat::kJson) {
    EndJsonDocument(listing);
  }
  return FinishListing(listing, err, kProgramName, status);
}
