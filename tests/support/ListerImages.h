// Images that the plain and the JSON tests of d88ls both list, and the run
// that lists them.
#ifndef TESTS_SUPPORT_LISTERIMAGES_H
#define TESTS_SUPPORT_LISTERIMAGES_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

constexpr std::uint32_t kHeader = 688;
constexpr std::uint32_t kRecordHeader = 16;

inline SectorSpec Sector(int c, int h, int r, int n, std::size_t dataSize) {
  return MakeSector(c, h, r, n, FilledData(dataSize, static_cast<std::uint8_t>(r)));
}

inline TrackSpec SmallTrack(int index, int records) {
  return StandardTrack(index, 1, records, 0,
                       [](int r, std::size_t) { return static_cast<std::uint8_t>(r); });
}

// The marks a record's header may carry, and the fields the writer would
// otherwise fill in from the track.
inline SectorSpec Marked(SectorSpec sector, std::uint8_t deleted, std::uint8_t status,
                         std::optional<std::uint16_t> sectorCount = {}, std::uint8_t density = 0) {
  sector.deleted = deleted;
  sector.status = status;
  sector.sectorCount = sectorCount;
  sector.density = density;
  return sector;
}

inline DiskSpec HeaderOnly(const std::string& name, std::uint8_t media) {
  DiskSpec disk;
  disk.name = name;
  disk.mediaType = media;
  return disk;
}

// Disk "CROWDED": one track of `records` empty records, R 1, 2, ... (mod 256).
inline DiskSpec CrowdedDisk(int records) {
  std::vector<SectorSpec> sectors;
  for (int k = 0; k < records; ++k) {
    sectors.push_back(Sector(0, 0, (k + 1) % 256, 0, 0));
  }
  DiskSpec disk = HeaderOnly("CROWDED", 0);
  disk.tracks = {MakeTrack(0, sectors)};
  return disk;
}

// The images whose listing cannot be written to a full standard output: none
// to list, and more than the listing's buffer holds.
inline std::vector<std::pair<const char*, Bytes>> StdoutFullImages() {
  return {{"EmptyFile", Bytes()},
          {"DiskSet", BuildImage(ImageOf({MakeDiskB(1, 79), MakeDiskA(2, 79)}))}};
}

// d88ls with `options` on `image`, written as "image.d88" in `dir`.
inline ToolResult ListImageFile(const ScratchDir& dir, const Bytes& image,
                                std::vector<std::string> options = {}) {
  dir.Write("image.d88", image);
  options.push_back("image.d88");
  return RunTool(D88LS_PATH, options, dir.Path());
}

// `text` with each "PATH" in it replaced by "image.d88".
inline std::string WithImagePath(std::string text) {
  for (auto at = text.find("PATH"); at != std::string::npos; at = text.find("PATH", at)) {
    text.replace(at, 4, "image.d88");
  }
  return text;
}

// Where a disk and its tracks lie in an image built from a spec whose track
// offsets are not overridden: records follow the 688-byte header in the order
// they are described, disks follow one another.
struct TrackPlace {
  const TrackSpec* track;
  std::uint32_t offset;  // the table entry
};
struct DiskPlace {
  const DiskSpec* disk;
  std::uint64_t offset;
  std::uint32_t size;              // the size field
  std::vector<TrackPlace> tracks;  // by track index, as d88ls lists them
};

inline std::vector<DiskPlace> PlacesOf(const ImageSpec& spec) {
  std::vector<DiskPlace> places;
  std::uint64_t diskOffset = 0;
  for (const DiskSpec& disk : spec.disks) {
    DiskPlace place{&disk, diskOffset, 0, {}};
    std::uint32_t at = kHeader;
    for (const TrackSpec& track : disk.tracks) {
      place.tracks.push_back({&track, at});
      for (const SectorSpec& s : track.sectors) {
        at += kRecordHeader + static_cast<std::uint32_t>(s.data.size());
      }
    }
    place.size =
        disk.diskSize ? *disk.diskSize : at + static_cast<std::uint32_t>(disk.trailing.size());
    std::stable_sort(
        place.tracks.begin(), place.tracks.end(),
        [](const TrackPlace& a, const TrackPlace& b) { return a.track->index < b.track->index; });
    diskOffset += place.size;
    places.push_back(place);
  }
  return places;
}

// Where the sparse image of FarImage puts its far track and its second disk.
constexpr std::uint32_t kFarDiskSize = 0xFFFFFFFFu;
constexpr std::uint32_t kFarTrack = 0x80000000u;

// Disks and tracks past 2^31 and 2^32 bytes, in a sparse file at `path`: disk
// "HUGE" of size 2^32 - 1 whose track 0 (one record 0-0-7-0 of no data) lies
// at 2^31, then disk "FAR" of one track of one record 0-0-1-0 of 128 bytes.
inline bool WriteFarImage(const std::string& path) {
  DiskSpec first = HeaderOnly("HUGE", 0x00);
  first.diskSize = kFarDiskSize;
  first.trackOffsetOverrides = {{0, kFarTrack}};
  const Bytes firstHeader = BuildImage(ImageOf({first}));

  DiskSpec far = HeaderOnly("FAR", 0x00);
  far.tracks = {SmallTrack(0, 1)};
  const Bytes second = BuildImage(ImageOf({far}));

  DiskSpec holder;
  holder.tracks = {MakeTrack(0, {Sector(0, 0, 7, 0, 0)})};
  const Bytes farTrackImage = BuildImage(ImageOf({holder}));
  const Bytes farRecord(farTrackImage.begin() + kHeader, farTrackImage.end());

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const auto put = [file](std::uint64_t at, const Bytes& bytes) {
    return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 &&
           std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  };
  const bool written =
      put(0, firstHeader) && put(kFarTrack, farRecord) && put(kFarDiskSize, second);
  return std::fclose(file) == 0 && written;
}

// MinGW's "printf" archetype is msvcrt's, which lacks %zu; the C++ library
// there uses the C99 printf family, which has it.
#if defined(__MINGW32__)
inline std::string Format(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
inline std::string Format(const char* format, ...) {
  char buffer[256];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The documented line formats, filled in from what a test put into an image.
inline std::string DiskLine(int index, unsigned long long offset, unsigned long size,
                            unsigned media, int tracks, const std::string& name,
                            unsigned writeProtect = 0) {
  return Format("disk %d offset %llu size %lu media 0x%02X tracks %d wp 0x%02X name \"", index,
                offset, size, media, tracks, writeProtect) +
         name + "\"\n";
}

// True when nothing in the record's header is unusual: the data size is its
// size code's, with no deleted-data mark and no FDC error. The marks that the
// others get are written out literally in the listing cases below.
inline bool IsPlainRecord(const SectorSpec& s) {
  const std::size_t size = s.dataSize ? *s.dataSize : s.data.size();
  return s.n <= 7 && size == std::size_t{128} << s.n && s.deleted == 0 && s.status == 0;
}

inline std::string TrackLine(int track, unsigned long offset,
                             const std::vector<SectorSpec>& sectors) {
  const int c = track / 2;
  const int h = track % 2;
  std::string ids;
  int mismatched = 0;
  for (const SectorSpec& s : sectors) {
    const bool foreign = s.c != c || s.h != h;
    mismatched += foreign ? 1 : 0;
    EXPECT_TRUE(IsPlainRecord(s)) << "ListingOf is for records without marks";
    ids += Format(" %d-%d-%d-%d%s", s.c, s.h, s.r, s.n, foreign ? "*" : "");
  }
  return Format("track %3d offset %7lu c %2d h %d records %2d mismatch %2d ids", track, offset, c,
                h, static_cast<int>(sectors.size()), mismatched) +
         ids + "\n";
}

// The listing of a sound image (no overridden fields), worked out from the
// layout rules of the format.
inline std::string ListingOf(const ImageSpec& spec) {
  std::string text;
  int index = 0;
  for (const DiskPlace& place : PlacesOf(spec)) {
    const DiskSpec& disk = *place.disk;
    text += DiskLine(index++, place.offset, place.size, disk.mediaType,
                     static_cast<int>(disk.tracks.size()), disk.name, disk.writeProtect);
    for (const TrackPlace& track : place.tracks) {
      text += TrackLine(track.track->index, track.offset, track.track->sectors);
    }
  }
  return text;
}

#endif  // TESTS_SUPPORT_LISTERIMAGES_H
