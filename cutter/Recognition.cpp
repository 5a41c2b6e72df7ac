#include "cutter/Cutter.h"
#include "cutter/Messages.h"
#include "cutter/Reporting.h"

namespace {

// The blank test looks at a whole 1,024-byte sector, whatever the probe read.
constexpr int kBlankTestLength = 1024;

// One probe: a sector of a track, how many of its bytes are read, and the
// line that names the disk it finds.
struct Probe {
  DiskKind disk;
  int track;
  SectorId id;
  int readLength;
  const char* message;
  const char* messageUtf8;
};

// In DiskKind's order.
// clang-format off
constexpr Probe kProbes[kDiskKindCount] = {
    // disk          track  C   H   R  N  bytes
    {DiskKind::kA,   39, {19, 1, 16, 1},  256, kDiskAMessage, kDiskAMessageUtf8},
    {DiskKind::kB,    1, { 0, 1,  1, 3}, 1024, kDiskBMessage, kDiskBMessageUtf8},
    {DiskKind::kD,    9, { 4, 1,  5, 3}, 1024, kDiskDMessage, kDiskDMessageUtf8},
};
// clang-format on

const Probe& ProbeOf(DiskKind disk) {
  return kProbes[static_cast<int>(disk)];
}

// Reads the probe's sector into g_cutBuffer; true when it was found.
bool RunProbe(CutterRun& run, DiskKind disk) {
  const Probe& probe = ProbeOf(disk);
  const bool found = g_image.ReadSector(probe.track, probe.id, g_cutBuffer, probe.readLength) != 0;
  CheckReadError(run);
  return found;
}

// Says which disk was found, and cuts its files.
void CutRecognized(CutterRun& run, DiskKind disk) {
  const Probe& probe = ProbeOf(disk);
  ProgressJapanese(run, probe.message, probe.messageUtf8);
  ++run.outcome.recognized[static_cast<int>(disk)];
  CutDiskFiles(run, disk);
}

}  // namespace

unsigned char SectorAnd(const unsigned char* data) {
  unsigned char result = 0xFF;
  for (int i = 0; i < kBlankTestLength; ++i) {
    result = static_cast<unsigned char>(result & data[i]);
  }
  return result;
}

bool IsBlankSector(const unsigned char* data) {
  return SectorAnd(data) == 0xFF;
}

void RecognizeDisk(CutterRun& run) {
  if (RunProbe(run, DiskKind::kA)) {
    CutRecognized(run, DiskKind::kA);
    return;
  }
  if (!RunProbe(run, DiskKind::kB)) {
    return;
  }
  if (!IsBlankSector(g_cutBuffer)) {
    CutRecognized(run, DiskKind::kB);
    return;
  }
  if (RunProbe(run, DiskKind::kD) && IsBlankSector(g_cutBuffer)) {
    CutRecognized(run, DiskKind::kD);
  }
}
