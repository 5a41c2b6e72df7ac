// Standard output as both tools check it: a failed write is found at the
// flush, and said once, after everything else, in the same words.
#ifndef CONSOLE_STANDARDOUTPUT_H
#define CONSOLE_STANDARDOUTPUT_H

#include <cstdio>

// Flushes `stream`; false when that or an earlier write failed, with the
// errno in `*error` (0 when the C library set none).
bool FlushChecked(std::FILE* stream, int* error);

// "TOOL: cannot write to standard output: REASON" on `err`. A failed write to
// `err` leaves nowhere to report it; the exit status says it.
void ReportStdoutFailure(std::FILE* err, const char* tool, const char* reason);

// --help (the usage line with `program`, then `helpText`) or --version (the
// tool's name and version, then the licence line) on standard output. The
// exit status: 0 once it is all written.
int PrintInfo(const char* tool, const char* program, bool help, const char* usageFormat,
              const char* helpText);

#endif  // CONSOLE_STANDARDOUTPUT_H
