// The lines for the user's terminal: redirected, they are the exact bytes;
// on a Windows console, the UTF-16 of the text the bytes encode.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ConsoleOutput.h"

namespace {

// "Disk B を認識しました.\n" in Shift_JIS and in UTF-8, and a path in UTF-8
// ("ディスク/セット.d88").
const std::string kShiftJisLine =
    "Disk B \x82\xf0\x94\x46\x8e\xaf\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n";
const std::string kUtf8Line =
    "Disk B "
    "\xe3\x82\x92\xe8\xaa\x8d\xe8\xad\x98\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f.\n";
const std::string kUtf8Path =
    "\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xb9\xe3\x82\xaf/\xe3\x82\xbb\xe3\x83\x83\xe3\x83\x88.d88";

// Not a console: a file, as when the output is redirected.
TEST(ConsoleOutputTest, RedirectedOutputIsTheExactBytes) {
  for (const auto& [text, encoding] : std::vector<std::pair<std::string, TextEncoding>>{
           {kShiftJisLine, TextEncoding::kShiftJis},
           {kUtf8Line, TextEncoding::kUtf8},
           {"cutting ... PROG\n", TextEncoding::kUtf8}}) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(WriteText(file, text.data(), text.size(), encoding));
    std::rewind(file);
    std::string back(text.size() + 1, '\0');
    back.resize(std::fread(&back[0], 1, back.size(), file));
    EXPECT_EQ(back, text);
    std::fclose(file);
  }
}

#if defined(__GLIBC__)
// Takes none of the bytes and gives no reason.
ssize_t TakeNothing(void*, const char*, size_t) {
  return 0;
}
#endif

// Standard error, flushed at once, takes a text (here an empty one, which
// shows nothing) and says so.
TEST(ConsoleOutputTest, StandardErrorTakesAText) {
  EXPECT_TRUE(WriteText(stderr, "", 0, TextEncoding::kUtf8));
}

// A write that fails without a reason (errno left 0, as a stream of the C
// library's own may do) still gives one.
TEST(ConsoleOutputTest, AFailureWithoutAReasonIsAnInputOutputError) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the stream that fails so is made with glibc's fopencookie";
#else
  std::FILE* stream = fopencookie(nullptr, "w", {nullptr, TakeNothing, nullptr, nullptr});
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::setvbuf(stream, nullptr, _IONBF, 0), 0);
  errno = 0;
  EXPECT_FALSE(WriteText(stream, "cutting ... PROG\n", 17, TextEncoding::kUtf8));
  EXPECT_EQ(errno, EIO);
  std::fclose(stream);
#endif
}

#if defined(_WIN32)
std::wstring Units(const std::string& text, TextEncoding encoding) {
  wchar_t units[256];
  const int count = ConsoleUnits(text.data(), text.size(), encoding, units, 256);
  return std::wstring(units, static_cast<std::size_t>(count));
}
#endif

// Where the conversion is not there, every test of it says why.
#if defined(_WIN32)
#define D88CUT_NEEDS_CONSOLE_CONVERSION()
#else
#define D88CUT_NEEDS_CONSOLE_CONVERSION() \
  GTEST_SKIP() << "only a Windows console is given UTF-16; a POSIX terminal takes the bytes"
#endif

// Each text reads as the same characters, whichever encoding it came in.
TEST(ConsoleOutputTest, ConvertsEachEncodingToTheSameCharacters) {
  D88CUT_NEEDS_CONSOLE_CONVERSION();
#if defined(_WIN32)
  const std::wstring line = L"Disk B \x3092\x8a8d\x8b58\x3057\x307e\x3057\x305f.\n";
  EXPECT_EQ(Units(kShiftJisLine, TextEncoding::kShiftJis), line);
  EXPECT_EQ(Units(kUtf8Line, TextEncoding::kUtf8), line);
  EXPECT_EQ(Units(kUtf8Path, TextEncoding::kUtf8),
            L"\x30c7\x30a3\x30b9\x30af/\x30bb\x30c3\x30c8.d88");
  // "ファイルをオープンできません.\n", the open failure.
  EXPECT_EQ(
      Units("\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93"
            "\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n",
            TextEncoding::kShiftJis),
      L"\x30d5\x30a1\x30a4\x30eb\x3092\x30aa\x30fc\x30d7\x30f3\x3067\x304d\x307e\x305b\x3093.\n");
  // A non-ASCII path in a message with the tool's English words.
  EXPECT_EQ(Units("d88cut: " + kUtf8Path + ": no disk of the set found\n", TextEncoding::kUtf8),
            L"d88cut: \x30c7\x30a3\x30b9\x30af/\x30bb\x30c3\x30c8.d88: no disk of the set found\n");
#endif
}

// A text that does not fit is written as bytes rather than cut; nothing is
// written past the room given.
TEST(ConsoleOutputTest, ATextTooLongIsNotConverted) {
  D88CUT_NEEDS_CONSOLE_CONVERSION();
#if defined(_WIN32)
  wchar_t units[8] = {};
  units[7] = L'#';
  EXPECT_EQ(ConsoleUnits(kUtf8Line.data(), kUtf8Line.size(), TextEncoding::kUtf8, units, 7), 0);
  EXPECT_EQ(units[7], L'#');
  EXPECT_EQ(ConsoleUnits("", 0, TextEncoding::kUtf8, units, 8), 0);
#endif
}

// Bytes that are not valid in their encoding are shown as U+FFFD, not dropped.
TEST(ConsoleOutputTest, InvalidBytesShowAsReplacementCharacters) {
  D88CUT_NEEDS_CONSOLE_CONVERSION();
#if defined(_WIN32)
  EXPECT_EQ(Units("a\xff"
                  "b",
                  TextEncoding::kUtf8),
            L"a\xfffd"
            L"b");
#endif
}

}  // namespace
