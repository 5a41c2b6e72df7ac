#include <gtest/gtest.h>

#include <cstring>

#include "cutter/Cutter.h"

namespace {

TEST(SectorAndTest, LooksAtExactly1024Bytes) {
  unsigned char data[1025];
  std::memset(data, 0xFF, sizeof data);
  EXPECT_EQ(SectorAnd(data), 0xFF);
  data[1024] = 0x00;  // past the blank test
  EXPECT_EQ(SectorAnd(data), 0xFF);
  data[1023] = 0x7F;
  EXPECT_EQ(SectorAnd(data), 0x7F);
}

}  // namespace
