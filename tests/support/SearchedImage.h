// What the tests of many lookups on one image share: the image written to a
// scratch folder and opened, the disk its lookups selected last, and one
// lookup held to its answer.
#ifndef TESTS_SUPPORT_SEARCHEDIMAGE_H
#define TESTS_SUPPORT_SEARCHEDIMAGE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/D88Image.h"
#include "diskimage/ScanMemory.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ReadExpectations.h"
#include "tests/support/ScratchDir.h"

// The scan memory's hash seed, block limit and coarsening limit for one
// test (0 for the usual ones), set while this lives; a fixture member, so
// that no test leaves them.
class MemorySettingsForTest {
 public:
  MemorySettingsForTest(std::uint64_t seed, int blockLimit, int coarseningLimit = 0) {
    ScanMemory::SetSeedForTesting(seed);
    ScanMemory::SetBlockLimitForTesting(blockLimit, coarseningLimit);
  }
  ~MemorySettingsForTest() {
    ScanMemory::SetSeedForTesting(0);
    ScanMemory::SetBlockLimitForTesting(0);
  }
  MemorySettingsForTest(const MemorySettingsForTest&) = delete;
  MemorySettingsForTest& operator=(const MemorySettingsForTest&) = delete;
};

// A sector count that no chain of these tests reaches: it ends no search.
constexpr std::uint16_t kNoEnd = 0xFFFF;

// A disk of these tracks, with every other field as DiskSpec has it.
inline DiskSpec DiskOf(std::vector<TrackSpec> tracks) {
  DiskSpec disk;
  disk.tracks = std::move(tracks);
  return disk;
}

// The ID MakeChain gives its record k when the IDs are distinct.
inline SectorId ChainIdOf(int k) {
  return {k & 0xFF, 0xF0 | ((k >> 8) & 0x0F), 0xF0 | ((k >> 12) & 0x0F), 0xFE};
}

class SearchedImage {
 public:
  // Writes `bytes` as the image and opens it.
  testing::AssertionResult Open(const Bytes& bytes) {
    m_path = m_dir.Write("image.d88", bytes);
    return Reopen();
  }
  // Opens the same image again: the reader starts afresh.
  testing::AssertionResult Reopen() {
    m_disk = -1;
    if (m_path.empty() || !m_image.Open(m_path.c_str())) {
      return testing::AssertionFailure() << "cannot open " << m_path;
    }
    return testing::AssertionSuccess();
  }
  // Whether the lookups selected `disk` last.
  bool IsSelected(int disk) const { return disk == m_disk; }
  testing::AssertionResult Select(int disk) {
    if (!m_image.SelectDisk(disk)) {
      return testing::AssertionFailure() << "cannot select disk " << disk;
    }
    m_disk = disk;
    return testing::AssertionSuccess();
  }
  D88Image& Image() { return m_image; }

  // ReadSector of `id` on `track` into `length` bytes with a guard behind
  // them (ReadSectors with `run`) gives `result`, `arrived` and `hitEnd`.
  void ExpectLookup(int track, SectorId id, int length, bool run, int result, const Bytes& arrived,
                    bool hitEnd) {
    Bytes dest(static_cast<std::size_t>(length) + 16, kGuardByte);
    const int got = run ? m_image.ReadSectors(track, id, dest.data(), length)
                        : m_image.ReadSector(track, id, dest.data(), length);
    ASSERT_EQ(got, result);
    ExpectReadLeft(m_image, dest, arrived, hitEnd);
  }

 private:
  ScratchDir m_dir;
  std::string m_path;
  D88Image m_image;
  int m_disk = -1;
};

#endif  // TESTS_SUPPORT_SEARCHEDIMAGE_H
