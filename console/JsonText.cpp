/*
 * Writes JSON keys, numbers and strings onto a Listing, which buffers them and remembers a failed
 * write, so nothing here returns an error. Outside text goes through a UTF-8 check that measures
 * one sequence at a time, and both the writer and the validity test step by that length. Disk
 * names skip the check and are escaped byte by byte, because their bytes need not be UTF-8. Commas
 * and braces between members are mostly the caller's business.
 */
#include "console/JsonText.h"

#include "diskimage/D88Format.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void PutHexByte(Listing& listing, unsigned char byte) {
  Put(listing, kHexDigits[byte >> 4]);
  Put(listing, kHexDigits[byte & 0x0F]);
}

// \u00XX for a byte or a control character.
void PutEscapedByte(Listing& listing, unsigned char byte) {
  PutLiteral(listing, "\\u00");
  PutHexByte(listing, byte);
}

// The bytes after `lead` of a sequence are continuation bytes, the second
// within [low, high]: the ranges that leave out overlong forms, surrogates and
// code points past U+10FFFF.
std::size_t SequenceLength(const unsigned char* bytes, std::size_t length) {
  const unsigned char lead = bytes[0];
  std::size_t need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // `need` counts the bytes after the lead. 0xC0 and 0xC1 are left out because they could only
    // begin overlong forms.
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // E0 80 80 would be an overlong NUL, so after E0 the second byte starts at A0; after ED it
    // stops at 9F, since ED A0 80 is the surrogate U+D800.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end of the text is refused before
  // bytes[1] is read.
  if (length < need + 1 || bytes[1] < low || bytes[1] > high) {
    return 0;
  }
  for (std::size_t i = 2; i <= need; ++i) {
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
      return 0;
    }
  }
  return need + 1;
}

}  // namespace

std::size_t NameLength(const char* name) {
  std::size_t length = 0;
  // The limit is tested before the byte is read, because a name that fills its field has no NUL.
  while (length < static_cast<std::size_t>(kDiskNameLength) && name[length] != '\0') {
    ++length;
  }
  return length;
}

// The key is written without escaping, so it must hold no quote, backslash or control character.
void PutKey(Listing& listing, const char* key) {
  Put(listing, '"');
  PutText(listing, key);
  PutLiteral(listing, "\":");
}

void PutMember(Listing& listing, const char* key, unsigned long long value) {
  // The comma comes first, so this cannot write the first member of an object.
  Put(listing, ',');
  PutKey(listing, key);
  PutNumber(listing, value);
}

void PutJsonCharacters(Listing& listing, const char* text, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t at = 0;
  while (at < length) {
    const unsigned char byte = bytes[at];
    const std::size_t step = SequenceLength(bytes + at, length - at);
    if (step == 0) {
      PutLiteral(listing, "\xEF\xBF\xBD");
      // Only one byte is given up, so the next may start a valid sequence: C3 28 becomes U+FFFD
      // followed by "(".
      ++at;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      Put(listing, '\\');
      Put(listing, static_cast<char>(byte));
    } else if (byte < 0x20 || byte == 0x7F) {
      PutEscapedByte(listing, byte);
    } else {
      // A sequence is copied whole; the two branches above see only ASCII bytes, for which `step`
      // is 1.
      PutBytes(listing, text + at, step);
    }
    at += step;
  }
}

void PutHexString(Listing& listing, const char* bytes, std::size_t length) {
  Put(listing, '"');
  for (std::size_t i = 0; i < length; ++i) {
    PutHexByte(listing, static_cast<unsigned char>(bytes[i]));
  }
  Put(listing, '"');
}

bool IsValidUtf8(const char* text, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t at = 0;
  while (at < length) {
    const std::size_t step = SequenceLength(bytes + at, length - at);
    if (step == 0) {
      return false;
    }
    at += step;
  }
  return true;
}

void PutJsonName(Listing& listing, const char* name) {
  Put(listing, '"');
  const std::size_t length = NameLength(name);
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte == '"' || byte == '\\') {
      Put(listing, '\\');
      Put(listing, static_cast<char>(byte));
    } else if (byte >= 0x20 && byte < 0x7F) {
      Put(listing, static_cast<char>(byte));
    } else {
      PutEscapedByte(listing, byte);
    }
  }
  Put(listing, '"');
}

void PutJsonText(Listing& listing, const char* text, std::size_t length) {
  Put(listing, '"');
  PutJsonCharacters(listing, text, length);
  Put(listing, '"');
}
