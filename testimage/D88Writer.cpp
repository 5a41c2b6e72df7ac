/*
 * Turns plain descriptions of disks into D88 bytes. BuildDisk appends to one growing buffer, so an
 * offset is the buffer's size at that moment, and BuildImage joins the disks, adds trailing bytes
 * and cuts last. Overrides change the stored fields but not the layout, so a header can disagree
 * with the bytes behind it. The helpers below fill such descriptions with contents that can be
 * computed again from disk, track, sector and position.
 */
#include "testimage/D88Writer.h"

#include <cstdio>
#include <utility>

#include "diskimage/LittleEndian.h"

namespace {

// The layout is restated here rather than taken from diskimage/D88Format.h on
// purpose: images built from an independent reading of the format check the
// reader's constants instead of sharing their mistakes.
constexpr std::size_t kHeaderSize = 688;
constexpr std::size_t kTrackTableOffset = 0x20;
// The table ends where the header does: 0x20 + 4 * 164 = 32 + 656 = 688.
constexpr int kTracks = 164;

Bytes BuildDisk(const DiskSpec& disk) {
  Bytes out(kHeaderSize, 0);
  // A shorter name is padded by the zeros the header starts with.
  for (std::size_t i = 0; i < disk.name.size() && i < 16; ++i) {
    out[i] = static_cast<std::uint8_t>(disk.name[i]);
  }
  out[0x1A] = disk.writeProtect;
  out[0x1B] = disk.mediaType;
  for (const TrackSpec& track : disk.tracks) {
    // An index outside the table still has its sectors written, only without an entry. When two
    // tracks share an index, the later one's offset stays.
    if (track.index >= 0 && track.index < kTracks) {
      EncodeLe32(out.data() + kTrackTableOffset + 4 * static_cast<std::size_t>(track.index),
                 static_cast<std::uint32_t>(out.size()));
    }
    const auto count = static_cast<std::uint16_t>(track.sectors.size());
    for (const SectorSpec& sector : track.sectors) {
      const std::size_t at = out.size();
      // The whole 16-byte record header is zeroed first; bytes 9 to 13 are not set below and stay
      // zero.
      out.resize(at + 16, 0);
      out[at] = sector.c;
      out[at + 1] = sector.h;
      out[at + 2] = sector.r;
      out[at + 3] = sector.n;
      EncodeLe16(out.data() + at + 4, sector.sectorCount.value_or(count));
      out[at + 6] = sector.density;
      out[at + 7] = sector.deleted;
      out[at + 8] = sector.status;
      // Only the size field follows the override: the data appended next keeps its real length.
      EncodeLe16(out.data() + at + 14,
                 sector.dataSize.value_or(static_cast<std::uint16_t>(sector.data.size())));
      out.insert(out.end(), sector.data.begin(), sector.data.end());
    }
  }
  // After the tracks, so that an override replaces the real offset; it can also fill the slot of a
  // track that was not written.
  for (const auto& entry : disk.trackOffsetOverrides) {
    if (entry.first >= 0 && entry.first < kTracks) {
      EncodeLe32(out.data() + kTrackTableOffset + 4 * static_cast<std::size_t>(entry.first),
                 entry.second);
    }
  }
  out.insert(out.end(), disk.trailing.begin(), disk.trailing.end());
  // Filled in last, because the default length takes in the trailing bytes as well.
  EncodeLe32(out.data() + 0x1C, disk.diskSize.value_or(static_cast<std::uint32_t>(out.size())));
  return out;
}

}  // namespace

ImageSpec ImageOf(std::vector<DiskSpec> disks, std::optional<std::size_t> cutAt) {
  ImageSpec spec;
  spec.disks = std::move(disks);
  spec.cutAt = cutAt;
  return spec;
}

Bytes BuildImage(const ImageSpec& spec) {
  Bytes out;
  for (const DiskSpec& disk : spec.disks) {
    const Bytes bytes = BuildDisk(disk);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  out.insert(out.end(), spec.trailing.begin(), spec.trailing.end());
  // A cut at or past the end changes nothing: resize would otherwise pad the image with zeros.
  if (spec.cutAt && *spec.cutAt < out.size()) {
    out.resize(*spec.cutAt);
  }
  return out;
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  // An empty vector's data() may be null, which fwrite must not be given.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the condition so that the file is closed after a failed write too; its
  // own result counts because it flushes what is still buffered.
  return std::fclose(file) == 0 && written;
}

Bytes MakeData(std::size_t size, const std::function<std::uint8_t(std::size_t)>& fill) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = fill(i);
  }
  return data;
}

Bytes FilledData(std::size_t size, std::uint8_t value) {
  return Bytes(size, value);
}

SectorSpec MakeSector(int c, int h, int r, int n, Bytes data) {
  SectorSpec sector;
  sector.c = static_cast<std::uint8_t>(c);
  sector.h = static_cast<std::uint8_t>(h);
  sector.r = static_cast<std::uint8_t>(r);
  sector.n = static_cast<std::uint8_t>(n);
  sector.data = std::move(data);
  return sector;
}

TrackSpec MakeTrack(int index, std::vector<SectorSpec> sectors) {
  TrackSpec track;
  track.index = index;
  track.sectors = std::move(sectors);
  return track;
}

std::vector<SectorSpec> MakeChain(int records, std::size_t dataSize, std::uint16_t sectorCount,
                                  bool distinctIds) {
  std::vector<SectorSpec> chain;
  for (int i = 0; i < records; ++i) {
    const int k = distinctIds ? i : 0;
    // The 16 low bits of k are spread over C (8), H (4) and R (4): k = 0x1234 gives C 0x34, H
    // 0xF2, R 0xF1. From 65,536 on the IDs repeat.
    SectorSpec sector = MakeSector(k & 0xFF, 0xF0 | ((k >> 8) & 0x0F), 0xF0 | ((k >> 12) & 0x0F),
                                   0xFE, FilledData(dataSize, 0));
    sector.sectorCount = sectorCount;
    chain.push_back(std::move(sector));
  }
  return chain;
}

TrackSpec StandardTrack(int index, int firstR, int count, int n,
                        const std::function<std::uint8_t(int r, std::size_t i)>& fill) {
  TrackSpec track;
  track.index = index;
  // Size code 1 gives 256 bytes, 3 gives 1,024.
  const std::size_t size = std::size_t{128} << n;
  for (int k = 0; k < count; ++k) {
    SectorSpec sector;
    sector.c = static_cast<std::uint8_t>(index / 2);
    sector.h = static_cast<std::uint8_t>(index % 2);
    sector.r = static_cast<std::uint8_t>(firstR + k);
    sector.n = static_cast<std::uint8_t>(n);
    // fill gets R as an int, before the narrowing to a byte that the ID goes through.
    const int r = firstR + k;
    sector.data = MakeData(size, [&fill, r](std::size_t i) { return fill(r, i); });
    track.sectors.push_back(sector);
  }
  return track;
}

TrackSpec PatternTrack(int diskId, int index, int count, int n) {
  return StandardTrack(index, 1, count, n, [diskId, index](int r, std::size_t i) {
    return PatternByte(diskId, index, r, i);
  });
}

std::uint8_t PatternByte(int disk, int track, int r, std::size_t i) {
  // Mixed so that neighbouring sectors and offsets never repeat each other.
  const std::uint32_t x = static_cast<std::uint32_t>(disk) * 2654435761u +
                          static_cast<std::uint32_t>(track) * 40503u +
                          static_cast<std::uint32_t>(r) * 9973u + static_cast<std::uint32_t>(i);
  // Folds the upper bytes into the lowest. Disk 1, track 0, R 1, offset 0: x = 0x9E37A0A6, and
  // 0xA6 ^ 0xA0 ^ 0x37 = 0x31. The unsigned sum may wrap, which is well defined.
  return static_cast<std::uint8_t>(x ^ (x >> 8) ^ (x >> 16));
}

DiskSpec PatternDisk(const char* name, int diskId, int lastTrack, int sectors, int n) {
  DiskSpec disk;
  disk.name = name;
  // Stops at the table's last slot, 163, whatever lastTrack says; a negative lastTrack gives a
  // disk without tracks.
  for (int t = 0; t <= lastTrack && t < kTracks; ++t) {
    disk.tracks.push_back(PatternTrack(diskId, t, sectors, n));
  }
  return disk;
}

DiskSpec MakeDiskA(int diskId, int lastTrack) {
  return PatternDisk("DISK A", diskId, lastTrack, 16, 1);
}

DiskSpec MakeDiskB(int diskId, int lastTrack) {
  return PatternDisk("DISK B", diskId, lastTrack, 5, 3);
}

DiskSpec MakeDiskD(int diskId, int lastTrack) {
  // Disk D is told from B by its blank probe sectors: track 1 R 1 and track 9 R 5.
  DiskSpec disk = PatternDisk("DISK D", diskId, lastTrack, 5, 3);
  for (TrackSpec& track : disk.tracks) {
    for (SectorSpec& sector : track.sectors) {
      if ((track.index == 1 && sector.r == 1) || (track.index == 9 && sector.r == 5)) {
        // The size is kept, so D has the same layout as B. With lastTrack below 9 the second probe
        // sector does not exist.
        sector.data = FilledData(sector.data.size(), 0xFF);
      }
    }
  }
  return disk;
}
