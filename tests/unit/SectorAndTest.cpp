#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "cutter/Cutter.h"

namespace {

// 0xFF bytes with one byte changed, ANDed over `length` bytes: only the bytes
// the probe read (at most 1,024) count.
TEST(SectorAndTest, LooksAtTheBytesReadAndNoMoreThan1024) {
  struct Case {
    const char* label;
    int length;
    int changedAt;  // -1: none
    std::uint8_t changedTo;
    std::uint8_t want;
  };
  // clang-format off
  const Case cases[] = {
      // label                       length at    to    want
      {"a whole blank sector",         1024,   -1, 0x00, 0xFF},
      {"past the sector",              1024, 1024, 0x00, 0xFF},
      {"the sector's last byte",       1024, 1023, 0x7F, 0x7F},
      {"more asked than a sector",     1025, 1024, 0x00, 0xFF},
      {"past the bytes read",           100,  100, 0x00, 0xFF},
      {"the last byte read",            100,   99, 0xFE, 0xFE},
      {"one byte read",                   1,    1, 0x00, 0xFF},
      {"the one byte read",               1,    0, 0x0F, 0x0F},
      {"nothing read",                    0,    0, 0x00, 0xFF},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    unsigned char data[1025];
    std::memset(data, 0xFF, sizeof data);
    if (c.changedAt >= 0) {
      data[c.changedAt] = c.changedTo;
    }
    EXPECT_EQ(SectorAnd(data, c.length), c.want);
    EXPECT_EQ(IsBlankSector(data, c.length), c.want == 0xFF);
  }
}

}  // namespace
