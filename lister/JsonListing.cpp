#include "lister/JsonListing.h"

#include <cstring>

#include "lister/ListerName.h"
#include "lister/TrackRecords.h"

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

// A disk name's bytes: up to its first NUL, kDiskNameLength at most.
std::size_t NameLength(const char* name) {
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(kDiskNameLength) && name[length] != '\0') {
    ++length;
  }
  return length;
}

// "name":
void PutKey(Listing& listing, const char* key) {
  Put(listing, '"');
  PutText(listing, key);
  PutLiteral(listing, "\":");
}

void PutMember(Listing& listing, const char* key, unsigned long long value) {
  Put(listing, ',');
  PutKey(listing, key);
  PutNumber(listing, value);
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
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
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

// The characters of PutJsonText, without the quotes around them.
void PutTextCharacters(Listing& listing, const char* text, std::size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t at = 0;
  while (at < length) {
    const unsigned char byte = bytes[at];
    const std::size_t step = SequenceLength(bytes + at, length - at);
    if (step == 0) {
      PutLiteral(listing, "\xEF\xBF\xBD");
      ++at;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      Put(listing, '\\');
      Put(listing, static_cast<char>(byte));
    } else if (byte < 0x20 || byte == 0x7F) {
      PutEscapedByte(listing, byte);
    } else {
      PutBytes(listing, text + at, step);
    }
    at += step;
  }
}

// The bytes as a string of two hex digits each.
void PutHexString(Listing& listing, const char* bytes, std::size_t length) {
  Put(listing, '"');
  for (std::size_t i = 0; i < length; ++i) {
    PutHexByte(listing, static_cast<unsigned char>(bytes[i]));
  }
  Put(listing, '"');
}

void PutRecord(Listing& listing, const unsigned char* header) {
  PutLiteral(listing, "{\"c\":");
  PutNumber(listing, header[kSectorCOffset]);
  PutMember(listing, "h", header[kSectorHOffset]);
  PutMember(listing, "r", header[kSectorROffset]);
  PutMember(listing, "n", header[kSectorNOffset]);
  PutMember(listing, "sectors", static_cast<unsigned>(DecodeLe16(header + kSectorCountOffset)));
  PutMember(listing, "size", static_cast<unsigned>(DecodeLe16(header + kSectorDataSizeOffset)));
  PutMember(listing, "deleted", header[kSectorDeletedOffset]);
  PutMember(listing, "status", header[kSectorStatusOffset]);
  Put(listing, '}');
}

void PutTrack(Listing& listing, D88Image& image, int track, bool inData) {
  TrackRecords records;
  ReadTrackRecords(image, track, records);
  PutLiteral(listing, "{\"index\":");
  PutNumber(listing, static_cast<unsigned>(track));
  PutMember(listing, "offset", image.GetTrackOffset(track));
  PutMember(listing, "c", static_cast<unsigned>(track / 2));
  PutMember(listing, "h", static_cast<unsigned>(track % 2));
  if (inData) {
    PutLiteral(listing, ",\"entry_in_data\":true");
  }
  // A full array may have cut the track short, as "+" says in the plain listing.
  PutText(listing, records.full ? ",\"records_full\":true" : ",\"records_full\":false");
  PutLiteral(listing, ",\"records\":[");
  for (int i = 0; i < records.count; ++i) {
    if (i > 0) {
      Put(listing, ',');
    }
    PutRecord(listing, records.headers + i * kSectorHeaderSize);
  }
  PutLiteral(listing, "]}");
}

}  // namespace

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
  PutTextCharacters(listing, text, length);
  Put(listing, '"');
}

void BeginJsonDocument(Listing& listing) {
  Put(listing, '[');
}

void EndJsonDocument(Listing& listing) {
  PutLiteral(listing, "\n]\n");
}

void BeginJsonImage(Listing& listing, const char* path, int position) {
  PutText(listing, position > 0 ? ",\n{" : "\n{");
  PutKey(listing, "path");
  const std::size_t length = std::strlen(path);
  PutJsonText(listing, path, length);
  if (!IsValidUtf8(path, length)) {
    Put(listing, ',');
    PutKey(listing, "path_hex");
    PutHexString(listing, path, length);
  }
}

void PutJsonError(Listing& listing, const char* reason, std::size_t length) {
  Put(listing, ',');
  PutKey(listing, "error");
  PutJsonText(listing, reason, length);
}

void BeginJsonDisks(Listing& listing) {
  PutLiteral(listing, ",\"disks\":[");
}

void EndJsonDisks(Listing& listing) {
  PutLiteral(listing, "\n]");
}

void PutJsonDisk(Listing& listing, D88Image& image, int index, std::uint64_t missing,
                 int position) {
  PutText(listing, position > 0 ? ",\n{\"index\":" : "\n{\"index\":");
  PutNumber(listing, static_cast<unsigned>(index));
  PutMember(listing, "offset", image.GetDiskOffset(index));
  PutMember(listing, "size", image.GetDiskSize());
  PutMember(listing, "media", static_cast<unsigned>(image.GetMediaType()));
  PutMember(listing, "write_protect", static_cast<unsigned>(image.GetWriteProtect()));
  PutMember(listing, "short", missing);
  const int entries = TableEntries(image);
  PutMember(listing, "table_entries", static_cast<unsigned>(entries));
  Put(listing, ',');
  PutKey(listing, "name");
  const char* name = image.GetDiskName();
  PutJsonName(listing, name);
  Put(listing, ',');
  PutKey(listing, "name_hex");
  PutHexString(listing, name, NameLength(name));
  PutLiteral(listing, ",\"tracks\":[");
  bool first = true;
  for (int t = 0; t < kTrackCount && !listing.failed; ++t) {
    if (image.IsTrackPresent(t)) {
      PutText(listing, first ? "\n" : ",\n");
      first = false;
      PutTrack(listing, image, t, t >= entries);
    }
  }
  PutLiteral(listing, "]}");
}

void EndJsonImage(Listing& listing, const ImageReports& reports, int from) {
  PutLiteral(listing, ",\"warnings\":[");
  const std::size_t shownLength = std::strlen(reports.shown);
  for (int i = from; i < reports.count; ++i) {
    if (i > from) {
      Put(listing, ',');
    }
    // The line's parts as they went to standard error; its line feed ends the
    // line there, not the string.
    const char* tail = reports.tails[i];
    std::size_t tailLength = std::strlen(tail);
    if (tailLength > 0 && tail[tailLength - 1] == '\n') {
      --tailLength;
    }
    Put(listing, '"');
    PutLiteral(listing, kProgramName);
    PutLiteral(listing, ": ");
    if (reports.warning[i]) {
      PutLiteral(listing, kWarningLead);
    }
    PutTextCharacters(listing, reports.shown, shownLength);
    PutTextCharacters(listing, tail, tailLength);
    Put(listing, '"');
  }
  PutLiteral(listing, "]}");
}
