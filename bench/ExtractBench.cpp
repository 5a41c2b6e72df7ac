// Whole extractions, as the tool runs them: CutterMain on an image, in a
// scratch folder, with its standard output sent to /dev/null. The "Tmpfs"
// runs cut into a folder on tmpfs (D88CUT_BENCH_TMPFS, default /dev/shm),
// which leaves the reading and the system calls and takes the disk's work
// away; the "Disk" runs cut into a folder under TMPDIR (default /tmp), on
// whatever file system that is. Each run's label names the file system.
// Beside them, one plain read of the same file, which is what
// `cat IMAGE > /dev/null` costs, and the writing of one disk's 16 output
// files alone, the tool's way (a temporary file renamed onto the name) and
// with a plain fopen/fwrite/fclose, to show what the safe replacement costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "bench/BenchImages.h"
#include "bench/BenchSupport.h"
#include "cutter/Cutter.h"
#include "cutter/OutputFile.h"

namespace {

struct ImageKey {
  DiskMix mix;
  int disks;
  int extraRecords;
  bool operator<(const ImageKey& other) const {
    return std::tie(mix, disks, extraRecords) <
           std::tie(other.mix, other.disks, other.extraRecords);
  }
};

struct ImageFile {
  std::string path;
  std::size_t size = 0;
};

// Each image is written once for the whole run.
const ImageFile& GetImage(const ImageKey& key) {
  static ScratchDir folder("d88cut-bench");
  static std::map<ImageKey, ImageFile> images;
  auto found = images.find(key);
  if (found != images.end()) {
    return found->second;
  }
  ImageFile image;
  image.path =
      folder.File(std::string(key.mix == DiskMix::kSets ? "sets" : "b") + "-" +
                  std::to_string(key.disks) + "-" + std::to_string(key.extraRecords) + ".d88");
  if (folder.Ok()) {
    image.size = WriteImage(image.path, DiskSetImage(key.mix, key.disks, key.extraRecords));
  }
  return images.emplace(key, image).first->second;
}

// Sends fd 1 to /dev/null while it lives; the tool's lines would drown the
// report.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    m_saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (m_saved >= 0) {
      dup2(m_saved, 1);
      close(m_saved);
    }
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int m_saved = -1;
};

void ReportPerDisk(benchmark::State& state, const ImageKey& key, const ImageFile& image) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(image.size));
  state.counters["disks"] = key.disks;
  state.counters["time/disk"] = benchmark::Counter(
      key.disks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["file_bytes"] = static_cast<double>(image.size);
}

// Every name the tool writes.
std::vector<std::string> OutputNames() {
  std::vector<std::string> names = {"BIOS", "PROG"};
  for (int i = 0; i <= 13; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "MUS%02d", i);
    names.push_back(name);
  }
  return names;
}

enum class Place { kTmpfs, kDisk };

// The file system of `path`, for the report; empty when unknown.
std::string FileSystemName(const std::string& path) {
#if defined(__linux__)
  struct statfs info;
  if (statfs(path.c_str(), &info) != 0) {
    return std::string();
  }
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994UL:
      return "tmpfs";
    case 0xEF53UL:
      return "ext4";
    case 0x58465342UL:
      return "xfs";
    case 0x9123683EUL:
      return "btrfs";
    case 0x794C7630UL:
      return "overlayfs";
    default: {
      char name[32];
      std::snprintf(name, sizeof name, "fs 0x%lx", static_cast<unsigned long>(info.f_type));
      return name;
    }
  }
#else
  static_cast<void>(path);
  return std::string();
#endif
}

// The base of the scratch folders for `place`: tmpfs, or TMPDIR's file system.
std::string ScratchPrefix(Place place) {
  if (place == Place::kDisk) {
    return "d88cut-bench";
  }
  const char* tmpfs = std::getenv("D88CUT_BENCH_TMPFS");
  return std::string(tmpfs != nullptr && tmpfs[0] != '\0' ? tmpfs : "/dev/shm") + "/d88cut-bench";
}

// Makes sure a "Tmpfs" run is on tmpfs; otherwise it says so and is skipped,
// rather than reporting a disk's cost under that name.
bool CheckPlace(benchmark::State& state, Place place, const ScratchDir& out) {
  if (!out.Ok()) {
    state.SkipWithError(place == Place::kTmpfs
                            ? "no folder on tmpfs (set D88CUT_BENCH_TMPFS to a tmpfs folder)"
                            : "could not make a scratch folder under TMPDIR");
    return false;
  }
  const std::string fileSystem = FileSystemName(out.Path());
  if (place == Place::kTmpfs && fileSystem != "tmpfs") {
    state.SkipWithError("D88CUT_BENCH_TMPFS (default /dev/shm) is not on tmpfs");
    return false;
  }
  state.SetLabel(fileSystem);
  return true;
}

// Enters a folder while it lives.
class InFolder {
 public:
  explicit InFolder(const std::string& path) {
    m_home = std::filesystem::current_path(m_error);
    if (!m_error) {
      std::filesystem::current_path(path, m_error);
    }
  }
  ~InFolder() {
    std::error_code ignored;
    std::filesystem::current_path(m_home, ignored);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool Ok() const { return !m_error; }

 private:
  std::filesystem::path m_home;
  std::error_code m_error;
};

void Extract(benchmark::State& state, const ImageKey& key, Place place) {
  const ImageFile& image = GetImage(key);
  if (image.size == 0) {
    state.SkipWithError("could not write the image");
    return;
  }
  ScratchDir out(ScratchPrefix(place).c_str());
  if (!CheckPlace(state, place, out)) {
    return;
  }
  InFolder inside(out.Path());
  if (!inside.Ok()) {
    state.SkipWithError("could not enter the scratch folder");
    return;
  }
  std::string program = "d88cut";
  std::string path = image.path;
  char* argv[] = {program.data(), path.data(), nullptr};
  IoCounts before;
  {
    QuietStdout quiet;
    before = TakeIoCounts();
    for (auto _ : state) {
      if (CutterMain(2, argv) != 0) {
        state.SkipWithError("d88cut failed");
        break;
      }
    }
  }
  ReportIo(state, before, 1, "run");
  ReportPerDisk(state, key, image);
}

struct OutputData {
  std::string name;
  Bytes bytes;
};

// The 16 files the demo set cuts, as the tool wrote them.
const std::vector<OutputData>& DemoOutputs() {
  static std::vector<OutputData> outputs;
  if (!outputs.empty()) {
    return outputs;
  }
  const ImageFile& image = GetImage({DiskMix::kSets, 3, 0});
  ScratchDir out("d88cut-bench");
  if (image.size == 0 || !out.Ok()) {
    return outputs;
  }
  std::string program = "d88cut";
  std::string path = image.path;
  char* argv[] = {program.data(), path.data(), nullptr};
  {
    InFolder inside(out.Path());
    QuietStdout quiet;
    if (!inside.Ok() || CutterMain(2, argv) != 0) {
      return outputs;
    }
  }
  for (const std::string& name : OutputNames()) {
    outputs.push_back({name, out.Read(name)});
  }
  return outputs;
}

enum class Writer { kSafe, kPlain };

// Writes the demo's 16 output files over those of the last iteration: the
// tool's way (a temporary file, renamed onto the name, the name checked
// against the image first) or with fopen("wb"), fwrite and fclose.
void WriteOutputs(benchmark::State& state, Place place, Writer writer) {
  const std::vector<OutputData>& outputs = DemoOutputs();
  if (outputs.size() != OutputNames().size()) {
    state.SkipWithError("could not cut the demo set");
    return;
  }
  ScratchDir out(ScratchPrefix(place).c_str());
  if (!CheckPlace(state, place, out)) {
    return;
  }
  InFolder inside(out.Path());
  std::FILE* imageFile = std::fopen(GetImage({DiskMix::kSets, 3, 0}).path.c_str(), "rb");
  FileIdentity image;
  const bool haveImage = imageFile != nullptr && GetFileIdentity(imageFile, &image);
  if (imageFile != nullptr) {
    std::fclose(imageFile);
  }
  if (!inside.Ok() || !haveImage) {
    state.SkipWithError("could not enter the scratch folder or open the image");
    return;
  }
  // A run without options, as the tool's own writes are.
  static CutterRun run;
  StartRun(run);
  for (auto _ : state) {
    for (const OutputData& output : outputs) {
      bool ok = false;
      if (writer == Writer::kSafe) {
        ok = WriteOutputFile(run, output.name.c_str(), output.bytes.data(),
                             static_cast<int>(output.bytes.size()), &image);
      } else {
        std::FILE* file = std::fopen(output.name.c_str(), "wb");
        ok = file != nullptr &&
             std::fwrite(output.bytes.data(), 1, output.bytes.size(), file) == output.bytes.size();
        ok = file != nullptr && std::fclose(file) == 0 && ok;
      }
      if (!ok) {
        state.SkipWithError("could not write an output file");
        return;
      }
    }
  }
  state.counters["time/file"] = benchmark::Counter(
      static_cast<double>(outputs.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What reading the file once costs: open, 128 KiB reads to the end (cat's
// buffer size), close.
void ReadOnce(benchmark::State& state, const ImageKey& key) {
  const ImageFile& image = GetImage(key);
  if (image.size == 0) {
    state.SkipWithError("could not write the image");
    return;
  }
  std::vector<char> buffer(128 * 1024);
  const IoCounts before = TakeIoCounts();
  for (auto _ : state) {
    const int fd = open(image.path.c_str(), O_RDONLY);
    if (fd < 0) {
      state.SkipWithError("could not open the image");
      break;
    }
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
  }
  ReportIo(state, before, 1, "run");
  ReportPerDisk(state, key, image);
}

constexpr ImageKey kDemo = {DiskMix::kSets, 3, 0};
constexpr ImageKey kSets64 = {DiskMix::kSets, 64, 0};
constexpr ImageKey kOnlyB64 = {DiskMix::kOnlyB, 64, 0};

void BM_ExtractTmpfs_Demo(benchmark::State& state) {
  Extract(state, kDemo, Place::kTmpfs);
}
void BM_ExtractTmpfs_Sets64(benchmark::State& state) {
  Extract(state, kSets64, Place::kTmpfs);
}
void BM_ExtractTmpfs_OnlyB64(benchmark::State& state) {
  Extract(state, kOnlyB64, Place::kTmpfs);
}
void BM_ExtractDisk_Demo(benchmark::State& state) {
  Extract(state, kDemo, Place::kDisk);
}
void BM_ExtractDisk_Sets64(benchmark::State& state) {
  Extract(state, kSets64, Place::kDisk);
}
void BM_ExtractDisk_OnlyB64(benchmark::State& state) {
  Extract(state, kOnlyB64, Place::kDisk);
}
void BM_ReadOnce_Demo(benchmark::State& state) {
  ReadOnce(state, kDemo);
}
void BM_ReadOnce_Sets64(benchmark::State& state) {
  ReadOnce(state, kSets64);
}
void BM_ReadOnce_OnlyB64(benchmark::State& state) {
  ReadOnce(state, kOnlyB64);
}
void BM_WriteOutputs_SafeTmpfs(benchmark::State& state) {
  WriteOutputs(state, Place::kTmpfs, Writer::kSafe);
}
void BM_WriteOutputs_PlainTmpfs(benchmark::State& state) {
  WriteOutputs(state, Place::kTmpfs, Writer::kPlain);
}
void BM_WriteOutputs_SafeDisk(benchmark::State& state) {
  WriteOutputs(state, Place::kDisk, Writer::kSafe);
}
void BM_WriteOutputs_PlainDisk(benchmark::State& state) {
  WriteOutputs(state, Place::kDisk, Writer::kPlain);
}

// Growth with the number of disks (sets B, A, D, ...) and with the records
// every search has to pass on each track.
void BM_ExtractDisk_SetsByDisks(benchmark::State& state) {
  Extract(state, {DiskMix::kSets, static_cast<int>(state.range(0)), 0}, Place::kDisk);
}
void BM_ExtractDisk_DemoByExtraRecords(benchmark::State& state) {
  Extract(state, {DiskMix::kSets, 3, static_cast<int>(state.range(0))}, Place::kDisk);
}
void BM_ExtractTmpfs_SetsByDisks(benchmark::State& state) {
  Extract(state, {DiskMix::kSets, static_cast<int>(state.range(0)), 0}, Place::kTmpfs);
}
void BM_ExtractTmpfs_DemoByExtraRecords(benchmark::State& state) {
  Extract(state, {DiskMix::kSets, 3, static_cast<int>(state.range(0))}, Place::kTmpfs);
}
void BM_ReadOnce_DemoByExtraRecords(benchmark::State& state) {
  ReadOnce(state, {DiskMix::kSets, 3, static_cast<int>(state.range(0))});
}

void DiskCounts(benchmark::internal::Benchmark* b) {
  b->ArgName("disks")->Unit(benchmark::kMicrosecond)->UseRealTime();
  for (int disks : {1, 3, 6, 12, 24, 48, 64}) {
    b->Arg(disks);
  }
}

void ExtraRecordCounts(benchmark::internal::Benchmark* b) {
  b->ArgName("extra")->Unit(benchmark::kMicrosecond)->UseRealTime();
  for (int extra : {0, 8, 32, 64, 128}) {
    b->Arg(extra);
  }
}

}  // namespace

// Wall-clock time: on a disk file system part of a run is spent waiting for
// it, off the CPU.
BENCHMARK(BM_ExtractTmpfs_Demo)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractDisk_Demo)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadOnce_Demo)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractTmpfs_Sets64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractDisk_Sets64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadOnce_Sets64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractTmpfs_OnlyB64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractDisk_OnlyB64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadOnce_OnlyB64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteOutputs_SafeTmpfs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteOutputs_PlainTmpfs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteOutputs_SafeDisk)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WriteOutputs_PlainDisk)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractTmpfs_SetsByDisks)->Apply(DiskCounts);
BENCHMARK(BM_ExtractDisk_SetsByDisks)->Apply(DiskCounts);
BENCHMARK(BM_ExtractTmpfs_DemoByExtraRecords)->Apply(ExtraRecordCounts);
BENCHMARK(BM_ExtractDisk_DemoByExtraRecords)->Apply(ExtraRecordCounts);
BENCHMARK(BM_ReadOnce_DemoByExtraRecords)->Apply(ExtraRecordCounts);
