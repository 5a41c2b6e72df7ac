// One run of d88cut: what its command line asked for, and what it found and
// decided on the way. The entry owns the one run and hands it down to every
// part that reads an option or changes the outcome.
#ifndef CUTTER_CUTTERRUN_H
#define CUTTER_CUTTERRUN_H

#include <cstddef>

#include "console/ShownText.h"
#include "cutter/RunReport.h"

// How the Japanese lines are written: by where each stream goes (UTF-8 on a
// terminal whose locale is UTF-8, Shift_JIS everywhere else), or in the one
// encoding -u or --sjis asks for.
enum class JapaneseLines { kByStream, kUtf8, kShiftJis };

// The options of the command line.
struct CutterOptions {
  const char* directory = nullptr;  // -C: the folder the files go to; null for the current one
  // -n: create, change and remove nothing; only say what a run would replace or keep.
  bool dryRun = false;
  // -k: leave whatever has a taken name as it is, and say so.
  bool keepOldFiles = false;
  bool quiet = false;                                 // -q: nothing on standard output
  JapaneseLines japanese = JapaneseLines::kByStream;  // -u, --sjis: the last one given
  bool json = false;  // -j: standard output is the run's report, one JSON document
};

// The disks of the set, in the order of the cut table.
enum class DiskKind { kA, kB, kD };
constexpr int kDiskKindCount = 3;

// What the run found and decided.
struct CutterOutcome {
  // Set by whatever keeps the run from being a full success: an output file
  // not written or written with a zero tail, a read error, the image ending
  // before a region's data, disks left out.
  bool failed = false;
  // The errno of the first failed write to standard output, 0 while none failed.
  int stdoutError = 0;
  // How many disks of each kind were recognised, by DiskKind.
  int recognized[kDiskKindCount] = {};
  // Output files written (in a dry run: that could be), names left as they
  // were (-k, or the image itself; in a dry run: that would be), and files not
  // written for any other reason.
  int filesWritten = 0;
  int filesKept = 0;
  int filesFailed = 0;
  // Whether the directory of the files was asked if it takes new ones, and
  // its answer: 0, or the reason it does not.
  bool directoryAsked = false;
  int directoryError = 0;
};

// One message, formatted before it is written. Room for two shown paths and
// the words around them.
constexpr std::size_t kMessageSize = 2 * kShownPathSize + 512;

struct CutterRun {
  CutterOptions options;
  CutterOutcome outcome;
  // The Japanese lines on each stream in UTF-8, not Shift_JIS: decided once
  // the command line is read.
  bool utf8Stdout = false;
  bool utf8Stderr = false;
  // The disk being walked, counted from 0 as d88ls counts them, and whether
  // the file holds more than one: a warning about a file then names its disk.
  int disk = 0;
  bool manyDisks = false;
  // The image's path as messages show it, control bytes escaped; empty before
  // the command line names it.
  char shownImage[kShownPathSize] = {};
  char message[kMessageSize] = {};
  // -j: what the run did, for the document at its end.
  RunReport report;
};

// Starts `run` as a new process would: no options, nothing found or failed,
// no image named, an empty report and a cut buffer of zeros.
void StartRun(CutterRun& run);

#endif  // CUTTER_CUTTERRUN_H
