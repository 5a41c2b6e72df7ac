// The extraction tool: walks the disks of one D88 file, recognises disks A, B
// and D of the set, and cuts their fixed regions into files.
#ifndef CUTTER_CUTTER_H
#define CUTTER_CUTTER_H

#include "diskimage/D88Image.h"

constexpr int kCutBufferSize = 409600;

// One region of a table: the run starts at sector R of the track (C and H
// follow from the track index, N is 3), and the region at a byte offset in it.
struct CutEntry {
  int track;
  int r;
  int offset;
  int length;
};

extern D88Image g_image;
// Every probe and every cut reads into its start; it is never cleared.
extern unsigned char g_cutBuffer[kCutBufferSize];
// Set by whatever keeps the run from being a full success: an output file
// not written or written with a zero tail, a read error, the image ending
// before a region's data, disks left out.
extern bool g_runFailed;
// The errno of the first failed write to standard output, 0 while none failed.
extern int g_stdoutError;
// The image as given on the command line, for messages; null before a run.
extern const char* g_imagePath;

// -q: nothing on standard output. -u: the Japanese lines in UTF-8.
extern bool g_quiet;
extern bool g_utf8;

int CutterMain(int argc, char** argv);
// A progress line on standard output, unless g_quiet; printf-style, ASCII
// and the names of files.
[[gnu::format(printf, 1, 2)]] void Progress(const char* format, ...);
// A Japanese line on standard output, unless g_quiet: `shiftJis`, or `utf8`
// under g_utf8.
void ProgressJapanese(const char* shiftJis, const char* utf8);
// Writes a message on standard error, after what came before on standard
// output (whose failure to be written is kept in g_stdoutError).
[[gnu::format(printf, 1, 2)]] void Report(const char* format, ...);
// Reports a read error of the image since the last call, once, and lets the
// reader start afresh.
void CheckReadError();
// True when the disk is one of the set.
bool RecognizeDisk();
unsigned char SectorAnd(const unsigned char* data);
bool CutRegion(const char* name, int track, int c, int h, int r, int n, int offset, int length);
void RunPlanA();
void RunPlanB();
void RunPlanD();

#endif  // CUTTER_CUTTER_H
