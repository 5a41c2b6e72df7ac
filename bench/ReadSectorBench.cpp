// Sector lookups on one disk of 164 tracks: the cost of the record search, and
// what it asks of the kernel, for the reader and for the same search done with
// an fseek over every record's data.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchImages.h"
#include "bench/BenchSupport.h"
#include "diskimage/D88Image.h"

namespace {

constexpr int kTracks = 164;
// This and kDataSize must agree: size code 1 stands for 128 << 1 = 256 bytes, and Lookups takes
// any other byte count for a miss.
constexpr int kSizeCode = 1;
constexpr int kDataSize = 256;
// Must stay below kTracks; Lookups turns it into C = 80 >> 1 = 40 and H = 80 & 1 = 0.
constexpr int kBusyTrack = 80;

// One image per record count, written once for the whole run.
const std::string& LookupImagePath(int records) {
  // Static like the map below, so that the folder object outlives this call and later calls can
  // use the paths kept there.
  static ScratchDir folder("d88cut-bench");
  static std::map<int, std::string> paths;
  auto found = paths.find(records);
  if (found != paths.end()) {
    return found->second;
  }
  std::string path = folder.File("lookup-" + std::to_string(records) + ".d88");
  if (!folder.Ok() || WriteImage(path, LookupImage(kTracks, records)) == 0) {
    // An empty path marks the failure and is kept like any other, so the same record count is not
    // tried again; Lookups skips its run on it.
    path.clear();
  }
  // Map nodes do not move, so a reference returned earlier stays valid when another record count
  // is added.
  return paths.emplace(records, path).first->second;
}

// Tracks in a fixed random order, the same for every run.
const std::vector<int>& RandomTracks() {
  static const std::vector<int> tracks = [] {
    std::mt19937 random(88);
    std::uniform_int_distribution<int> pick(0, kTracks - 1);
    // The picks are drawn on the first call only; later lookups pay for an index, not for the
    // generator. 4096 picks over 164 tracks come to about 25 a track before the order repeats.
    std::vector<int> t(4096);
    for (int& track : t) {
      track = pick(random);
    }
    return t;
  }();
  return tracks;
}

// The Last patterns look for R equal to the record count and kSameTrackFirst for R = 1; the rest
// of the name says how the track moves from one lookup to the next.
enum class Pattern { kSameTrackLast, kSameTrackFirst, kSequentialLast, kRandomLast };

int TrackFor(Pattern pattern, std::size_t i) {
  switch (pattern) {
    case Pattern::kSameTrackLast:
    case Pattern::kSameTrackFirst:
      return kBusyTrack;
    case Pattern::kSequentialLast:
      // Lookup 163 goes to track 163 and lookup 164 wraps round to track 0.
      return static_cast<int>(i % kTracks);
    case Pattern::kRandomLast:
      return RandomTracks()[i % RandomTracks().size()];
  }
  // Reached only by a value that is none of the enumerators. Without a default case, a compiler
  // that warns about switches can point out a new pattern that has no case.
  return 0;
}

// The same search as D88Image::ReadSector, but skipping each record's data
// with fseek, as a reader without its own window would.
class StdioReader {
 public:
  // Reads the header of the disk at the start of the file, so the table's offsets serve as file
  // offsets without a base added. On a failed open or a short read m_ok stays false, and the
  // destructor still closes whatever was opened.
  explicit StdioReader(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {
    unsigned char header[kDiskHeaderSize];
    if (m_file == nullptr || std::fread(header, 1, sizeof header, m_file) != sizeof header) {
      return;
    }
    m_diskSize = DecodeLe32(header + kDiskSizeOffset);
    for (int t = 0; t < kTrackCount; ++t) {
      // Entries are 4 bytes each, little-endian: track 80 has its offset 320 bytes into the table.
      m_trackOffsets[t] = DecodeLe32(header + kTrackTableOffset + 4 * t);
    }
    m_ok = true;
  }
  ~StdioReader() {
    if (m_file != nullptr) {
      std::fclose(m_file);
    }
  }
  // A copy would hold the same FILE and close it a second time.
  StdioReader(const StdioReader&) = delete;
  StdioReader& operator=(const StdioReader&) = delete;

  bool Ok() const { return m_ok; }

  // Returns the bytes copied, at most maxLen, or 0 when the track is absent, the ID is not found
  // or a header cannot be read. `track` indexes the table directly, so it must lie within 0 to
  // kTrackCount - 1.
  int ReadSector(int track, SectorId id, unsigned char* dest, int maxLen) {
    const std::uint32_t offset = m_trackOffsets[track];
    // An offset of 0 marks a track the disk does not have.
    if (offset == 0 || offset > m_diskSize || fseeko(m_file, offset, SEEK_SET) != 0) {
      return 0;
    }
    for (int i = 0;; ++i) {
      unsigned char header[kSectorHeaderSize];
      if (std::fread(header, 1, sizeof header, m_file) != sizeof header) {
        return 0;
      }
      // The record count is taken afresh from each header, so the end test below uses the value of
      // the record just read.
      const int count = DecodeLe16(header + kSectorCountOffset);
      const int size = DecodeLe16(header + kSectorDataSizeOffset);
      if (header[0] == id.c && header[1] == id.h && header[2] == id.r && header[3] == id.n) {
        const int wanted = size < maxLen ? size : maxLen;
        return static_cast<int>(std::fread(dest, 1, static_cast<std::size_t>(wanted), m_file));
      }
      // The file stands just after the header here, so moving on by `size` lands on the next one.
      // If the match is the 32nd record, the search makes 1 seek to the track and 31 over data, 32
      // in all. A count of 0 must be tested by itself, since i == -1 never holds and the walk
      // would run on.
      if (count == 0 || i == count - 1 || fseeko(m_file, size, SEEK_CUR) != 0) {
        return 0;
      }
    }
  }

 private:
  std::FILE* m_file;
  bool m_ok = false;
  std::uint32_t m_diskSize = 0;
  std::uint32_t m_trackOffsets[kTrackCount] = {};
};

// Runs one lookup per iteration. Reader needs a constructor taking the path, Ok() and
// ReadSector(); writing the image and the first open happen before the loop and are not timed.
template <typename Reader>
void Lookups(benchmark::State& state, Pattern pattern) {
  const int records = static_cast<int>(state.range(0));
  const std::string& path = LookupImagePath(records);
  if (path.empty()) {
    state.SkipWithError("could not write the lookup image");
    return;
  }
  Reader reader(path);
  if (!reader.Ok()) {
    state.SkipWithError("could not open the lookup image");
    return;
  }
  const int r = pattern == Pattern::kSameTrackFirst ? 1 : records;
  unsigned char sector[kDataSize];
  std::size_t i = 0;
  // Taken after the reader is open, so the constructor's reads are left out of the figures; opens
  // made inside ReadSector are counted.
  const IoCounts before = TakeIoCounts();
  for (auto _ : state) {
    const int track = TrackFor(pattern, i++);
    // The ID follows from the track number: track 163 is looked up as C 81, H 1.
    const int got =
        reader.ReadSector(track, {track >> 1, track & 1, r, kSizeCode}, sector, kDataSize);
    if (got != kDataSize) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("a lookup missed its sector");
      break;
    }
    // Makes the copied sector count as used, so that the compiler cannot drop the work that filled
    // it.
    benchmark::DoNotOptimize(sector);
  }
  ReportIo(state, before, 1, "lookup");
  state.counters["records/track"] = records;
}

// D88Image in the constructor-opens shape of StdioReader; held on the heap for
// its 64 KiB window.
// With `kFresh`, every lookup opens the file again first, so that it finds
// nothing of the searches before it and scans its track from the start.
template <bool kFresh>
class ImageReader {
 public:
  explicit ImageReader(const std::string& path)
      : m_path(path),
        m_image(std::make_unique<D88Image>()),
        m_ok(m_image->Open(path.c_str()) && m_image->SelectDisk(0)) {}
  bool Ok() const { return m_ok; }
  int ReadSector(int track, SectorId id, unsigned char* dest, int maxLen) {
    // With kFresh false the condition ends at its first operand and nothing is reopened. A failed
    // reopen returns 0, which Lookups reports as a missed sector.
    if (kFresh && !(m_image->Open(m_path.c_str()) && m_image->SelectDisk(0))) {
      return 0;
    }
    return m_image->ReadSector(track, id, dest, maxLen);
  }

 private:
  std::string m_path;
  std::unique_ptr<D88Image> m_image;
  // Must stay declared after m_image: members are initialised in declaration order, and this one's
  // initialiser calls through that pointer.
  bool m_ok;
};

void BM_ReadSector_SameTrackLast(benchmark::State& state) {
  Lookups<ImageReader<false>>(state, Pattern::kSameTrackLast);
}
void BM_ReadSector_SameTrackFirst(benchmark::State& state) {
  Lookups<ImageReader<false>>(state, Pattern::kSameTrackFirst);
}
void BM_ReadSector_SequentialTracksLast(benchmark::State& state) {
  Lookups<ImageReader<false>>(state, Pattern::kSequentialLast);
}
void BM_ReadSector_RandomTracksLast(benchmark::State& state) {
  Lookups<ImageReader<false>>(state, Pattern::kRandomLast);
}
// Each lookup here also pays for opening the file and selecting the disk, so the gap to
// BM_ReadSector_SameTrackLast is not the cost of the scan alone.
void BM_ReadSector_Reopened_SameTrackLast(benchmark::State& state) {
  Lookups<ImageReader<true>>(state, Pattern::kSameTrackLast);
}
void BM_StdioSeek_SameTrackLast(benchmark::State& state) {
  Lookups<StdioReader>(state, Pattern::kSameTrackLast);
}
void BM_StdioSeek_RandomTracksLast(benchmark::State& state) {
  Lookups<StdioReader>(state, Pattern::kRandomLast);
}

// The counts double from 8 to 128, so a cost that grows with the records searched shows as a
// figure that about doubles from row to row.
void RecordCounts(benchmark::internal::Benchmark* b) {
  b->ArgName("records");
  for (int records : {8, 16, 32, 64, 128}) {
    b->Arg(records);
  }
}

}  // namespace

BENCHMARK(BM_ReadSector_SameTrackLast)->Apply(RecordCounts);
BENCHMARK(BM_ReadSector_SameTrackFirst)->Arg(32)->ArgName("records");
BENCHMARK(BM_ReadSector_SequentialTracksLast)->Apply(RecordCounts);
BENCHMARK(BM_ReadSector_RandomTracksLast)->Apply(RecordCounts);
BENCHMARK(BM_ReadSector_Reopened_SameTrackLast)->Apply(RecordCounts);
BENCHMARK(BM_StdioSeek_SameTrackLast)->Apply(RecordCounts);
BENCHMARK(BM_StdioSeek_RandomTracksLast)->Apply(RecordCounts);
