#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cutter/Cutter.h"
#include "cutter/Messages.h"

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

// The messages of this file go to stderr; what came before on stdout must show
// first in a combined capture.
[[gnu::format(printf, 1, 2)]] void Report(const char* format, ...) {
  std::fflush(stdout);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

bool WriteFile(const char* name, const unsigned char* data, int length) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) {
    Report("d88cut: cannot create %s: %s\n", name, std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(data, 1, static_cast<std::size_t>(length), file) ==
            static_cast<std::size_t>(length);
  int savedErrno = errno;
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    Report("d88cut: cannot write %s: %s\n", name, std::strerror(savedErrno));
  }
  return ok;
}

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
  const int got = g_image.ReadSectors(track, c, h, r, n, g_cutBuffer, end);
  if (got == 0) {
    return false;
  }
  std::printf(kCuttingFormat, name);
  if (got < end) {
    // Leftovers of earlier reads must not pass for the missing part.
    const int zeroFrom = got > offset ? got : offset;
    std::memset(g_cutBuffer + zeroFrom, 0, static_cast<std::size_t>(end - zeroFrom));
    Report("d88cut: warning: %s: only %d of %d bytes could be read; the rest is zero\n", name,
           zeroFrom - offset, length);
  }
  if (!WriteFile(name, g_cutBuffer + offset, length)) {
    g_cutFailed = true;
    return false;
  }
  return true;
}

void RunPlanA() {
  g_image.SetSectorRange(1, 16);
  CutRegion("BIOS", 0, 0, 0, 2, 1, 0, 1024);
}

void RunPlanB() {
  CutRegion("PROG", 1, 0, 1, 1, 3, 0, 24576);
  CutTable(kCutTableB, 0);
}

void RunPlanD() {
  CutTable(kCutTableD, 8);
}
