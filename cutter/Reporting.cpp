#include "cutter/Reporting.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/ImageMessages.h"
#include "console/ShownText.h"
#include "console/StandardOutput.h"
#include "cutter/Cutter.h"
#include "cutter/Messages.h"
#include "platform/ConsoleOutput.h"

namespace {

void KeepStdoutError(CutterRun& run, int error) {
  if (run.outcome.stdoutError == 0) {
    run.outcome.stdoutError = error != 0 ? error : EIO;
  }
}

// Writes on `stream` through the console seam. A failure on standard output
// is kept as every other; on standard error there is no one left to tell.
void Write(CutterRun& run, std::FILE* stream, const char* text, std::size_t length,
           TextEncoding encoding) {
  if (!WriteText(stream, text, length, encoding) && stream == stdout) {
    KeepStdoutError(run, errno);
  }
}

// A Japanese line: `shiftJis`, or `utf8` where ChooseJapaneseLines said so.
void WriteJapanese(CutterRun& run, std::FILE* stream, const char* shiftJis, const char* utf8) {
  const bool utf8Wanted = stream == stdout ? run.utf8Stdout : run.utf8Stderr;
  const char* text = utf8Wanted ? utf8 : shiftJis;
  Write(run, stream, text, std::strlen(text),
        utf8Wanted ? TextEncoding::kUtf8 : TextEncoding::kShiftJis);
}

// A line for the report without its line feed; `length` 0 for one that ends
// at its NUL.
void KeepLine(CutterRun& run, const char* line, std::size_t length, LineKind kind) {
  if (length == 0) {
    length = std::strlen(line);
  }
  if (length > 0 && line[length - 1] == '\n') {
    --length;
  }
  KeepReportedLine(run, line, length, kind);
}

// A formatted line after `lead`, formatted first so that a console takes it
// whole. One too long for the run's message buffer (only a usage line with a
// very long program name is) goes straight to the stream, whole. A line for
// standard error is kept for the report as `kind` says (as far as the buffer
// holds it); a null `stream` only keeps it.
void WriteFormatted(CutterRun& run, std::FILE* stream, const char* lead, const char* format,
                    std::va_list args, LineKind kind) {
  char* message = run.message;
  std::va_list again;
  va_copy(again, args);
  const std::size_t leadLength = std::strlen(lead);
  std::memcpy(message, lead, leadLength);
  const int length = std::vsnprintf(message + leadLength, kMessageSize - leadLength, format, args);
  const bool whole = length >= 0 && static_cast<std::size_t>(length) < kMessageSize - leadLength;
  if (stream != nullptr && whole) {
    Write(run, stream, message, leadLength + static_cast<std::size_t>(length), TextEncoding::kUtf8);
  } else if (stream != nullptr) {
    std::fputs(lead, stream);
    std::vfprintf(stream, format, again);
  }
  va_end(again);
  if (stream != stdout) {
    // What a failed vsnprintf left is not promised to end.
    message[kMessageSize - 1] = '\0';
    KeepLine(run, message, whole ? leadLength + static_cast<std::size_t>(length) : 0, kind);
  }
}

// Report's line, on `stream`, kept as `kind`.
void ReportAs(CutterRun& run, std::FILE* stream, LineKind kind, const char* format,
              std::va_list args) {
  FlushStdout(run);
  WriteFormatted(run, stream, kReportLead, format, args, kind);
}

// Whether the character set of a locale name is UTF-8, in any case, with or
// without the dash.
bool IsUtf8Charset(const char* locale) {
  const char* charset = std::strchr(locale, '.');
  if (charset == nullptr) {
    return false;
  }
  ++charset;
  const std::size_t length = std::strcspn(charset, "@");
  char folded[6] = {};
  if (length >= sizeof folded) {
    return false;
  }
  for (std::size_t i = 0; i < length; ++i) {
    const char c = charset[i];
    folded[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return std::strcmp(folded, "utf-8") == 0 || std::strcmp(folded, "utf8") == 0;
}

}  // namespace

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  // An empty variable counts as unset, as POSIX reads them.
  const char* const values[] = {lcAll, lcCtype, lang};
  for (const char* value : values) {
    if (value != nullptr && value[0] != '\0') {
      return IsUtf8Charset(value);
    }
  }
  return false;
}

void ChooseJapaneseLines(CutterRun& run) {
  switch (run.options.japanese) {
    case JapaneseLines::kUtf8:
      run.utf8Stdout = run.utf8Stderr = true;
      return;
    case JapaneseLines::kShiftJis:
      run.utf8Stdout = run.utf8Stderr = false;
      return;
    case JapaneseLines::kByStream:
      break;
  }
  // Only a terminal shows the lines to a reader; a pipe or a file keeps the
  // Shift_JIS bytes that scripts know.
  const bool utf8Locale =
      LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  run.utf8Stdout = utf8Locale && IsTerminal(stdout);
  run.utf8Stderr = utf8Locale && IsTerminal(stderr);
}

void SetReportedImage(CutterRun& run, const char* path) {
  ShowPath(path, run.shownImage, sizeof run.shownImage);
  run.report.image = path;
}

const char* ReportedImage(const CutterRun& run) {
  return run.shownImage[0] != '\0' ? run.shownImage : "image";
}

// glibc drops a buffer it could not write and may succeed at the next flush,
// so every flush is checked, and the first failure kept.
void FlushStdout(CutterRun& run) {
  int error = 0;
  if (!FlushChecked(stdout, &error)) {
    KeepStdoutError(run, error);
  }
}

void Report(CutterRun& run, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  ReportAs(run, stderr, LineKind::kLine, format, args);
  va_end(args);
}

void ReportImage(CutterRun& run, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  ReportAs(run, stderr, LineKind::kImage, format, args);
  va_end(args);
}

void Note(CutterRun& run, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // Unsaid under -q, but the document stays as it is without it.
  ReportAs(run, run.options.quiet ? nullptr : stderr, LineKind::kNote, format, args);
  va_end(args);
}

void ReportLine(CutterRun& run, const char* format, ...) {
  FlushStdout(run);
  std::va_list args;
  va_start(args, format);
  WriteFormatted(run, stderr, "", format, args, LineKind::kLine);
  va_end(args);
}

void ReportJapanese(CutterRun& run, const char* shiftJis, const char* utf8) {
  FlushStdout(run);
  WriteJapanese(run, stderr, shiftJis, utf8);
  // The document is UTF-8 whatever -u says.
  KeepLine(run, utf8, 0, LineKind::kLine);
}

void Progress(CutterRun& run, const char* format, ...) {
  if (run.options.quiet || run.options.json) {
    return;
  }
  std::va_list args;
  va_start(args, format);
  WriteFormatted(run, stdout, "", format, args, LineKind::kLine);
  va_end(args);
}

void ProgressJapanese(CutterRun& run, const char* shiftJis, const char* utf8) {
  if (!run.options.quiet && !run.options.json) {
    WriteJapanese(run, stdout, shiftJis, utf8);
  }
}

void CheckReadError(CutterRun& run) {
  const int error = g_image.GetReadError();
  if (error == 0) {
    return;
  }
  ReportImage(run, kReadErrorFormat, ReportedImage(run), std::strerror(error));
  g_image.ClearReadError();
  run.outcome.failed = true;
}

bool CheckStdout(CutterRun& run) {
  FlushStdout(run);
  if (run.outcome.stdoutError == 0) {
    return true;
  }
  ReportStdoutFailure(stderr, kProgramName, std::strerror(run.outcome.stdoutError));
  return false;
}
