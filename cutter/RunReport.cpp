/*
 * Collects what a run did in fixed arrays and turns them into one JSON document at the end.
 * StartReport comes first; then a disk is added, its kind set, and its files are each opened by
 * BeginReportedFile and closed by EndReportedFile, while KeepReportedLine ties lines to the file
 * open at that moment. Disks, files, sources and lines refer to each other by index, and a disk's
 * files or a file's sources are one unbroken range, so the calls must follow the order of the
 * walk. WriteRunReport reads it all back.
 */
#include "cutter/RunReport.h"

#include <cerrno>
#include <cstring>

#include "console/JsonText.h"
#include "cutter/Cutter.h"
#include "cutter/Messages.h"

namespace {

// Stands for the image's path, as shown, in a kept line: a shown path has its
// control bytes escaped, and no other part of a line has one.
constexpr char kShownImageMark = '\x01';

// Indexed by the value of FileResult, so the order here must follow that enum.
constexpr const char* kResultNames[] = {"written",     "would write", "kept",
                                        "not written", "failed",      "replaced later"};
// Indexed by ReportedDisk::kind; PutDisk deals with -1 before it looks here.
constexpr const char* kKindNames[kDiskKindCount] = {"A", "B", "D"};

bool Wanted(const CutterRun& run) {
  return run.options.json;
}

// The disk added last is the one being walked; null before the first.
ReportedDisk* CurrentDisk(RunReport& report) {
  return report.diskCount > 0 ? &report.disks[report.diskCount - 1] : nullptr;
}

// The run's records from `spans`, cut to the part of them that went into the
// file: bytes [offset, got) of the run, each record `step` bytes.
void KeepSources(RunReport& report, ReportedFile& file, int offset, int got, int step) {
  // With step 256, offset 100 and got 600, three records give (skip, bytes, file offset) of (100,
  // 156, 0), (0, 256, 156) and (0, 88, 412): 500 bytes, with no gap between them in the file.
  const SectorSpans& spans = report.spanList;
  for (int i = 0; i < spans.count; ++i) {
    // The spans are whole pieces of the run, so i * step <= got <= the
    // buffer's size: no overflow.
    const int start = i * step;
    // The caller cuts `got` at the file's end, so a later record may start past it; its end then
    // falls below its start and the test below drops it, as it does a record wholly before
    // `offset`.
    const int end = got - start < step ? got : start + step;
    const int from = start > offset ? start : offset;
    if (end <= from) {
      continue;
    }
    if (report.sourceCount == kMaxDisks * kMaxSourcesPerDisk) {
      return;
    }
    const SectorSpan& span = spans.spans[i];
    report.sources[report.sourceCount++] = {span.track,   span.id,    span.dataOffset,
                                            from - start, end - from, from - offset};
    ++file.sourceCount;
  }
}

// An earlier file of the same name is replaced by this one.
void MarkReplaced(RunReport& report, const ReportedFile& file) {
  // Stops short of the last entry, which is `file` itself: it would otherwise match its own name.
  // Entries kept, failed or not written keep their result, since they put nothing in place that
  // could be replaced.
  for (int i = 0; i + 1 < report.fileCount; ++i) {
    ReportedFile& earlier = report.files[i];
    if ((earlier.result == FileResult::kWritten || earlier.result == FileResult::kWouldWrite) &&
        std::strcmp(earlier.name, file.name) == 0) {
      earlier.result = FileResult::kReplacedLater;
    }
  }
}

// Copies `line` into the text, the shown path as its mark; false when there
// is no room.
bool KeepText(RunReport& report, const char* shown, const char* line, std::size_t length) {
  const std::size_t shownLength = std::strlen(shown);
  // Work on a copy of the position: textUsed moves only once the whole line is in, so a line that
  // does not fit leaves nothing behind and the next one overwrites its bytes.
  std::size_t at = report.textUsed;
  std::size_t i = 0;
  while (i < length) {
    // The one byte held back is for the closing NUL.
    if (at + 1 >= kReportedTextSize) {
      return false;
    }
    // An empty path would match at every position without moving `i`, filling the text with marks.
    if (shownLength > 0 && length - i >= shownLength &&
        std::memcmp(line + i, shown, shownLength) == 0) {
      report.text[at++] = kShownImageMark;
      i += shownLength;
    } else {
      report.text[at++] = line[i++];
    }
  }
  report.text[at++] = '\0';
  report.textUsed = at;
  return true;
}

// A kept line as a JSON string, its mark as the shown path again.
void PutKeptLine(Listing& out, const char* shown, const char* text) {
  Put(out, '"');
  while (*text != '\0') {
    const char* mark = std::strchr(text, kShownImageMark);
    const std::size_t length =
        mark != nullptr ? static_cast<std::size_t>(mark - text) : std::strlen(text);
    PutJsonCharacters(out, text, length);
    if (mark == nullptr) {
      break;
    }
    PutJsonCharacters(out, shown, std::strlen(shown));
    text = mark + 1;
  }
  Put(out, '"');
}

void PutSource(Listing& out, const ReportedSource& source) {
  PutLiteral(out, "{\"track\":");
  PutNumber(out, static_cast<unsigned>(source.track));
  PutMember(out, "c", static_cast<unsigned>(source.id.c));
  PutMember(out, "h", static_cast<unsigned>(source.id.h));
  PutMember(out, "r", static_cast<unsigned>(source.id.r));
  PutMember(out, "n", static_cast<unsigned>(source.id.n));
  PutMember(out, "data_offset", source.dataOffset);
  PutMember(out, "skip", static_cast<unsigned>(source.skip));
  PutMember(out, "bytes", static_cast<unsigned>(source.bytes));
  PutMember(out, "file_offset", static_cast<unsigned>(source.fileOffset));
  Put(out, '}');
}

void PutFile(Listing& out, const CutterRun& run, const ReportedFile& file) {
  const RunReport& report = run.report;
  PutLiteral(out, "{\"name\":");
  PutJsonText(out, file.name, std::strlen(file.name));
  PutMember(out, "size", static_cast<unsigned>(file.size));
  PutLiteral(out, ",\"result\":\"");
  PutText(out, kResultNames[static_cast<int>(file.result)]);
  Put(out, '"');
  PutMember(out, "bytes_read", static_cast<unsigned>(file.bytesRead));
  PutLiteral(out, ",\"warning\":");
  if (file.warning < 0) {
    PutLiteral(out, "null");
  } else {
    // Two steps: the file holds a line's index, and that line holds where its text starts.
    PutKeptLine(out, run.shownImage, report.text + report.lines[file.warning].text);
  }
  PutLiteral(out, ",\"sources\":[");
  for (int i = 0; i < file.sourceCount; ++i) {
    if (i > 0) {
      Put(out, ',');
    }
    PutSource(out, report.sources[file.firstSource + i]);
  }
  PutLiteral(out, "]}");
}

void PutDisk(Listing& out, const CutterRun& run, const ReportedDisk& disk) {
  PutLiteral(out, "{\"index\":");
  PutNumber(out, static_cast<unsigned>(disk.index));
  PutMember(out, "offset", disk.offset);
  PutLiteral(out, ",\"recognised\":");
  if (disk.kind < 0) {
    PutLiteral(out, "null");
  } else {
    Put(out, '"');
    PutText(out, kKindNames[disk.kind]);
    Put(out, '"');
  }
  PutLiteral(out, ",\"files\":[");
  for (int i = 0; i < disk.fileCount; ++i) {
    PutText(out, i > 0 ? ",\n" : "\n");
    PutFile(out, run, run.report.files[disk.firstFile + i]);
  }
  PutLiteral(out, "]}");
}

// "key":[...] of the image's lines that are notes (or not), those that are no
// file's warning.
void PutLines(Listing& out, const CutterRun& run, const char* key, bool notes) {
  const RunReport& report = run.report;
  Put(out, ',');
  PutKey(out, key);
  Put(out, '[');
  bool first = true;
  for (int i = 0; i < report.lineCount; ++i) {
    const ReportedLine& line = report.lines[i];
    if (line.aboutFile || line.note != notes) {
      continue;
    }
    PutText(out, first ? "\n" : ",\n");
    first = false;
    PutKeptLine(out, run.shownImage, report.text + line.text);
  }
  // The count covers dropped notes as well, but is told once, among the warnings.
  if (!notes && report.linesLeftOut > 0) {
    // The separator also opens the string that the last literal closes.
    PutText(out, first ? "\n\"" : ",\n\"");
    PutLiteral(out, kReportLead);
    PutNumber(out, static_cast<unsigned>(report.linesLeftOut));
    PutLiteral(out, " more lines went to standard error only\"");
  }
  Put(out, ']');
}

}  // namespace

void StartReport(RunReport& report) {
  report.image = nullptr;
  report.diskCount = 0;
  report.fileCount = 0;
  report.sourceCount = 0;
  report.lineCount = 0;
  report.linesLeftOut = 0;
  report.textUsed = 0;
  report.currentFile = -1;
  // The list points into this same report, so a copied report would still point at the spans of
  // the first one.
  report.spanList = {report.spans, kMaxSourcesPerDisk, 0};
}

void ReportDisk(CutterRun& run, int index) {
  RunReport& report = run.report;
  if (!Wanted(run) || report.diskCount == kMaxDisks) {
    return;
  }
  // The kind stays -1 until ReportDiskKind sets it, and the range of files starts empty at the
  // next free entry.
  report.disks[report.diskCount++] = {index, g_image.GetDiskOffset(index), -1, report.fileCount, 0};
}

void ReportDiskKind(CutterRun& run, int kind) {
  ReportedDisk* disk = Wanted(run) ? CurrentDisk(run.report) : nullptr;
  if (disk != nullptr) {
    disk->kind = kind;
  }
}

SectorSpans* BeginReportedFile(CutterRun& run, const char* name, int size) {
  RunReport& report = run.report;
  ReportedDisk* disk = Wanted(run) ? CurrentDisk(report) : nullptr;
  if (disk == nullptr || disk->fileCount == kMaxFilesPerDisk) {
    return nullptr;
  }
  // The limit on each disk also bounds the total: 64 disks of 16 files fill the files array
  // exactly.
  report.currentFile = report.fileCount++;
  ++disk->fileCount;
  // The sources will begin at the next free entry; EndReportedFile adds them before another file
  // can open.
  report.files[report.currentFile] = {
      name, size, FileResult::kNotWritten, 0, -1, report.sourceCount, 0};
  report.spanList.count = 0;
  return &report.spanList;
}

void EndReportedFile(CutterRun& run, FileResult result, int offset, int got, int n) {
  RunReport& report = run.report;
  if (report.currentFile < 0) {
    return;
  }
  ReportedFile& file = report.files[report.currentFile];
  // From here on, lines belong to the image again.
  report.currentFile = -1;
  file.result = result;
  // For offset 100 and size 400 the file ends at 500: a got of 600 counts as 400 bytes read, 300
  // as 200, and 80 as none.
  const int end = offset + file.size;
  const int arrived = got < end ? got : end;
  file.bytesRead = arrived > offset ? arrived - offset : 0;
  // The size code is checked before the shift, which is undefined for a negative count or a result
  // too large for int.
  if (got > 0 && n >= 0 && n <= kMaxSizeCode) {
    KeepSources(report, file, offset, arrived, 128 << n);
  }
  if (result == FileResult::kWritten || result == FileResult::kWouldWrite) {
    MarkReplaced(report, file);
  }
}

// Tells the result from which counter moved, so `before` must be a copy taken just ahead of that
// one write.
FileResult ResultOfWrite(const CutterRun& run, const CutterOutcome& before) {
  if (run.outcome.filesKept != before.filesKept) {
    return FileResult::kKept;
  }
  if (run.outcome.filesFailed != before.filesFailed) {
    return FileResult::kFailed;
  }
  return run.options.dryRun ? FileResult::kWouldWrite : FileResult::kWritten;
}

void KeepReportedLine(CutterRun& run, const char* line, std::size_t length, LineKind kind) {
  RunReport& report = run.report;
  if (!Wanted(run)) {
    return;
  }
  // Taken before KeepText, which moves textUsed past the line.
  const std::size_t start = report.textUsed;
  // The line count is tested first, so no text is stored for a line that has no entry.
  if (report.lineCount == kMaxReportedLines || !KeepText(report, run.shownImage, line, length)) {
    ++report.linesLeftOut;
    return;
  }
  ReportedLine& kept = report.lines[report.lineCount];
  kept = {start, kind == LineKind::kNote, false};
  // Only kLine attaches to the open file; notes and kImage lines stay with the image even between
  // Begin and End.
  ReportedFile* file = kind == LineKind::kLine && report.currentFile >= 0
                           ? &report.files[report.currentFile]
                           : nullptr;
  if (file != nullptr) {
    // The last line about a file is its warning; one before it goes back to
    // the image's.
    if (file->warning >= 0) {
      report.lines[file->warning].aboutFile = false;
    }
    file->warning = report.lineCount;
    kept.aboutFile = true;
  }
  ++report.lineCount;
}

void WriteRunReport(CutterRun& run, int status) {
  RunReport& report = run.report;
  Listing& out = report.output;
  // StartReport leaves the listing alone, so it is set up here before the first Put.
  out.out = stdout;
  out.failed = false;
  out.error = 0;
  out.used = 0;
  const char* image = report.image != nullptr ? report.image : "";
  const std::size_t imageLength = std::strlen(image);
  PutLiteral(out, "{\"image\":");
  PutJsonText(out, image, imageLength);
  // A path that is not valid UTF-8 is also given byte by byte in hex, beside its text form.
  if (!IsValidUtf8(image, imageLength)) {
    Put(out, ',');
    PutKey(out, "image_hex");
    PutHexString(out, image, imageLength);
  }
  PutMember(out, "status", static_cast<unsigned>(status));
  PutLiteral(out, ",\"disks\":[");
  for (int i = 0; i < report.diskCount; ++i) {
    PutText(out, i > 0 ? ",\n" : "\n");
    PutDisk(out, run, report.disks[i]);
  }
  PutLiteral(out, "]");
  PutLines(out, run, "notes", true);
  PutLines(out, run, "warnings", false);
  PutLiteral(out, "}\n");
  // Output may still be waiting in the listing, so the failure is looked at only after the flush.
  Flush(out);
  // An earlier error on standard output is kept. EIO stands in when no error number is known, as
  // zero would read as success.
  if (out.failed && run.outcome.stdoutError == 0) {
    run.outcome.stdoutError = out.error != 0 ? out.error : EIO;
  }
}
