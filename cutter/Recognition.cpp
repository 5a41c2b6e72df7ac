#include <cstdio>

#include "cutter/Cutter.h"
#include "cutter/Messages.h"
#include "cutter/Reporting.h"

namespace {

// The blank test looks at a whole 1,024-byte sector, whatever the probe read.
constexpr int kBlankTestLength = 1024;

// One probe: a sector of a track, and how many of its bytes are read.
struct Probe {
  int track;
  SectorId id;
  int readLength;
};

// clang-format off
// Each row: track, {C, H, R, N} of the sector, bytes read.
constexpr Probe kProbeA = {39, {19, 1, 16, 1}, 256};
constexpr Probe kProbeB = { 1, { 0, 1,  1, 3}, 1024};
constexpr Probe kProbeD = { 9, { 4, 1,  5, 3}, 1024};
// clang-format on

bool RunProbe(const Probe& probe) {
  const bool found = g_image.ReadSector(probe.track, probe.id, g_cutBuffer, probe.readLength) != 0;
  CheckReadError();
  return found;
}

}  // namespace

unsigned char SectorAnd(const unsigned char* data) {
  unsigned char result = 0xFF;
  for (int i = 0; i < kBlankTestLength; ++i) {
    result = static_cast<unsigned char>(result & data[i]);
  }
  return result;
}

bool RecognizeDisk() {
  if (RunProbe(kProbeA)) {
    ProgressJapanese(kDiskAMessage, kDiskAMessageUtf8);
    RunPlanA();
    return true;
  }
  if (!RunProbe(kProbeB)) {
    return false;
  }
  if (SectorAnd(g_cutBuffer) != 0xFF) {
    ProgressJapanese(kDiskBMessage, kDiskBMessageUtf8);
    RunPlanB();
    return true;
  }
  if (RunProbe(kProbeD) && SectorAnd(g_cutBuffer) == 0xFF) {
    ProgressJapanese(kDiskDMessage, kDiskDMessageUtf8);
    RunPlanD();
    return true;
  }
  return false;
}
