#include "bench/BenchImages.h"

#include <cstdint>

namespace {

// IDs no probe and no cut asks for: R 0x40 and up.
constexpr int kExtraFirstR = 0x40;
constexpr int kExtraSizeCode = 1;

void AddExtraRecords(DiskSpec& disk, int diskId, int extraRecords) {
  if (extraRecords <= 0) {
    return;
  }
  for (TrackSpec& track : disk.tracks) {
    const int t = track.index;
    TrackSpec extra = StandardTrack(
        t, kExtraFirstR, extraRecords, kExtraSizeCode,
        [diskId, t](int r, std::size_t i) { return PatternByte(diskId + 1000, t, r, i); });
    extra.sectors.insert(extra.sectors.end(), track.sectors.begin(), track.sectors.end());
    track.sectors = std::move(extra.sectors);
  }
}

}  // namespace

ImageSpec LookupImage(int tracks, int records) {
  DiskSpec disk;
  disk.name = "LOOKUP";
  for (int t = 0; t < tracks; ++t) {
    disk.tracks.push_back(StandardTrack(
        t, 1, records, 1, [t](int r, std::size_t i) { return PatternByte(0, t, r, i); }));
  }
  ImageSpec spec;
  spec.disks.push_back(std::move(disk));
  return spec;
}

ImageSpec DiskSetImage(DiskMix mix, int disks, int extraRecords) {
  ImageSpec spec;
  for (int d = 0; d < disks; ++d) {
    const int kind = mix == DiskMix::kOnlyB ? 0 : d % 3;
    DiskSpec disk = kind == 0 ? MakeDiskB(d) : kind == 1 ? MakeDiskA(d) : MakeDiskD(d);
    AddExtraRecords(disk, d, extraRecords);
    spec.disks.push_back(std::move(disk));
  }
  return spec;
}

std::size_t WriteImage(const std::string& path, const ImageSpec& spec) {
  const Bytes bytes = BuildImage(spec);
  return WriteFileBytes(path, bytes) ? bytes.size() : 0;
}
