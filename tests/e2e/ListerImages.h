// Images that the plain and the JSON tests of d88ls both list.
#ifndef TESTS_E2E_LISTERIMAGES_H
#define TESTS_E2E_LISTERIMAGES_H

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "testimage/D88Writer.h"

constexpr std::uint32_t kHeader = 688;
constexpr std::uint32_t kRecordHeader = 16;

inline SectorSpec Sector(int c, int h, int r, int n, std::size_t dataSize) {
  return MakeSector(c, h, r, n, FilledData(dataSize, static_cast<std::uint8_t>(r)));
}

inline TrackSpec SmallTrack(int index, int records) {
  return StandardTrack(index, 1, records, 0,
                       [](int r, std::size_t) { return static_cast<std::uint8_t>(r); });
}

inline DiskSpec HeaderOnly(const std::string& name, std::uint8_t media) {
  DiskSpec disk;
  disk.name = name;
  disk.mediaType = media;
  return disk;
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

#endif  // TESTS_E2E_LISTERIMAGES_H
