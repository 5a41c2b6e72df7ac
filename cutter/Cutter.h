// The extraction tool: walks the disks of one D88 file, recognises disks A, B
// and D of the set, and cuts their fixed regions into files.
#ifndef CUTTER_CUTTER_H
#define CUTTER_CUTTER_H

#include "cutter/Reporting.h"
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

// The sector numbers R of one track, first to last, where a run of sectors
// goes on at the next track.
struct SectorRange {
  int first;
  int last;
};
// Disks B and D hold five 1,024-byte sectors a track; every disk is probed so.
constexpr SectorRange kProbeSectorRange = {1, 5};
// Disk A holds sixteen 256-byte sectors a track, as its probe sector R 16 shows.
constexpr SectorRange kDiskASectorRange = {1, 16};

extern D88Image g_image;
// Every probe and every cut reads into its start; it is never cleared.
extern unsigned char g_cutBuffer[kCutBufferSize];
// The image as given on the command line, for messages; null before a run.
extern const char* g_imagePath;

int CutterMain(int argc, char** argv);
// True when the disk is one of the set.
bool RecognizeDisk();
unsigned char SectorAnd(const unsigned char* data);
bool CutRegion(const char* name, int track, int c, int h, int r, int n, int offset, int length);
void RunPlanA();
void RunPlanB();
void RunPlanD();

#endif  // CUTTER_CUTTER_H
