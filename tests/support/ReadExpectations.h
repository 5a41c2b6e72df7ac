// What every read of the image into a guarded destination must leave.
#ifndef TESTS_SUPPORT_READEXPECTATIONS_H
#define TESTS_SUPPORT_READEXPECTATIONS_H

#include <gtest/gtest.h>

#include "diskimage/D88Image.h"
#include "tests/support/ByteStrings.h"

// `dest` holds the bytes that arrived and its guard behind them; the image
// tells whether the file ended the read, and no read failed.
inline void ExpectReadLeft(const D88Image& image, const Bytes& dest, const Bytes& arrived,
                           bool hitEnd) {
  Bytes expected = arrived;
  expected.resize(dest.size(), kGuardByte);
  EXPECT_EQ(dest, expected);
  EXPECT_EQ(image.LastReadHitEnd(), hitEnd);
  EXPECT_EQ(image.GetReadError(), 0);
}

#endif  // TESTS_SUPPORT_READEXPECTATIONS_H
