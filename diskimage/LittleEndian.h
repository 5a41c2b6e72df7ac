// Byte-order independent access to the file's little-endian integers.
#ifndef DISKIMAGE_LITTLEENDIAN_H
#define DISKIMAGE_LITTLEENDIAN_H

#include <cstdint>

inline int DecodeLe16(const unsigned char* bytes) {
  return static_cast<int>(bytes[0] | (static_cast<unsigned>(bytes[1]) << 8));
}

// Sizes and offsets are unsigned 32-bit in the file; an int would turn 2^31
// and above negative.
inline std::uint32_t DecodeLe32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) |
         (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline void EncodeLe16(unsigned char* bytes, std::uint16_t value) {
  bytes[0] = static_cast<unsigned char>(value);
  bytes[1] = static_cast<unsigned char>(value >> 8);
}

inline void EncodeLe32(unsigned char* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  }
}

#endif  // DISKIMAGE_LITTLEENDIAN_H
