#include "bench/BenchImages.h"

#include <algorithm>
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

// IDs with N 0xFE (no lookup asks for it) that a table hash with no seed,
// (id * 0x85EBCA6B) ^ (that >> 15) taken modulo 4,096, puts into one slot.
std::vector<std::uint32_t> CollidingIds(int wanted) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t low = 0; low < (1u << 24) && static_cast<int>(ids.size()) < wanted; ++low) {
    const std::uint32_t id = low | 0xFEu << 24;
    std::uint32_t hash = id * 0x85EBCA6Bu;
    hash ^= hash >> 15;
    if ((hash & 4095u) == 0) {
      ids.push_back(id);
    }
  }
  return ids;
}

// The ID MakeChain gives its record k with distinct IDs, and past its 65,536
// IDs, C, H and R from k's bytes with an N of 0xFD.
std::uint32_t ChainId(int k) {
  if (k >= 65536) {
    return (static_cast<std::uint32_t>(k) & 0xFFFFFFu) | 0xFDu << 24;
  }
  return static_cast<std::uint32_t>(k & 0xFF) | (0xF0u | ((k >> 8) & 0x0F)) << 8 |
         (0xF0u | ((k >> 12) & 0x0F)) << 16 | 0xFEu << 24;
}

// One of the distinct IDs only when there are more than 4,343 of them.
constexpr std::uint32_t kRunId = 0xFEF1F0F7u;

// Record g of a family chain. Counts of 0xFFFF, then of 1 from record
// 60,000 on, so that no index a search reaches them at is the count - 1;
// `changing` makes every other count 1 more or less (65,534, or 2), which
// ends no search either where a search meets it.
bool WriteFamilyChain(std::FILE* file, std::uint64_t& at, const Family& family,
                      const std::vector<std::uint32_t>& colliding) {
  const int total = family.distinct + family.records;
  for (int g = 0; g < total; ++g) {
    std::uint32_t id = 0;
    if (g < family.distinct) {
      id = family.colliding ? colliding[static_cast<std::size_t>(g)] : ChainId(g);
    } else {
      id = family.colliding ? colliding[static_cast<std::size_t>(g % 2)] : kRunId;
    }
    const int lower = family.changing ? g % 2 : 0;
    const auto count = static_cast<std::uint16_t>(g < 60000 ? 0xFFFF - lower : 1 + lower);
    std::uint8_t header[16] = {
        static_cast<std::uint8_t>(id),       static_cast<std::uint8_t>(id >> 8),
        static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 24),
        static_cast<std::uint8_t>(count),    static_cast<std::uint8_t>(count >> 8)};
    header[14] = static_cast<std::uint8_t>(family.dataSize);
    header[15] = static_cast<std::uint8_t>(family.dataSize >> 8);
    if (!WriteAll(file, header, sizeof header)) {
      return false;
    }
    at += sizeof header + family.dataSize;
    if (family.dataSize > 0 && fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0) {
      return false;
    }
  }
  return true;
}

// A disk header whose name reads as a sector header: an ID no lookup asks for,
// a sector count of 0xFFFF and data that cover the rest of the header.
void MakeBridgeName(Bytes& header) {
  const std::uint8_t name[16] = {0xF1,
                                 0xF1,
                                 0xF1,
                                 0xFE,
                                 0xFF,
                                 0xFF,
                                 'B',
                                 'R',
                                 'I',
                                 'D',
                                 'G',
                                 'E',
                                 ' ',
                                 ' ',
                                 static_cast<std::uint8_t>(kDiskHeader - 16),
                                 static_cast<std::uint8_t>((kDiskHeader - 16) >> 8)};
  std::copy(name, name + 16, header.begin());
}

// Points every present track of the header at `offset`.
void PointTracks(Bytes& header, std::uint32_t offset) {
  for (int t = 0; t < kTableEntries; ++t) {
    const std::size_t entry = kTrackTable + 4 * static_cast<std::size_t>(t);
    if (header[entry] != 0 || header[entry + 1] != 0 || header[entry + 2] != 0 ||
        header[entry + 3] != 0) {
      PutLe32(header, entry, offset);
    }
  }
}

// One disk with a chain of its own: header, chain, real tracks.
bool WriteFamilyDisk(std::FILE* file, std::uint64_t& at, int diskId, const Family& family,
                     const std::vector<std::uint32_t>& colliding, bool bridgeName) {
  ImageSpec spec;
  spec.disks = {MakeDiskB(diskId)};
  Bytes disk = BuildImage(spec);
  const std::uint64_t chainBytes =
      static_cast<std::uint64_t>(family.distinct + family.records) * (16 + family.dataSize);
  const std::uint64_t diskSize = disk.size() + chainBytes;
  if (diskSize > 0xFFFFFFFFu) {
    return false;
  }
  PointTracks(disk, kDiskHeader);
  PutLe32(disk, kDiskSizeField, diskSize);
  if (bridgeName) {
    MakeBridgeName(disk);
  }
  if (!WriteAll(file, disk.data(), kDiskHeader)) {
    return false;
  }
  at += kDiskHeader;
  if (!WriteFamilyChain(file, at, family, colliding)) {
    return false;
  }
  if (!WriteAll(file, disk.data() + kDiskHeader, disk.size() - kDiskHeader)) {
    return false;
  }
  at += disk.size() - kDiskHeader;
  return true;
}

}  // namespace

std::uint64_t WriteFamilyImage(const std::string& path, const Family& family) {
  const std::vector<std::uint32_t> colliding =
      family.colliding ? CollidingIds(family.distinct > 2 ? family.distinct : 2)
                       : std::vector<std::uint32_t>{};
  if (family.colliding && static_cast<int>(colliding.size()) < family.distinct) {
    return 0;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return 0;
  }
  std::uint64_t at = 0;
  bool written = true;
  for (int d = 0; d < family.disks && written; ++d) {
    const bool last = d == family.disks - 1;
    if (family.shared && !last) {
      // A bare header: its tracks start at the next disk's header.
      ImageSpec spec;
      spec.disks = {MakeDiskB(0)};
      Bytes header = BuildImage(spec);
      header.resize(kDiskHeader);
      PointTracks(header, kDiskHeader);
      PutLe32(header, kDiskSizeField, kDiskHeader);
      MakeBridgeName(header);
      written = WriteAll(file, header.data(), header.size());
      at += kDiskHeader;
    } else {
      written = WriteFamilyDisk(file, at, family.shared ? 0 : d, family, colliding, family.shared);
    }
  }
  return std::fclose(file) == 0 && written ? at : 0;
}

ImageSpec FamilyTwin(const Family& family) {
  ImageSpec spec;
  for (int d = 0; d < family.disks; ++d) {
    spec.disks.push_back(MakeDiskB(family.shared ? 0 : d));
  }
  return spec;
}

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
