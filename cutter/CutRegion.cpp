#include <cstdio>
#include <cstring>

#include "cutter/Cutter.h"
#include "cutter/Messages.h"
#include "cutter/OutputFile.h"
#include "cutter/Reporting.h"

namespace {

// Every file of the set, in the order a disk's files are cut.
// clang-format off
constexpr CutEntry kCutTable[] = {
    // name   disk            track R  N  offset length range
    {"BIOS",  DiskKind::kA,  0,   2, 1,     0,  1024, kDiskASectorRange},
    {"PROG",  DiskKind::kB,  1,   1, 3,     0, 24576, kProbeSectorRange},
    {"MUS00", DiskKind::kB, 60,   1, 3,    65,  3334, kProbeSectorRange},
    {"MUS01", DiskKind::kB, 60,   4, 3,   327,  1760, kProbeSectorRange},
    {"MUS02", DiskKind::kB, 61,   1, 3,    39,  3224, kProbeSectorRange},
    {"MUS03", DiskKind::kB, 61,   4, 3,   191,  2086, kProbeSectorRange},
    {"MUS04", DiskKind::kB, 62,   1, 3,   229,  2378, kProbeSectorRange},
    {"MUS05", DiskKind::kB, 62,   3, 3,   559,  1998, kProbeSectorRange},
    {"MUS06", DiskKind::kB, 62,   5, 3,   509,  3058, kProbeSectorRange},
    {"MUS07", DiskKind::kB, 63,   3, 3,   495,  1676, kProbeSectorRange},
    {"MUS08", DiskKind::kD, 67,   5, 3,   252,  2310, kProbeSectorRange},
    {"MUS09", DiskKind::kD, 67,   5, 3,  2562,  2040, kProbeSectorRange},
    {"MUS10", DiskKind::kD, 67,   5, 3,  4602,  3234, kProbeSectorRange},
    {"MUS11", DiskKind::kD, 67,   5, 3,  7836,  1960, kProbeSectorRange},
    {"MUS12", DiskKind::kD, 67,   5, 3,  9796,  1658, kProbeSectorRange},
    {"MUS13", DiskKind::kD, 67,   5, 3, 11454,  2544, kProbeSectorRange},
};
// clang-format on

// The sectors of a file's run: from its first sector to the one that holds
// its last byte.
constexpr int RunSectors(const CutEntry& entry) {
  return (entry.offset + entry.length + (128 << entry.n) - 1) / (128 << entry.n);
}

// What the table asks of the report at most: files and sectors of one disk.
constexpr bool FitsTheReport() {
  for (const CutEntry& disk : kCutTable) {
    int files = 0;
    int sectors = 0;
    for (const CutEntry& entry : kCutTable) {
      if (entry.disk == disk.disk) {
        ++files;
        sectors += RunSectors(entry);
      }
    }
    if (files > kMaxFilesPerDisk || sectors > kMaxSourcesPerDisk) {
      return false;
    }
  }
  return true;
}
static_assert(FitsTheReport(), "the report has room for every file of a disk and its records");

// Room for a file's name as a warning gives it: "MUS04 of disk 63".
constexpr int kRegionLabelSize = 32;

// The file as a warning names it: with its disk when the file holds more than
// one, or "MUS04" could be any of them.
void LabelRegion(const CutterRun& run, const char* name, char* label) {
  if (run.manyDisks) {
    std::snprintf(label, kRegionLabelSize, "%s of disk %d", name, run.disk);
  } else {
    std::snprintf(label, kRegionLabelSize, "%s", name);
  }
}

}  // namespace

void CutRegion(CutterRun& run, const char* name, int track, SectorId id, int offset, int length) {
  if (offset < 0 || length < 0 || offset > kCutBufferSize - length) {
    return;
  }
  const int end = offset + length;
  SectorSpans* spans = BeginReportedFile(run, name, length);
  const int got = g_image.ReadSectors(track, id, g_cutBuffer, end, spans);
  const bool hitEnd = g_image.LastReadHitEnd();
  CheckReadError(run);
  char label[kRegionLabelSize];
  LabelRegion(run, name, label);
  if (got == 0) {
    // No line and no file, but a set with a file missing is no success: the
    // user learns which one, and where its data should have been.
    if (hitEnd) {
      Report(run, kEndsBeforeDataFormat, label);
    } else {
      Report(run, kNoWholeSectorFormat, label, id.c, id.h, id.r, id.n, track);
    }
    ++run.outcome.filesFailed;
    run.outcome.failed = true;
    EndReportedFile(run, FileResult::kNotWritten, offset, 0, id.n);
    return;
  }
  Progress(run, kCuttingFormat, name);
  if (got < end) {
    // Leftovers of earlier reads must not pass for the missing part.
    const int zeroFrom = got > offset ? got : offset;
    std::memset(g_cutBuffer + zeroFrom, 0, static_cast<std::size_t>(end - zeroFrom));
    Report(run, kZeroTailFormat, label, zeroFrom - offset, length);
    run.outcome.failed = true;
  }
  FileIdentity image;
  const bool known = g_image.GetIdentity(&image);
  const CutterOutcome before = run.outcome;
  if (!WriteOutputFile(run, name, g_cutBuffer + offset, length, known ? &image : nullptr)) {
    run.outcome.failed = true;
  }
  EndReportedFile(run, ResultOfWrite(run, before), offset, got, id.n);
}

void CutDiskFiles(CutterRun& run, DiskKind disk) {
  ReportDiskKind(run, static_cast<int>(disk));
  for (const CutEntry& entry : kCutTable) {
    if (entry.disk != disk) {
      continue;
    }
    g_image.SetSectorRange(entry.range.first, entry.range.last);
    const SectorId first = {entry.track >> 1, entry.track & 1, entry.r, entry.n};
    CutRegion(run, entry.name, entry.track, first, entry.offset, entry.length);
  }
}
