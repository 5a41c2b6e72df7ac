// What d88ls says on standard error about the image it lists. Each line goes
// out at once, after what is already listed (so that a combined capture shows
// it where it happened), and is kept in its parts, so that the JSON listing can
// give the same lines again as the image's warnings.
#ifndef LISTER_IMAGEREPORTS_H
#define LISTER_IMAGEREPORTS_H

#include <cstddef>
#include <cstdio>

#include "console/Listing.h"
#include "console/ShownText.h"
#include "diskimage/D88Format.h"

// One for each disk's size and one for a read while listing it, and the few
// about the whole file.
constexpr int kMaxReports = 2 * kMaxDisks + 8;
// Room for what follows the path in a line: a fixed text and a reason.
constexpr std::size_t kReportTailSize = 256;

// A line is "d88ls: ", the lead ("warning: " or none), the shown path and the
// tail.
constexpr char kWarningLead[] = "warning: ";

struct ImageReports {
  char shown[kShownPathSize];  // the path as messages show it
  int count;
  bool warning[kMaxReports];                 // the line has the warning's lead
  char tails[kMaxReports][kReportTailSize];  // what follows the path, line feed included
};

// Forgets the lines of the image before.
void StartReports(ImageReports& reports, const char* path);

// "d88ls: PATH" (or "d88ls: warning: PATH" with `warning`) and the rest of the
// line from `tailFormat`.
[[gnu::format(printf, 5, 6)]] void Report(ImageReports& reports, Listing& listing, std::FILE* err,
                                          bool warning, const char* tailFormat, ...);
// A line in one of the shared texts of console/ImageMessages.h, which follow
// the tool's name: a warning's lead or none, then the shown path, which the
// caller passes first, then the tail.
[[gnu::format(printf, 4, 5)]] void ReportShared(ImageReports& reports, Listing& listing,
                                                std::FILE* err, const char* format, ...);

#endif  // LISTER_IMAGEREPORTS_H
