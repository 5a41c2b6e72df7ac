// d88cut -j: what a run did, kept as it goes and written at its end as one
// JSON document on standard output. A file's result can change after it is
// written (a later disk of the same kind replaces it), so nothing is written
// before the walk is over; everything is kept in fixed arrays sized by the
// most disks and the cut table.
#ifndef CUTTER_RUNREPORT_H
#define CUTTER_RUNREPORT_H

#include <cstddef>
#include <cstdint>

#include "console/Listing.h"
#include "diskimage/D88Image.h"

// What became of one file of the set.
enum class FileResult {
  kWritten,
  kWouldWrite,     // -n, and a run would write it
  kKept,           // a name left as it was: -k, the image itself, or so in a dry run
  kNotWritten,     // no whole first sector: nothing to write
  kFailed,         // the file could not be made or written
  kReplacedLater,  // written, then written again from a later disk
};

// The files of one disk at most, and the records they take from it; the cut
// table is checked against both.
constexpr int kMaxFilesPerDisk = 16;
constexpr int kMaxSourcesPerDisk = 64;
// The stderr lines a document holds, and room for their text (the image's
// path, which most of them hold, is kept once).
constexpr int kMaxReportedLines = 1024;
constexpr std::size_t kReportedTextSize = 128 * 1024;

// The bytes of one record that went into a file: `bytes` from `skip` bytes
// into the record's data, which lies at `dataOffset`, to `fileOffset` in the
// file.
struct ReportedSource {
  int track;
  SectorId id;
  std::uint64_t dataOffset;
  int skip;
  int bytes;
  int fileOffset;
};

struct ReportedFile {
  const char* name;  // the cut table's
  int size;
  FileResult result;
  int bytesRead;
  int warning;  // its last stderr line, an index into the lines; -1 for none
  int firstSource;
  int sourceCount;
};

struct ReportedDisk {
  int index;
  std::uint64_t offset;
  int kind;  // a DiskKind, -1 when not one of the set
  int firstFile;
  int fileCount;
};

struct ReportedLine {
  std::size_t text;  // where its text starts in RunReport::text, NUL-terminated
  bool note;         // a note: says nothing went wrong
  bool aboutFile;    // a file's warning, not the image's
};

struct RunReport {
  const char* image;  // the operand as given
  int diskCount;
  int fileCount;
  int sourceCount;
  int lineCount;
  int linesLeftOut;  // lines that found no room, on standard error only
  std::size_t textUsed;
  int currentFile;  // the file being cut, whose lines are its own; -1 between files
  ReportedDisk disks[kMaxDisks];
  ReportedFile files[kMaxDisks * kMaxFilesPerDisk];
  ReportedSource sources[kMaxDisks * kMaxSourcesPerDisk];
  ReportedLine lines[kMaxReportedLines];
  char text[kReportedTextSize];
  // Where ReadSectors puts the records of the file being cut.
  SectorSpan spans[kMaxSourcesPerDisk];
  SectorSpans spanList;
  Listing output;  // the document on its way to standard output
};

struct CutterRun;
struct CutterOutcome;

// Forgets every disk, file and line; only the counts are reset, so that a
// plain run touches none of the arrays.
void StartReport(RunReport& report);

// The calls below do nothing unless the run was asked for -j.

// Disk `index` of the image is walked next.
void ReportDisk(CutterRun& run, int index);
// The disk being walked is one of the set, of kind `kind` (a DiskKind).
void ReportDiskKind(CutterRun& run, int kind);
// The file `name` of `size` bytes is cut next: the lines reported until
// EndReportedFile are about it. Returns where ReadSectors is to put the
// records of its run; null without -j.
SectorSpans* BeginReportedFile(CutterRun& run, const char* name, int size);
// The file's `result`: its bytes were cut from `offset` of a run of sectors
// of size code `n` of which `got` bytes arrived; the records of the run
// that went into the file are its sources. An earlier file of the same name
// that this one replaces becomes kReplacedLater.
void EndReportedFile(CutterRun& run, FileResult result, int offset, int got, int n);
// What WriteOutputFile did, from the outcome before it and after.
FileResult ResultOfWrite(const CutterRun& run, const CutterOutcome& before);

// Which of the document's lists a stderr line goes to.
enum class LineKind {
  kLine,   // the current file's warning, or else the image's
  kNote,   // the image's notes
  kImage,  // the image's warnings, even while a file is cut
};
// Keeps the `length` bytes of `line` (the line as it went to standard
// error, its line feed left out).
void KeepReportedLine(CutterRun& run, const char* line, std::size_t length, LineKind kind);

// Writes the document onto standard output, with the run's exit status
// `status`. A failed write is kept in the run's outcome as for every other.
void WriteRunReport(CutterRun& run, int status);

#endif  // CUTTER_RUNREPORT_H
