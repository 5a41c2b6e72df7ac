// Paths and disk names from outside, as the tools' messages and listings show
// them.
#include <gtest/gtest.h>

#include <string>

#include "console/ShownText.h"

namespace {

struct ShownCase {
  const char* label;
  std::string path;
  // Bytes ShowPath may use, its closing NUL included: with 8, seven characters fit whole, while
  // eight become four and the three-dot mark.
  std::size_t room;
  std::string shown;
};

class ShowPathTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ShowPathTest, EscapesControlBytesOnlyAndCutsWhatDoesNotFit) {
  const ShownCase& c = GetParam();
  std::string dest(c.room + 1, '#');  // one guard byte past the room
  ShowPath(c.path.c_str(), dest.data(), c.room);
  // Reading up to the NUL also checks that there is one: without it the guard byte would join the
  // text and the comparison would fail.
  EXPECT_EQ(std::string(dest.c_str()), c.shown);
  EXPECT_EQ(dest[c.room], '#') << "wrote past its room";
}

const ShownCase kShownCases[] = {
    {"Plain", "disks/set.d88", 64, "disks/set.d88"},
    {"ControlBytes", "\x1b]0;x\x07\x7f\n.d88", 64, "\\x1B]0;x\\x07\\x7F\\x0A.d88"},
    {"ControlEdges", "\x1f \x7e\x1f", 64, "\\x1F \x7e\\x1F"},
    {"BackslashesAndNonAsciiAsTheyAre", "C:\\\xe3\x83\x87.d88", 64, "C:\\\xe3\x83\x87.d88"},
    {"EmptyAsTheShellTakesIt", "", 64, "''"},
    {"ExactFit", "abcdefg", 8, "abcdefg"},
    {"OneTooLong", "abcdefgh", 8, "abcd..."},
    {"EscapeNotSplit", "ab\x01", 6, "ab..."},
    {"RoomForTheMarkOnly", "abcdef", 3, ".."},
    {"RoomForTheNulOnly", "abc", 1, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ShowPathTest, testing::ValuesIn(kShownCases),
                         [](const testing::TestParamInfo<ShownCase>& info) {
                           // The label becomes part of the test's name, so GoogleTest needs it
                           // unique and made of letters, digits or underscores, without spaces.
                           return info.param.label;
                         });

// Stricter than ShowPath: a backslash is doubled, and the double quote and the tested bytes above
// 0x7F become hex escapes too.
TEST(EscapeNameByteTest, KeepsTheListingPlainAscii) {
  const struct {
    unsigned char byte;
    const char* shown;
  } cases[] = {{'A', "A"},      {' ', " "},      {'\\', "\\\\"},  {'"', "\\x22"},
               {0x00, "\\x00"}, {0x1B, "\\x1B"}, {0x1F, "\\x1F"}, {'~', "~"},
               {0x7F, "\\x7F"}, {0x82, "\\x82"}, {0xFF, "\\xFF"}};
  for (const auto& c : cases) {
    char dest[kEscapedByteSize];
    EscapeNameByte(c.byte, dest);
    // The cast makes a failure print the byte as a number, not as a raw character.
    EXPECT_STREQ(dest, c.shown) << static_cast<int>(c.byte);
  }
}

}  // namespace
