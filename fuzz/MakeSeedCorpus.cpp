// Writes the seed corpus of the fuzz targets into a folder: whole disk sets
// laid out as the tool expects, and small images with each kind of damage a
// real file can have. Seeds hold only the tracks the tool reads, so that they
// stay small and the fuzzer fast.
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "testimage/D88Writer.h"

namespace {

constexpr std::uint32_t k2To31 = 0x80000000u;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

// Keeps only the listed tracks of a disk.
DiskSpec Keep(DiskSpec disk, const std::set<int>& tracks) {
  std::vector<TrackSpec> kept;
  for (const TrackSpec& track : disk.tracks) {
    if (tracks.count(track.index) != 0) {
      kept.push_back(track);
    }
  }
  disk.tracks = kept;
  return disk;
}

// Disk A's probe and BIOS tracks, disk B's PROG and table tracks, disk D's
// probe and table tracks.
DiskSpec SmallA(int id) {
  return Keep(MakeDiskA(id, 39), {0, 39});
}
DiskSpec SmallB(int id) {
  return Keep(MakeDiskB(id, 63), {1, 2, 3, 4, 5, 60, 61, 62, 63});
}
DiskSpec SmallD(int id) {
  return Keep(MakeDiskD(id, 70), {1, 9, 67, 68, 69, 70});
}

// Two tracks of three 128-byte sectors: the base of the damaged images.
DiskSpec Tiny(int id) {
  return PatternDisk("TINY", id, 1, 3, 0);
}

std::vector<std::pair<std::string, ImageSpec>> Seeds() {
  std::vector<std::pair<std::string, ImageSpec>> seeds;
  auto add = [&seeds](const std::string& name, const ImageSpec& spec) {
    seeds.emplace_back(name, spec);
  };

  // Sound images.
  add("set-bad", ImageSpec{{SmallB(1), SmallA(2), SmallD(3)}, {}, {}});
  add("disk-a", ImageOf({SmallA(1)}));
  add("disk-b", ImageOf({SmallB(1)}));
  add("disk-d", ImageOf({SmallD(1)}));
  add("tiny", ImageOf({Tiny(1)}));
  add("tiny-trailing", ImageSpec{{Tiny(1), Tiny(2)}, Bytes(100, 0x5A), {}});

  // Disk sizes.
  for (std::uint32_t size : {0u, 1u, 687u, k2To31, kMax32}) {
    DiskSpec disk = Tiny(1);
    disk.diskSize = size;
    add("disk-size-" + std::to_string(size), ImageSpec{{disk, Tiny(2)}, {}, {}});
  }

  // Track offsets: large and past the end of the file (under a disk size that
  // lets them through), past the disk size, and into the middle of a record.
  for (std::uint32_t offset : {k2To31, kMax32, 100000u}) {
    DiskSpec disk = Tiny(1);
    disk.diskSize = kMax32;
    disk.trackOffsetOverrides[1] = offset;
    add("track-offset-" + std::to_string(offset), ImageSpec{{disk, Tiny(2)}, {}, {}});
  }
  for (std::uint32_t offset : {1553u, 700u}) {
    DiskSpec disk = Tiny(1);
    disk.trackOffsetOverrides[1] = offset;
    add("track-offset-" + std::to_string(offset), ImageSpec{{disk, Tiny(2)}, {}, {}});
  }
  {
    DiskSpec disk = Tiny(1);
    disk.trackOffsetOverrides[0] =
        static_cast<std::uint32_t>(BuildImage(ImageOf({Tiny(1)})).size());
    add("track-into-next-disk", ImageSpec{{disk, Tiny(2)}, {}, {}});
  }

  // Cuts inside a disk header, a sector header and sector data.
  for (std::size_t at : {300u, 688u + 8u, 688u + 16u + 50u, 688u + 3u * 144u + 20u}) {
    ImageSpec spec = ImageOf({Tiny(1)});
    spec.cutAt = at;
    add("cut-at-" + std::to_string(at), spec);
  }

  // Record fields.
  {
    DiskSpec disk = Tiny(1);
    disk.tracks[1].sectors[2].dataSize = 0xFFFF;  // runs past the end of the file
    add("data-size-past-eof", ImageOf({disk}));
  }
  for (std::uint16_t count : {0, 1, 65535}) {
    DiskSpec disk = Tiny(1);
    disk.tracks[0].sectors[1].sectorCount = count;
    add("sector-count-" + std::to_string(count), ImageOf({disk}));
  }
  {
    DiskSpec disk = Tiny(1);
    disk.tracks[0].sectors[0].data.clear();
    disk.tracks[0].sectors[1].dataSize = 0;
    add("zero-length-records", ImageOf({disk}));
  }
  {
    DiskSpec disk = Tiny(1);
    disk.tracks[0].sectors[2].r = 1;  // the same ID as the first record
    add("duplicate-ids", ImageOf({disk}));
  }
  {
    DiskSpec disk = Tiny(1);
    disk.tracks[0].sectors[1].c = 7;
    disk.tracks[0].sectors[1].h = 3;
    disk.tracks[0].sectors[2].n = 2;
    add("mismatched-ids", ImageOf({disk}));
  }

  // Chains of records that no lookup matches, ahead of a track's own records:
  // long ones of one ID and of more distinct IDs than the reader keeps, with
  // data sizes that make the search skip far, with disagreeing sector counts,
  // running on into the next disk, and cut short by the end of the file.
  auto chained = [](int records, std::size_t dataSize, bool distinct) {
    DiskSpec disk = Tiny(1);
    // Counts of 3: past the chain, a search from track 0 runs on into track 1.
    for (TrackSpec& track : disk.tracks) {
      for (SectorSpec& sector : track.sectors) {
        sector.sectorCount = 3;
      }
    }
    std::vector<SectorSpec> chain = MakeChain(records, dataSize, 0xFFFF, distinct);
    chain.insert(chain.end(), disk.tracks[0].sectors.begin(), disk.tracks[0].sectors.end());
    disk.tracks[0].sectors = chain;
    disk.trackOffsetOverrides[2] = 688;  // a second track on the same chain
    return disk;
  };
  add("chain-long", ImageOf({chained(2000, 0, false)}));
  add("chain-distinct-past-table", ImageOf({chained(3200, 0, true)}));
  add("chain-far-skips", ImageOf({chained(5, 9000, true)}));
  {
    DiskSpec disk = chained(40, 1, true);
    disk.tracks[0].sectors[20].sectorCount = 21;  // the last record, counted from track 0
    disk.tracks[0].sectors[30].sectorCount = 0;
    disk.trackOffsetOverrides[3] = 688 + 10 * 17;  // inside the chain: other record indexes
    add("chain-disagreeing-counts", ImageOf({disk}));
  }
  {
    // Disk 1's name is also a record whose data covers the rest of its
    // header, so disk 0's chain runs on into disk 1's tracks.
    DiskSpec next = Tiny(2);
    next.name = std::string("\xF1\xF1\xF1\xFE\xFF\xFFXXXXXXXX\xA0\x02", 16);
    DiskSpec first;
    first.tracks = {MakeTrack(0, MakeChain(50, 3, 0xFFFF, false))};
    add("chain-into-next-disk", ImageSpec{{first, next}, {}, {}});
  }
  for (std::size_t into : {9u, 2000u}) {
    ImageSpec spec = ImageOf({chained(6, 9000, true)});
    spec.cutAt = 688 + 3 * (16 + 9000) + into;
    add("chain-cut-" + std::to_string(into), spec);
  }
  {
    ImageSpec spec = ImageOf({chained(300, 0, true)});
    spec.cutAt = 688 + 200 * 16 + 7;
    add("chain-cut-dense", spec);
  }

  // Many disks.
  for (int count : {64, 65}) {
    ImageSpec spec;
    spec.disks.assign(static_cast<std::size_t>(count), DiskSpec{});
    spec.disks.back() = Tiny(1);
    add(std::to_string(count) + "-disks", spec);
  }

  // What other programs leave: bytes after the last disk, zeroed tracks, a
  // track table whose first track begins inside it.
  for (const int size : {0x00, 0x13}) {
    ImageSpec spec = ImageOf({Tiny(1)});
    spec.trailing = Bytes(40, 0);
    spec.trailing[0x1D] = static_cast<std::uint8_t>(size);  // a disk size of 0, or 4,864
    add("tail-size-" + std::to_string(size), spec);
  }
  {
    DiskSpec disk = Tiny(1);
    SectorSpec zeroed = MakeSector(0, 0, 0, 0, {});
    zeroed.sectorCount = 0;
    disk.tracks.push_back(MakeTrack(1, std::vector<SectorSpec>(20, zeroed)));
    disk.tracks.push_back(MakeTrack(2, {MakeSector(1, 0, 1, 1, Bytes(256, 1)), zeroed}));
    add("zeroed-tracks", ImageOf({disk}));
  }
  {
    // Track 0 begins at byte 648, inside the table: entries 154 on lie in
    // its data, and entry 160 points at the disk's first record.
    DiskSpec disk = Tiny(1);
    disk.trackOffsetOverrides = {{0, 648}, {160, 688}};
    add("short-table", ImageOf({disk}));
  }

  // The tool's own paths: a run that ends early, blank probes, a missing probe.
  {
    DiskSpec disk = SmallB(1);
    disk.tracks.erase(disk.tracks.begin() + 2);      // track 3: PROG stops after 10 sectors
    disk.tracks.back().sectors[2].data.resize(100);  // MUS07 ends inside track 63 R 3
    add("disk-b-partial", ImageOf({disk}));
  }
  {
    DiskSpec disk = SmallD(1);
    disk.tracks.pop_back();  // track 70: every region of table D but the first ends early
    add("disk-d-partial", ImageOf({disk}));
  }
  {
    DiskSpec disk = SmallD(1);
    disk.tracks[1].sectors[4].data[7] = 0x00;  // probe D not blank
    add("disk-d-not-blank", ImageOf({disk}));
  }
  {
    DiskSpec disk = SmallA(1);
    disk.tracks[1].sectors.back().dataSize = 0;  // probe A present but empty
    add("disk-a-empty-probe", ImageSpec{{disk, SmallB(2)}, {}, {}});
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s FOLDER\n", argc > 0 ? argv[0] : "make_fuzz_corpus");
    return 1;
  }
  const std::string folder = argv[1];
  int written = 0;
  for (const auto& seed : Seeds()) {
    const std::string path = folder + "/" + seed.first + ".d88";
    if (!WriteFileBytes(path, BuildImage(seed.second))) {
      std::perror(path.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("wrote %d seeds into %s\n", written, folder.c_str());
  return 0;
}
