/*
 * Turns text from outside into bytes a terminal can show: ShowPath for a whole path,
 * EscapeNameByte for one byte under stricter rules, both spelling "\xNN" through HexEscape.
 * ShowPath goes over the text twice. The first pass counts what ShowByte would write, and the
 * second copies pieces up to the limit that count sets.
 */
#include "console/ShownText.h"

#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kCutMark[] = "...";

int HexEscape(unsigned char byte, char* dest) {
  dest[0] = '\\';
  dest[1] = 'x';
  dest[2] = kHexDigits[byte >> 4];
  dest[3] = kHexDigits[byte & 0x0F];
  dest[4] = '\0';
  return 4;
}

bool IsControl(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

// The bytes ShowPath writes for `byte`, and their count.
int ShowByte(unsigned char byte, char* piece) {
  if (IsControl(byte)) {
    return HexEscape(byte, piece);
  }
  piece[0] = static_cast<char>(byte);
  piece[1] = '\0';
  return 1;
}

}  // namespace

void ShowPath(const char* path, char* dest, std::size_t destSize) {
  if (destSize == 0) {
    return;
  }
  // An empty name is shown as the shell would take it, not as nothing.
  const char* text = path != nullptr && path[0] != '\0' ? path : "''";
  std::size_t shown = 0;
  char piece[kEscapedByteSize];
  for (const char* p = text; *p != '\0'; ++p) {
    shown += static_cast<std::size_t>(ShowByte(static_cast<unsigned char>(*p), piece));
  }
  // A path too long to show whole keeps room for the cut mark.
  const bool cut = shown >= destSize;
  const std::size_t mark = sizeof kCutMark - 1;
  // With destSize 10, a text that needs 9 bytes is shown whole, and one that needs 10 gets 6 and
  // "...". At 4 or less a cut text leaves only the mark, itself cut to the room.
  const std::size_t limit = !cut ? destSize - 1 : (destSize - 1 > mark ? destSize - 1 - mark : 0);
  std::size_t at = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto length = static_cast<std::size_t>(ShowByte(static_cast<unsigned char>(*p), piece));
    // Stopping before a piece that does not fit keeps an escape from being split.
    if (at + length > limit) {
      break;
    }
    std::memcpy(dest + at, piece, length);
    at += length;
  }
  if (cut) {
    const std::size_t room = destSize - 1 - at;
    const std::size_t take = room < mark ? room : mark;
    std::memcpy(dest + at, kCutMark, take);
    at += take;
  }
  dest[at] = '\0';
}

void EscapeNameByte(unsigned char byte, char* dest) {
  if (byte == '\\') {
    std::memcpy(dest, "\\\\", 3);
  } else if (byte >= 0x20 && byte < 0x7F && byte != '"') {
    dest[0] = static_cast<char>(byte);
    dest[1] = '\0';
  } else {
    HexEscape(byte, dest);
  }
}
