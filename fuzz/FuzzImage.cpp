// Runs every D88Image operation over an image made of the fuzz input and
// compares each answer, byte for byte, with the plain in-memory reading of
// ReferenceImage. Besides the sanitizers' findings, any difference, any write
// into the destination past the returned count, and any count out of range is
// a finding (the target aborts).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "diskimage/D88Image.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceImage.h"

namespace {

// Bounds that keep one input fast: sector reads are quadratic in the records
// of a track, and a file of 64 disks of size 0 holds the same disk 64 times.
constexpr int kMaxIdsPerTrack = 32;
constexpr int kMaxDeepDisks = 8;
constexpr int kReadBudget = 4000;
constexpr int kIdBufferSize = 256 * 4;
constexpr int kHeaderBufferSize = 256 * 16;
constexpr unsigned char kGuard = 0xA5;

std::string g_imagePath;

// Parameters that do not come from the image itself are taken from its last
// bytes, so that the fuzzer steers them with the same mutations.
class Params {
 public:
  Params(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::uint8_t Byte(std::size_t k) const { return m_size > k ? m_data[m_size - 1 - k] : 0; }
  int Signed16(std::size_t k) const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(Byte(k) | (Byte(k + 1) << 8)));
  }
  int Unsigned24(std::size_t k) const { return Byte(k) | (Byte(k + 1) << 8) | (Byte(k + 2) << 16); }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
};

// A destination of exactly `length` bytes plus a guarded tail, so both an
// overrun (AddressSanitizer) and a stray write past the count are caught.
struct Dest {
  explicit Dest(int length)
      : bytes(static_cast<std::size_t>(length > 0 ? length : 0) + 16, kGuard) {}
  unsigned char* Data() { return bytes.data(); }
  std::vector<unsigned char> bytes;
};

// Byte loops over whole buffers would spend most of the time in coverage
// callbacks that tell the fuzzer nothing.
__attribute__((no_sanitize("coverage"))) void CheckDest(const char* what, const Dest& dest, int got,
                                                        int asked,
                                                        const std::vector<std::uint8_t>& expected,
                                                        int expectedCount) {
  Require(got == expectedCount, what, "count differs from the in-memory reading");
  Require(got >= 0 && (asked < 0 || got <= asked), what, "count out of range");
  Require(expected.size() <= dest.bytes.size() &&
              std::equal(expected.begin(), expected.end(), dest.bytes.begin()),
          what, "bytes differ from the in-memory reading");
  bool untouched = true;
  for (std::size_t i = expected.size(); i < dest.bytes.size(); ++i) {
    untouched = untouched && dest.bytes[i] == kGuard;
  }
  Require(untouched, what, "wrote past the bytes that arrived");
}

class Runner {
 public:
  Runner(D88Image& image, ReferenceImage& reference, const Params& params)
      : m_image(image), m_reference(reference), m_params(params) {}

  void ReadSector(int track, int c, int h, int r, int n, int maxLen) {
    if (m_budget-- <= 0) {
      return;
    }
    Dest dest(maxLen);
    const int got = m_image.ReadSector(track, {c, h, r, n}, dest.Data(), maxLen);
    std::vector<std::uint8_t> expected;
    const int want = m_reference.ReadSector(track, c, h, r, n, maxLen, expected);
    CheckDest("ReadSector", dest, got, maxLen, expected, want);
    Require(m_image.LastReadHitEnd() == m_reference.LastReadHitEnd(), "ReadSector",
            "disagrees on whether the end of the file stopped it");
  }

  void ReadSectors(int track, int c, int h, int r, int n, int length) {
    if (m_budget-- <= 0) {
      return;
    }
    Dest dest(length);
    const int got = m_image.ReadSectors(track, {c, h, r, n}, dest.Data(), length);
    std::vector<std::uint8_t> expected;
    const int want = m_reference.ReadSectors(track, c, h, r, n, length, expected);
    CheckDest("ReadSectors", dest, got, length, expected, want);
    Require(m_image.LastReadHitEnd() == m_reference.LastReadHitEnd(), "ReadSectors",
            "disagrees on whether the end of the file stopped it");
  }

  // Returns the IDs found, for the reads that follow.
  std::vector<std::uint8_t> GetSectorIds(int track, int destLen) {
    Dest dest(destLen);
    const int got = m_image.GetSectorIds(track, dest.Data(), destLen);
    std::vector<std::uint8_t> expected;
    const int want = m_reference.GetSectorIds(track, destLen, expected);
    CheckDest("GetSectorIds", dest, got, destLen, expected, want);
    Require(got % 4 == 0, "GetSectorIds", "count is not a multiple of 4");
    return expected;
  }

  void GetSectorHeaders(int track, int destLen) {
    Dest dest(destLen);
    const int got = m_image.GetSectorHeaders(track, dest.Data(), destLen);
    std::vector<std::uint8_t> expected;
    const int want = m_reference.GetSectorHeaders(track, destLen, expected);
    CheckDest("GetSectorHeaders", dest, got, destLen, expected, want);
  }

  void SetSectorRange(int first, int last) {
    m_image.SetSectorRange(first, last);
    m_reference.SetSectorRange(first, last);
  }

  void CheckSelection() {
    Require(m_image.GetMediaType() == m_reference.MediaType(), "GetMediaType", "differs");
    Require(m_image.GetWriteProtect() == m_reference.WriteProtect(), "GetWriteProtect", "differs");
    Require(m_image.GetDiskSize() == m_reference.DiskSize(), "GetDiskSize", "differs");
    const std::vector<std::uint8_t> name = m_reference.Name();
    const char* got = m_image.GetDiskName();
    Require(std::strlen(got) == name.size() &&
                (name.empty() || std::memcmp(got, name.data(), name.size()) == 0),
            "GetDiskName", "differs");
  }

  // Every track of the selected disk, read with IDs found in it and with IDs
  // from the input.
  void ReadAllTracks() {
    const int c = m_params.Byte(0);
    const int h = m_params.Byte(1);
    const int r = m_params.Byte(2);
    const int n = m_params.Byte(3) % 26;  // 24 and 25 are out of range on purpose
    const int maxLen = m_params.Signed16(4);
    const int runLength = m_params.Unsigned24(6) % 30000 - 8;
    const int shortIds = m_params.Signed16(9) % 64;
    SetSectorRange(static_cast<std::int8_t>(m_params.Byte(11)),
                   static_cast<std::int8_t>(m_params.Byte(12)));

    for (int track = -1; track <= ReferenceImage::kTrackCount; ++track) {
      bool present = false;
      if (track >= 0 && track < ReferenceImage::kTrackCount) {
        const std::uint32_t offset = m_reference.TrackOffset(track);
        Require(m_image.GetTrackOffset(track) == offset, "GetTrackOffset", "differs");
        present = offset != 0 && offset <= m_reference.DiskSize();
      }
      const std::vector<std::uint8_t> ids = GetSectorIds(track, kIdBufferSize);
      // An absent track must answer nothing to any request; one of each is enough.
      if (!present) {
        Require(ids.empty(), "GetSectorIds", "found IDs in an absent track");
        ReadSector(track, c, h, r, n, 1024);
        continue;
      }
      GetSectorIds(track, shortIds);
      GetSectorHeaders(track, kHeaderBufferSize);
      GetSectorHeaders(track, shortIds * 4);
      for (std::size_t k = 0; k + 4 <= ids.size() && k < 4 * kMaxIdsPerTrack; k += 4) {
        ReadSector(track, ids[k], ids[k + 1], ids[k + 2], ids[k + 3], 128 << (ids[k + 3] & 3));
        if (k == 0) {
          ReadSectors(track, ids[0], ids[1], ids[2], ids[3], runLength);
        }
      }
      ReadSector(track, c, h, r, n, maxLen);
      ReadSectors(track, c, h, r, n, runLength);
      m_seen.push_back({track, ids});
    }
    // The reader remembers what its searches on this disk have read: the same
    // lookups again, last track first and last ID first, must still agree.
    for (auto seen = m_seen.rbegin(); seen != m_seen.rend(); ++seen) {
      const std::vector<std::uint8_t>& ids = seen->second;
      const std::size_t entries = std::min<std::size_t>(ids.size() / 4, kMaxIdsPerTrack);
      for (std::size_t k = entries; k-- > 0;) {
        ReadSector(seen->first, ids[4 * k], ids[4 * k + 1], ids[4 * k + 2], ids[4 * k + 3], maxLen);
      }
      ReadSector(seen->first, c, h, r, n, 1024);
    }
    m_seen.clear();
  }

  // The IDs of every present track read again, last track first, and a run
  // from each track's first ID.
  void ReadTracksAgain() {
    const int maxLen = m_params.Signed16(4);
    for (int track = ReferenceImage::kTrackCount - 1; track >= 0 && m_budget > 0; --track) {
      const std::uint32_t offset = m_reference.TrackOffset(track);
      if (offset == 0 || offset > m_reference.DiskSize()) {
        continue;
      }
      std::vector<std::uint8_t> ids;
      static_cast<void>(m_reference.GetSectorIds(track, kIdBufferSize, ids));
      for (std::size_t k = 0; k + 4 <= ids.size() && k < 4 * kMaxIdsPerTrack; k += 4) {
        ReadSector(track, ids[k], ids[k + 1], ids[k + 2], ids[k + 3], maxLen);
      }
      if (ids.size() >= 4) {
        ReadSectors(track, ids[0], ids[1], ids[2], ids[3], 4096);
      }
    }
  }

 private:
  D88Image& m_image;
  ReferenceImage& m_reference;
  const Params& m_params;
  int m_budget = kReadBudget;
  std::vector<std::pair<int, std::vector<std::uint8_t>>> m_seen;  // track, IDs found in it
};

// Sector headers of the shapes the scan memory bounds, which random bytes seldom
// make: `records` records at `out`, with sector counts that change on every
// record, that alternate between two values (1 and 65,535 as often as not),
// or with IDs of their own.
void WriteChain(std::minstd_rand& random, std::uint8_t* out, std::size_t records) {
  const unsigned shape = random() % 3;
  const unsigned low = random() % 4 == 0 ? 1 : random() % 65535 + 1;
  const unsigned high = random() % 2 == 0 ? 65535 : random() % 65535 + 1;
  const std::uint32_t base = static_cast<std::uint32_t>(random());
  for (std::size_t k = 0; k < records; ++k) {
    std::uint8_t* header = out + 16 * k;
    std::memset(header, 0, 16);
    const std::uint32_t id = shape == 2 ? base + static_cast<std::uint32_t>(k) : base;
    unsigned count = shape == 0 ? random() % 65535 + 1 : k % 2 == 0 ? high : low;
    if (shape == 2) {
      count = 0xFFFF;
    }
    for (int b = 0; b < 4; ++b) {
      header[b] = static_cast<std::uint8_t>(id >> (8 * b));
    }
    header[4] = static_cast<std::uint8_t>(count);
    header[5] = static_cast<std::uint8_t>(count >> 8);
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// Mostly the fuzzer's own mutations; one time in four a chain of records
// written over the input at a point of 16-byte steps, so that the tracks that
// start there or before it meet it.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 4 != 0 || maxSize < 16) {
    return LLVMFuzzerMutate(data, size, maxSize);
  }
  const std::size_t at = size >= 16 ? random() % (size / 16) * 16 : 0;
  std::size_t records = 9 + random() % 300;
  if (at + 16 * records > maxSize) {
    records = (maxSize - at) / 16;
  }
  WriteChain(random, data + at, records);
  return std::max(size, at + 16 * records);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_imagePath = ScratchImagePath("d88fuzz-image");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  WriteWholeFile(g_imagePath, file);
  ReferenceImage reference(file);
  const Params params(data, size);

  // A new reader each time, as the tool has: no selection, no file.
  auto image = std::make_unique<D88Image>();
  Runner runner(*image, reference, params);
  Require(image->Open(g_imagePath.c_str()), "Open", "failed on a readable file");
  Require(image->GetDiskCount() == reference.DiskCount(), "GetDiskCount", "differs");
  std::uint64_t fileLength = 0;
  Require(image->GetFileLength(fileLength) && fileLength == size, "GetFileLength", "differs");
  Require(image->HasMoreDisks() == reference.MoreDisks(), "HasMoreDisks", "differs");
  Require(image->GetPartialHeaderBytes() == reference.PartialHeaderBytes(), "GetPartialHeaderBytes",
          "differs");
  Require(image->GetStrayBytes() == reference.StrayBytes(), "GetStrayBytes", "differs");
  Require(image->GetUndersizedDisk() == reference.UndersizedDisk() &&
              image->GetUndersizedDiskSize() == reference.UndersizedSize(),
          "GetUndersizedDisk", "differs");
  Require(image->GetReadError() == 0, "GetReadError", "an error on a readable file");
  for (int i = 0; i < image->GetDiskCount(); ++i) {
    Require(image->GetDiskOffset(i) == reference.DiskOffset(i), "GetDiskOffset", "differs");
  }
  // Nothing is selected yet: every track is absent.
  runner.CheckSelection();
  runner.ReadSector(1, 0, 1, 1, 3, 1024);
  runner.GetSectorIds(0, kIdBufferSize);

  std::uint64_t deepOffsets[kMaxDeepDisks] = {};
  int deepCount = 0;
  for (int i = -1; i <= image->GetDiskCount(); ++i) {
    const bool inRange = i >= 0 && i < reference.DiskCount();
    Require(image->SelectDisk(i) == inRange, "SelectDisk", "result differs");
    if (inRange) {
      reference.Select(i);
    } else {
      reference.Unselect();
    }
    runner.CheckSelection();
    if (!inRange) {
      runner.ReadSector(0, 0, 0, 1, 1, 256);
      continue;
    }
    // The same disk seen again (size 0) or past the limit gets only the header checks.
    bool seen = false;
    for (int k = 0; k < deepCount; ++k) {
      seen = seen || deepOffsets[k] == reference.DiskOffset(i);
    }
    if (seen || deepCount == kMaxDeepDisks) {
      continue;
    }
    deepOffsets[deepCount++] = reference.DiskOffset(i);
    runner.ReadAllTracks();
  }

  // The reader keeps what its searches read across disk selections: the
  // disks again, last first, must give the same answers.
  for (int i = image->GetDiskCount() - 1; i >= 0; --i) {
    bool deep = false;
    for (int k = 0; k < deepCount; ++k) {
      deep = deep || deepOffsets[k] == reference.DiskOffset(i);
    }
    if (!deep) {
      continue;
    }
    Require(image->SelectDisk(i), "SelectDisk", "failed again");
    reference.Select(i);
    runner.ReadTracksAgain();
  }

  // Reopening closes the first file; closing forgets the directory.
  Require(image->Open(g_imagePath.c_str()), "Open", "reopen failed");
  Require(image->GetDiskCount() == reference.DiskCount(), "GetDiskCount", "differs on reopen");
  image->Close();
  Require(image->GetDiskCount() == 0 && image->GetMediaType() == -1, "Close",
          "left a directory or a media type");
  Require(!image->SelectDisk(0), "SelectDisk", "succeeded on a closed image");
  Dest dest(1024);
  Require(image->ReadSector(1, {0, 1, 1, 3}, dest.Data(), 1024) == 0, "ReadSector",
          "read from a closed image");
  return 0;
}
