#include "cutter/Reporting.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/ImageMessages.h"
#include "console/ShownText.h"
#include "console/StandardOutput.h"
#include "cutter/Cutter.h"
#include "cutter/Messages.h"
#include "platform/ConsoleOutput.h"

bool g_runFailed = false;
int g_stdoutError = 0;
bool g_quiet = false;
bool g_utf8 = false;

namespace {

// The image's path as messages show it, control bytes escaped.
char g_shownImagePath[kShownPathSize];
// One message, formatted before it is written. Room for two shown paths and
// the words around them.
constexpr std::size_t kMessageSize = 2 * kShownPathSize + 512;
char g_message[kMessageSize];

void KeepStdoutError(int error) {
  if (g_stdoutError == 0) {
    g_stdoutError = error != 0 ? error : EIO;
  }
}

// Writes on `stream` through the console seam. A failure on standard output
// is kept as every other; on standard error there is no one left to tell.
void Write(std::FILE* stream, const char* text, std::size_t length, TextEncoding encoding) {
  if (!WriteText(stream, text, length, encoding) && stream == stdout) {
    KeepStdoutError(errno);
  }
}

// A Japanese line: `shiftJis`, or `utf8` under g_utf8.
void WriteJapanese(std::FILE* stream, const char* shiftJis, const char* utf8) {
  const char* text = g_utf8 ? utf8 : shiftJis;
  Write(stream, text, std::strlen(text), g_utf8 ? TextEncoding::kUtf8 : TextEncoding::kShiftJis);
}

// A formatted line after `lead`, formatted first so that a console takes it
// whole. One too long for g_message (none is) goes straight to the stream,
// whole.
void WriteFormatted(std::FILE* stream, const char* lead, const char* format, std::va_list args) {
  std::va_list again;
  va_copy(again, args);
  const std::size_t leadLength = std::strlen(lead);
  std::memcpy(g_message, lead, leadLength);
  const int length =
      std::vsnprintf(g_message + leadLength, sizeof g_message - leadLength, format, args);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof g_message - leadLength) {
    std::fputs(lead, stream);
    std::vfprintf(stream, format, again);
  } else {
    Write(stream, g_message, leadLength + static_cast<std::size_t>(length), TextEncoding::kUtf8);
  }
  va_end(again);
}

}  // namespace

void StartReporting() {
  g_runFailed = false;
  g_stdoutError = 0;
  g_quiet = false;
  g_utf8 = false;
  g_shownImagePath[0] = '\0';
}

void SetReportedImage(const char* path) {
  ShowPath(path, g_shownImagePath, sizeof g_shownImagePath);
}

const char* ReportedImage() {
  return g_shownImagePath[0] != '\0' ? g_shownImagePath : "image";
}

// glibc drops a buffer it could not write and may succeed at the next flush,
// so every flush is checked, and the first failure kept.
void FlushStdout() {
  int error = 0;
  if (!FlushChecked(stdout, &error)) {
    KeepStdoutError(error);
  }
}

void Report(const char* format, ...) {
  FlushStdout();
  std::va_list args;
  va_start(args, format);
  WriteFormatted(stderr, kReportLead, format, args);
  va_end(args);
}

void ReportLine(const char* format, ...) {
  FlushStdout();
  std::va_list args;
  va_start(args, format);
  WriteFormatted(stderr, "", format, args);
  va_end(args);
}

void ReportJapanese(const char* shiftJis, const char* utf8) {
  FlushStdout();
  WriteJapanese(stderr, shiftJis, utf8);
}

void Progress(const char* format, ...) {
  if (g_quiet) {
    return;
  }
  std::va_list args;
  va_start(args, format);
  WriteFormatted(stdout, "", format, args);
  va_end(args);
}

void ProgressJapanese(const char* shiftJis, const char* utf8) {
  if (!g_quiet) {
    WriteJapanese(stdout, shiftJis, utf8);
  }
}

void CheckReadError() {
  const int error = g_image.GetReadError();
  if (error == 0) {
    return;
  }
  Report(kReadErrorFormat, ReportedImage(), std::strerror(error));
  g_image.ClearReadError();
  g_runFailed = true;
}

bool CheckStdout() {
  FlushStdout();
  if (g_stdoutError == 0) {
    return true;
  }
  ReportStdoutFailure(stderr, kToolName, std::strerror(g_stdoutError));
  return false;
}
