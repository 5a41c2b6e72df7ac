#include "lister/ImageReports.h"

#include <cstdarg>
#include <cstring>

#include "lister/ListerName.h"

namespace {

// Writes the line and keeps its tail while there is room; a line that finds
// none still goes to `err`.
[[gnu::format(printf, 5, 0)]] void Keep(ImageReports& reports, Listing& listing, std::FILE* err,
                                        bool warning, const char* tailFormat, std::va_list args) {
  Flush(listing);
  char tail[kReportTailSize];
  std::vsnprintf(tail, sizeof tail, tailFormat, args);
  std::fprintf(err, "%s: %s%s%s", kProgramName, warning ? kWarningLead : "", reports.shown, tail);
  if (reports.count < kMaxReports) {
    reports.warning[reports.count] = warning;
    std::snprintf(reports.tails[reports.count], kReportTailSize, "%s", tail);
    ++reports.count;
  }
}

}  // namespace

void StartReports(ImageReports& reports, const char* path) {
  ShowPath(path, reports.shown, sizeof reports.shown);
  reports.count = 0;
}

void Report(ImageReports& reports, Listing& listing, std::FILE* err, bool warning,
            const char* tailFormat, ...) {
  std::va_list args;
  va_start(args, tailFormat);
  Keep(reports, listing, err, warning, tailFormat, args);
  va_end(args);
}

void ReportShared(ImageReports& reports, Listing& listing, std::FILE* err, const char* format,
                  ...) {
  // The text before the path's "%s" is the lead; what follows it formats the
  // tail from the arguments after the path.
  const std::size_t leadLength = std::strcspn(format, "%");
  std::va_list args;
  va_start(args, format);
  static_cast<void>(va_arg(args, const char*));  // the shown path, which `reports` holds
  Keep(reports, listing, err, leadLength != 0, format + leadLength + 2, args);
  va_end(args);
}
