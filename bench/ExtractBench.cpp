// Whole extractions, as the tool runs them: CutterMain on an image, in a
// scratch folder, with its standard output sent to /dev/null. Beside them, one
// plain read of the same file, which is what `cat IMAGE > /dev/null` costs, and
// the extraction into a folder whose output names are links to /dev/null,
// which leaves the reading and takes the file system's work away.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "bench/BenchImages.h"
#include "bench/BenchSupport.h"
#include "cutter/Cutter.h"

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

enum class Outputs { kFiles, kDevNull };

void Extract(benchmark::State& state, const ImageKey& key, Outputs outputs = Outputs::kFiles) {
  const ImageFile& image = GetImage(key);
  ScratchDir out("d88cut-bench");
  if (image.size == 0 || !out.Ok()) {
    state.SkipWithError("could not write the image");
    return;
  }
  if (outputs == Outputs::kDevNull) {
    for (const std::string& name : OutputNames()) {
      if (symlink("/dev/null", out.File(name).c_str()) != 0) {
        state.SkipWithError("could not link an output name to /dev/null");
        return;
      }
    }
  }
  std::error_code error;
  const std::filesystem::path home = std::filesystem::current_path(error);
  std::filesystem::current_path(out.Path(), error);
  if (error) {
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
  std::filesystem::current_path(home, error);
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

void BM_Extract_Demo(benchmark::State& state) {
  Extract(state, kDemo);
}
void BM_Extract_Sets64(benchmark::State& state) {
  Extract(state, kSets64);
}
void BM_Extract_OnlyB64(benchmark::State& state) {
  Extract(state, kOnlyB64);
}
void BM_ExtractToNull_Demo(benchmark::State& state) {
  Extract(state, kDemo, Outputs::kDevNull);
}
void BM_ExtractToNull_Sets64(benchmark::State& state) {
  Extract(state, kSets64, Outputs::kDevNull);
}
void BM_ExtractToNull_OnlyB64(benchmark::State& state) {
  Extract(state, kOnlyB64, Outputs::kDevNull);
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

// Growth with the number of disks (sets B, A, D, ...) and with the records
// every search has to pass on each track.
void BM_Extract_SetsByDisks(benchmark::State& state) {
  Extract(state, {DiskMix::kSets, static_cast<int>(state.range(0)), 0});
}
void BM_Extract_DemoByExtraRecords(benchmark::State& state) {
  Extract(state, {DiskMix::kSets, 3, static_cast<int>(state.range(0))});
}
void BM_ExtractToNull_SetsByDisks(benchmark::State& state) {
  Extract(state, {DiskMix::kSets, static_cast<int>(state.range(0)), 0}, Outputs::kDevNull);
}
void BM_ExtractToNull_DemoByExtraRecords(benchmark::State& state) {
  Extract(state, {DiskMix::kSets, 3, static_cast<int>(state.range(0))}, Outputs::kDevNull);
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
BENCHMARK(BM_Extract_Demo)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractToNull_Demo)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadOnce_Demo)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Extract_Sets64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractToNull_Sets64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadOnce_Sets64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Extract_OnlyB64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExtractToNull_OnlyB64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReadOnce_OnlyB64)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Extract_SetsByDisks)->Apply(DiskCounts);
BENCHMARK(BM_ExtractToNull_SetsByDisks)->Apply(DiskCounts);
BENCHMARK(BM_Extract_DemoByExtraRecords)->Apply(ExtraRecordCounts);
BENCHMARK(BM_ExtractToNull_DemoByExtraRecords)->Apply(ExtraRecordCounts);
BENCHMARK(BM_ReadOnce_DemoByExtraRecords)->Apply(ExtraRecordCounts);
