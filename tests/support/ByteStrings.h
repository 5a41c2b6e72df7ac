// Byte strings and lines as the tests put them together and compare them.
#ifndef TESTS_SUPPORT_BYTESTRINGS_H
#define TESTS_SUPPORT_BYTESTRINGS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "testimage/D88Writer.h"

// The byte a test fills a destination with before a read: any byte of it
// that changed past what the read returned is a write out of bounds.
constexpr std::uint8_t kGuardByte = 0xEE;

// True when every byte of `bytes` from `from` on is still kGuardByte.
inline bool GuardIntactFrom(const Bytes& bytes, std::size_t from) {
  return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                     bytes.end(), [](std::uint8_t b) { return b == kGuardByte; });
}

// `length` bytes of `bytes` from `from`.
inline Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t length) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// The parts one after another: bytes, or the records of a track.
template <typename T>
std::vector<T> Join(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const std::vector<T>& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// `size` bytes of the pattern the test images fill sector `r` of `track` with.
inline Bytes DataOf(int tag, int track, int r, std::size_t size) {
  return MakeData(size, [tag, track, r](std::size_t i) { return PatternByte(tag, track, r, i); });
}

// The lines of `text`, without their line feeds; a last line without one counts.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

#endif  // TESTS_SUPPORT_BYTESTRINGS_H
