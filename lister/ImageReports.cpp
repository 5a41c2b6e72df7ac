#include "lister/ImageReports.h"

#include <cstdarg>
#include <cstring>

#include "lister/ListerName.h"

namespace {

constexpr char kWarningLead[] = "warning: ";

std::size_t FormatLine(const char* shown, bool warning, const char* tail, char* line) {
  const int length = std::snprintf(line, kReportLineSize, "%s: %s%s%s", kProgramName,
                                   warning ? kWarningLead : "", shown, tail);
  if (length < 0) {
    line[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(length) < kReportLineSize ? static_cast<std::size_t>(length)
                                                            : kReportLineSize - 1;
}

// Writes the line and keeps its tail while there is room; a line that finds
// none still goes to `err`.
void Keep(ImageReports& reports, std::FILE* err, bool warning, const char* tail) {
  static char line[kReportLineSize];
  FormatLine(reports.shown, warning, tail, line);
  std::fputs(line, err);
  if (reports.count < kMaxReports) {
    reports.warning[reports.count] = warning;
    std::snprintf(reports.tails[reports.count], kReportTailSize, "%s", tail);
    ++reports.count;
  }
}

}  // namespace

std::size_t FormatReport(const ImageReports& reports, int index, char* line) {
  return FormatLine(reports.shown, reports.warning[index], reports.tails[index], line);
}

void StartReports(ImageReports& reports, const char* path) {
  ShowPath(path, reports.shown, sizeof reports.shown);
  reports.count = 0;
}

void Report(ImageReports& reports, Listing& listing, std::FILE* err, bool warning,
            const char* tailFormat, ...) {
  Flush(listing);
  char tail[kReportTailSize];
  std::va_list args;
  va_start(args, tailFormat);
  std::vsnprintf(tail, sizeof tail, tailFormat, args);
  va_end(args);
  Keep(reports, err, warning, tail);
}

void ReportShared(ImageReports& reports, Listing& listing, std::FILE* err, const char* format,
                  ...) {
  Flush(listing);
  static char line[kReportLineSize];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The shared texts start with what Keep writes before the tail.
  char lead[sizeof kProgramName + sizeof kWarningLead + 2];
  std::snprintf(lead, sizeof lead, "%s: %s", kProgramName, kWarningLead);
  const std::size_t leadLength = std::strlen(lead);
  const std::size_t shownLength = std::strlen(reports.shown);
  if (std::strncmp(line, lead, leadLength) == 0 &&
      std::strncmp(line + leadLength, reports.shown, shownLength) == 0) {
    Keep(reports, err, true, line + leadLength + shownLength);
    return;
  }
  std::fputs(line, err);
}
