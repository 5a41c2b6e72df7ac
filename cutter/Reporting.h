// What d88cut tells the user, and whether the run failed: progress on
// standard output, messages on standard error after it, and the checks that
// nothing was lost on the way.
#ifndef CUTTER_REPORTING_H
#define CUTTER_REPORTING_H

// Set by whatever keeps the run from being a full success: an output file
// not written or written with a zero tail, a read error, the image ending
// before a region's data, disks left out.
extern bool g_runFailed;
// The errno of the first failed write to standard output, 0 while none failed.
extern int g_stdoutError;
// -q: nothing on standard output. -u: the Japanese lines in UTF-8.
extern bool g_quiet;
extern bool g_utf8;

// Forgets the run before: nothing failed, no image named, no options.
void StartReporting();
// The image messages name, control bytes escaped; "image" before a run.
void SetReportedImage(const char* path);
const char* ReportedImage();

// A progress line on standard output, unless g_quiet; printf-style, ASCII
// and the names of files.
[[gnu::format(printf, 1, 2)]] void Progress(const char* format, ...);
// A Japanese line on standard output, unless g_quiet: `shiftJis`, or `utf8`
// under g_utf8.
void ProgressJapanese(const char* shiftJis, const char* utf8);
// "d88cut: " and the message on standard error, after what came before on
// standard output (whose failure to be written is kept in g_stdoutError).
[[gnu::format(printf, 1, 2)]] void Report(const char* format, ...);
// As Report, without the tool's name: the usage line.
[[gnu::format(printf, 1, 2)]] void ReportLine(const char* format, ...);
// As Report, a Japanese line without the tool's name.
void ReportJapanese(const char* shiftJis, const char* utf8);
// Reports a read error of the image since the last call, once, and lets the
// reader start afresh.
void CheckReadError();
// Flushes standard output; a failure is kept in g_stdoutError.
void FlushStdout();
// At the end of a run: false, said on standard error, when anything written
// to standard output was lost.
bool CheckStdout();

#endif  // CUTTER_REPORTING_H
