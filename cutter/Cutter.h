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
// Set when an output file could not be created or written.
extern bool g_cutFailed;

int CutterMain(int argc, char** argv);
void RecognizeDisk();
unsigned char SectorAnd(const unsigned char* data);
bool CutRegion(const char* name, int track, int c, int h, int r, int n, int offset, int length);
void RunPlanA();
void RunPlanB();
void RunPlanD();

#endif  // CUTTER_CUTTER_H
