#include "cutter/Cutter.h"
#include "cutter/Messages.h"
#include "cutter/Reporting.h"

namespace {

// The most bytes the blank test looks at: a whole 1,024-byte sector.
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

// Reads the probe's sector into g_cutBuffer; the bytes it read, 0 when it was
// not found.
int RunProbe(CutterRun& run, DiskKind disk) {
  const Probe& probe = ProbeOf(disk);
  const int got = g_image.ReadSector(probe.track, probe.id, g_cutBuffer, probe.readLength);
  CheckReadError(run);
  return got;
}

// Says which disk was found, and cuts its files.
void CutRecognized(CutterRun& run, DiskKind disk) {
  const Probe& probe = ProbeOf(disk);
  ProgressJapanese(run, probe.message, probe.messageUtf8);
  ++run.outcome.recognized[static_cast<int>(disk)];
  CutDiskFiles(run, disk);
}

}  // namespace

unsigned char SectorAnd(const unsigned char* data, int length) {
  const int count = length < kBlankTestLength ? length : kBlankTestLength;
  unsigned char result = 0xFF;
  for (int i = 0; i < count; ++i) {
    result = static_cast<unsigned char>(result & data[i]);
  }
  return result;
}

bool IsBlankSector(const unsigned char* data, int length) {
  return SectorAnd(data, length) == 0xFF;
}

void RecognizeDisk(CutterRun& run) {
  if (RunProbe(run, DiskKind::kA) != 0) {
    CutRecognized(run, DiskKind::kA);
    return;
  }
  // Only the bytes a probe read count: the rest of the buffer still holds
  // whatever was read before.
  const int probeB = RunProbe(run, DiskKind::kB);
  if (probeB == 0) {
    return;
  }
  if (!IsBlankSector(g_cutBuffer, probeB)) {
    CutRecognized(run, DiskKind::kB);
    return;
  }
  const int probeD = RunProbe(run, DiskKind::kD);
  if (probeD != 0 && IsBlankSector(g_cutBuffer, probeD)) {
    CutRecognized(run, DiskKind::kD);
  }
}
