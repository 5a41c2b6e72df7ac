#include <cstdio>
#include <cstring>

#include "cutter/Cutter.h"
#include "cutter/Messages.h"
#include "cutter/OutputFile.h"
#include "cutter/Reporting.h"

namespace {

constexpr int kCutSizeCode = 3;  // every table region lies on 1,024-byte sectors

constexpr CutEntry kCutTableB[] = {
    {60, 1, 65, 3334},  {60, 4, 327, 1760}, {61, 1, 39, 3224},
    {61, 4, 191, 2086}, {62, 1, 229, 2378}, {62, 3, 559, 1998},
    {62, 5, 509, 3058}, {63, 3, 495, 1676}, {0, 0, 0, 0},
};

constexpr CutEntry kCutTableD[] = {
    {67, 5, 252, 2310},  {67, 5, 2562, 2040},  {67, 5, 4602, 3234}, {67, 5, 7836, 1960},
    {67, 5, 9796, 1658}, {67, 5, 11454, 2544}, {0, 0, 0, 0},
};

void CutTable(const CutEntry* table, int firstNumber) {
  for (int p = 0; table[p].track != 0; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "MUS%02d", firstNumber + p);
    const CutEntry& row = table[p];
    CutRegion(name, row.track, row.track >> 1, row.track & 1, row.r, kCutSizeCode, row.offset,
              row.length);
  }
}

}  // namespace

bool CutRegion(const char* name, int track, int c, int h, int r, int n, int offset, int length) {
  if (offset < 0 || length < 0 || offset > kCutBufferSize - length) {
    return false;
  }
  const int end = offset + length;
  const int got = g_image.ReadSectors(track, {c, h, r, n}, g_cutBuffer, end);
  const bool hitEnd = g_image.LastReadHitEnd();
  CheckReadError();
  if (got == 0) {
    // No line and no file, but a set with a file missing is no success: the
    // user learns which one, and where its data should have been.
    if (hitEnd) {
      Report(kEndsBeforeDataFormat, name);
    } else {
      Report(kNoWholeSectorFormat, name, c, h, r, n, track);
    }
    g_runFailed = true;
    return false;
  }
  Progress(kCuttingFormat, name);
  if (got < end) {
    // Leftovers of earlier reads must not pass for the missing part.
    const int zeroFrom = got > offset ? got : offset;
    std::memset(g_cutBuffer + zeroFrom, 0, static_cast<std::size_t>(end - zeroFrom));
    Report(kZeroTailFormat, name, zeroFrom - offset, length);
    g_runFailed = true;
  }
  FileIdentity image;
  const bool known = g_image.GetIdentity(&image);
  if (!WriteOutputFile(name, g_cutBuffer + offset, length, known ? &image : nullptr)) {
    g_runFailed = true;
    return false;
  }
  return true;
}

void RunPlanA() {
  g_image.SetSectorRange(kDiskASectorRange.first, kDiskASectorRange.last);
  CutRegion("BIOS", 0, 0, 0, 2, 1, 0, 1024);
}

void RunPlanB() {
  CutRegion("PROG", 1, 0, 1, 1, 3, 0, 24576);
  CutTable(kCutTableB, 0);
}

void RunPlanD() {
  CutTable(kCutTableD, 8);
}
