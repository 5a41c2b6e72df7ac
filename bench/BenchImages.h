// Images for the benchmarks, built with the same writer as the tests and the
// demo, so that what is measured is laid out exactly as the tool expects.
#ifndef BENCH_BENCHIMAGES_H
#define BENCH_BENCHIMAGES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "testimage/D88Writer.h"

// One disk of `tracks` tracks (from track 0), each of `records` records of
// 256 bytes (size code 1), R 1 to `records`, C and H as the track index implies.
ImageSpec LookupImage(int tracks, int records);

// The most d88ls lists: `disks` disks of all 164 tracks, each of `records`
// records (R 1, 2, ... counted modulo 256, C and H as the track index implies)
// of `dataSize` bytes, size code 0 unless `dataSize` is 128 << N.
ImageSpec ListingImage(int disks, int records, std::size_t dataSize);

enum class DiskMix {
  kSets,   // disks B, A, D, B, A, D, ...
  kOnlyB,  // every disk a disk B
};

// `disks` disks of the set. Every track also gets `extraRecords` records of
// 256 bytes, ahead of its own, with IDs nothing looks for, so that every
// search has to pass them.
ImageSpec DiskSetImage(DiskMix mix, int disks, int extraRecords);

// `disks` disks B in which every track starts at a chain of `records` records
// (MakeChain: no lookup matches them, sector count 65,535) of `dataSize`
// bytes each, followed by the disk's real tracks; a search runs through the
// chain and on through the tracks until it finds its sector. The chain's data
// is left as holes (fseek past the end), so a chain of 65,000 records of
// 65,535 bytes makes a 4.3 GB file that takes about 260 MB on disk. The
// file's size, or 0 when it could not be written.
std::uint64_t WriteChainImage(const std::string& path, int disks, int records, std::size_t dataSize,
                              bool distinctIds);

// The crafted families of the bounded-work benchmark. Every track of a disk
// starts at one chain: `distinct` records with IDs of their own (up to 2^24),
// then `records` records of one ID (with `colliding`, the distinct IDs all
// fall into one slot of a fixed table hash, and the rest alternate between
// two of them), each with `dataSize` bytes of holes, followed by the real
// tracks of a disk B. No search ends inside the chain by its sector count;
// with `changing` every record has another count than the one before. With
// `shared`, the first `disks` - 1 disks are a bare header each whose tracks
// start at the next disk's header, which reads as a record that leads to the
// header after it, and so on into the last disk's chain: every disk reaches
// the same records, each at another index. Without it every disk has a chain
// and real tracks of its own.
struct Family {
  int disks;
  int distinct;
  int records;
  std::size_t dataSize;
  bool shared;
  bool colliding;
  bool changing;
};
// The file's size, or 0 when it could not be written.
std::uint64_t WriteFamilyImage(const std::string& path, const Family& family);
// The same disks without the crafted records: they cut the same files.
ImageSpec FamilyTwin(const Family& family);

// Writes `spec` to `path`; the file's size, or 0 when it could not be written.
std::size_t WriteImage(const std::string& path, const ImageSpec& spec);

#endif  // BENCH_BENCHIMAGES_H
