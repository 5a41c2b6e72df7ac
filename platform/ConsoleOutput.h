// Lines for the user's terminal: on a Windows console as UTF-16, so that the
// Japanese texts and non-ASCII names read correctly whatever the code page.
#ifndef PLATFORM_CONSOLEOUTPUT_H
#define PLATFORM_CONSOLEOUTPUT_H

#include <cstddef>
#include <cstdio>

// What the bytes of a text are: the Japanese lines in Shift_JIS, or UTF-8
// (paths, plain ASCII, the lines under --utf8).
enum class TextEncoding { kShiftJis, kUtf8 };

// Writes `length` bytes of `text` on `stream`. When the stream is a Windows
// console they are converted from `encoding` and written as UTF-16 with
// WriteConsoleW; everywhere else (a file, a pipe, any POSIX terminal) the bytes
// go as they are, through the stream. False with errno set when the write
// fails; a stream's buffered failure still shows in ferror.
bool WriteText(std::FILE* stream, const char* text, std::size_t length, TextEncoding encoding);

// True when `stream` is a terminal that shows the bytes it is given as they
// are, in the user's locale: a POSIX terminal. False for a file or a pipe, and
// always on Windows, whose console WriteText writes in UTF-16 whatever the
// bytes' encoding, and in the browser, whose page decodes the lines itself.
bool IsTerminal(std::FILE* stream);

#if defined(_WIN32)
// Room for the longest message converted in one piece.
constexpr int kMaxConsoleUnits = 16384;

// `text` as the UTF-16 units a console is given: their count in `dest`, or 0
// when the text is empty, too long for `destSize` units or cannot be converted
// (then the bytes are written as they are). Bytes that are not valid in
// `encoding` become U+FFFD.
int ConsoleUnits(const char* text, std::size_t length, TextEncoding encoding, wchar_t* dest,
                 int destSize);
#endif

#endif  // PLATFORM_CONSOLEOUTPUT_H
