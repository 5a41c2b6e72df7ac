#include "bench/BenchImages.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kDiskHeader = 688;
constexpr std::size_t kTrackTable = 0x20;
constexpr std::size_t kDiskSizeField = 0x1C;
constexpr int kTableEntries = 164;

void PutLe32(Bytes& out, std::size_t at, std::uint64_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

bool WriteAll(std::FILE* file, const std::uint8_t* bytes, std::size_t size) {
  return size == 0 || std::fwrite(bytes, 1, size, file) == size;
}

// One disk of WriteChainImage at the file's current end, `at`.
bool WriteChainDisk(std::FILE* file, std::uint64_t& at, int diskId, int records,
                    std::size_t dataSize, bool distinctIds) {
  ImageSpec spec;
  spec.disks = {MakeDiskB(diskId)};
  Bytes disk = BuildImage(spec);
  const std::uint64_t chainBytes = static_cast<std::uint64_t>(records) * (16 + dataSize);
  const std::uint64_t diskSize = disk.size() + chainBytes;
  if (diskSize > 0xFFFFFFFFu) {
    return false;
  }
  for (int t = 0; t < kTableEntries; ++t) {
    const std::size_t entry = kTrackTable + 4 * static_cast<std::size_t>(t);
    if (disk[entry] != 0 || disk[entry + 1] != 0 || disk[entry + 2] != 0 || disk[entry + 3] != 0) {
      PutLe32(disk, entry, kDiskHeader);
    }
  }
  PutLe32(disk, kDiskSizeField, diskSize);
  if (!WriteAll(file, disk.data(), kDiskHeader)) {
    return false;
  }
  at += kDiskHeader;
  // The headers alone, one at a time, so that the chain is never held in
  // memory; seeking over the data leaves it as a hole.
  const std::vector<SectorSpec> one = MakeChain(distinctIds ? 65536 : 1, 0, 0xFFFF, distinctIds);
  for (int i = 0; i < records; ++i) {
    const SectorSpec& id = one[distinctIds ? static_cast<std::size_t>(i) % one.size() : 0];
    std::uint8_t header[16] = {id.c, id.h, id.r, id.n, 0xFF, 0xFF};
    header[14] = static_cast<std::uint8_t>(dataSize);
    header[15] = static_cast<std::uint8_t>(dataSize >> 8);
    if (!WriteAll(file, header, sizeof header)) {
      return false;
    }
    at += sizeof header + dataSize;
    if (dataSize > 0 && fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) {
      return false;
    }
  }
  if (!WriteAll(file, disk.data() + kDiskHeader, disk.size() - kDiskHeader)) {
    return false;
  }
  at += disk.size() - kDiskHeader;
  return true;
}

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

ImageSpec ListingImage(int disks, int records, std::size_t dataSize) {
  int n = 0;
  while (n < 7 && (std::size_t{128} << n) < dataSize) {
    ++n;
  }
  if ((std::size_t{128} << n) != dataSize) {
    n = 0;
  }
  ImageSpec spec;
  for (int d = 0; d < disks; ++d) {
    DiskSpec disk;
    disk.name = "LISTED " + std::to_string(d);
    for (int t = 0; t < kTableEntries; ++t) {
      std::vector<SectorSpec> sectors;
      for (int k = 0; k < records; ++k) {
        const int r = (k + 1) % 256;
        sectors.push_back(MakeSector(
            t / 2, t % 2, r, n,
            MakeData(dataSize, [d, t, r](std::size_t i) { return PatternByte(d, t, r, i); })));
      }
      disk.tracks.push_back(MakeTrack(t, std::move(sectors)));
    }
    spec.disks.push_back(std::move(disk));
  }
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

std::uint64_t WriteChainImage(const std::string& path, int disks, int records, std::size_t dataSize,
                              bool distinctIds) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  std::uint64_t at = 0;
  bool written = true;
  for (int d = 0; d < disks && written; ++d) {
    written = WriteChainDisk(file, at, d, records, dataSize, distinctIds);
  }
  return std::fclose(file) == 0 && written ? at : 0;
}
