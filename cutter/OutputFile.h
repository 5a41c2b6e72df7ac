// Output files that replace an earlier file of the same name only once they
// are complete.
#ifndef CUTTER_OUTPUTFILE_H
#define CUTTER_OUTPUTFILE_H

#include "cutter/CutterRun.h"
#include "platform/FileSystem.h"

// Writes `length` bytes of `data` as the file `name` in the current folder.
// The bytes go into a new file under a temporary name, which is renamed onto
// `name` once it is written and closed: a link, FIFO or other file of that
// name is replaced, never written through, and an earlier file keeps its
// contents when anything fails. A name that is the image being read
// (`image`, when not null) is left alone. Every failure is reported on
// standard error, and leaves no temporary file; the result says whether the
// file was written (in a dry run, that it could be). A directory that
// refuses new files (its permissions, a read-only file system) is said once,
// and no file is tried in it, in a dry run too. The run's -k and -n
// change what happens to a name that is taken, and its outcome counts the
// file as written, kept or failed.
bool WriteOutputFile(CutterRun& run, const char* name, const unsigned char* data, int length,
                     const FileIdentity* image);

#endif  // CUTTER_OUTPUTFILE_H
