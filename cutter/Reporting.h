// What d88cut tells the user, and whether the run failed: progress on
// standard output, messages on standard error after it, and the checks that
// nothing was lost on the way. A failure to write standard output is kept in
// the run's outcome.
#ifndef CUTTER_REPORTING_H
#define CUTTER_REPORTING_H

#include "cutter/CutterRun.h"

// Whether a locale with these variables (null or empty when unset) takes
// UTF-8: the first of LC_ALL, LC_CTYPE and LANG that is set decides, by the
// character set after its "." ("C.UTF-8", "ja_JP.utf8"; not "ja_JP.SJIS").
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);
// Decides the encoding of the Japanese lines on each stream from the run's
// options, whether the stream is a terminal, and the locale of the environment.
void ChooseJapaneseLines(CutterRun& run);

// The image messages name, control bytes escaped; "image" before a run.
void SetReportedImage(CutterRun& run, const char* path);
const char* ReportedImage(const CutterRun& run);

// A progress line on standard output, unless -q or -j; printf-style, ASCII
// and the names of files.
[[gnu::format(printf, 2, 3)]] void Progress(CutterRun& run, const char* format, ...);
// A Japanese line on standard output, unless -q or -j: `shiftJis`, or `utf8`
// when ChooseJapaneseLines said so.
void ProgressJapanese(CutterRun& run, const char* shiftJis, const char* utf8);
// "d88cut: " and the message on standard error, after what came before on
// standard output. Under -j every line on standard error is kept for the
// report too: a line said while a file is cut is that file's.
[[gnu::format(printf, 2, 3)]] void Report(CutterRun& run, const char* format, ...);
// As Report, a line about the image even while a file is cut.
[[gnu::format(printf, 2, 3)]] void ReportImage(CutterRun& run, const char* format, ...);
// As Report, a note: a line that says nothing went wrong; -q silences it.
[[gnu::format(printf, 2, 3)]] void Note(CutterRun& run, const char* format, ...);
// As Report, without the tool's name: the usage line.
[[gnu::format(printf, 2, 3)]] void ReportLine(CutterRun& run, const char* format, ...);
// As Report, a Japanese line without the tool's name.
void ReportJapanese(CutterRun& run, const char* shiftJis, const char* utf8);
// Reports a read error of the image since the last call, once, and lets the
// reader start afresh.
void CheckReadError(CutterRun& run);
// Flushes standard output.
void FlushStdout(CutterRun& run);
// At the end of a run: false, said on standard error, when anything written
// to standard output was lost.
bool CheckStdout(CutterRun& run);

#endif  // CUTTER_REPORTING_H
