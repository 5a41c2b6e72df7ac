// The extraction tool: walks the disks of one D88 file, recognises disks A, B
// and D of the set, and cuts their fixed regions into files.
#ifndef CUTTER_CUTTER_H
#define CUTTER_CUTTER_H

#include "cutter/CutterRun.h"
#include "diskimage/D88Image.h"

constexpr int kCutBufferSize = 409600;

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

// One file of the set: the run of sectors that starts at sector R (size code
// N) of `track` on a disk of kind `disk`, C and H following from the track
// index, read with the disk's sector range; the file is `length` bytes from
// `offset` in it.
struct CutEntry {
  const char* name;
  DiskKind disk;
  int track;
  int r;
  int n;
  int offset;
  int length;
  SectorRange range;
};

extern D88Image g_image;
// Every probe and every cut reads into its start; only a new run clears it.
extern unsigned char g_cutBuffer[kCutBufferSize];

int CutterMain(int argc, char** argv);
// Closes the image the last run left open, so that its file can go.
void CloseCutterImage();

// Probes the selected disk and, when it is one of the set, cuts its files.
void RecognizeDisk(CutterRun& run);
// The AND of the first `length` bytes of `data`, 1,024 at the most: 0xFF
// when all are (and for none).
unsigned char SectorAnd(const unsigned char* data, int length);
// The blank test of the probes: the `length` bytes a probe read (at most
// 1,024) are nothing but 0xFF.
bool IsBlankSector(const unsigned char* data, int length);
// Cuts `length` bytes from `offset` of the run of sectors from sector `id` of
// `track` into the file `name`; what went wrong is reported and kept in the
// run's outcome.
void CutRegion(CutterRun& run, const char* name, int track, SectorId id, int offset, int length);
// Cuts every file of the table that lies on a disk of kind `disk`.
void CutDiskFiles(CutterRun& run, DiskKind disk);

#endif  // CUTTER_CUTTER_H
