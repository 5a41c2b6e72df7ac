// Runs the whole tool (walk, recognition, cutting) over an image made of the
// fuzz input, in a scratch folder, and compares the files it wrote with what
// the in-memory reading of ReferenceImage says the tool must write. Besides
// the sanitizers' findings, a wrong exit status, a missing or extra file and
// a file with other bytes are findings. The run is made with -j, and its
// document must parse and say what the run did: the sources of every file
// written must give its bytes again from the image.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cutter/Cutter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceImage.h"
#include "tests/support/ExpectedCuts.h"
#include "tests/support/ScratchDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string g_workDir;
// Where the run's document goes: outside the scratch folder, which must hold
// only what the run cuts.
std::string g_reportPath;
// The folder libFuzzer was started in, where its corpus and artifact paths
// are relative to: the tool runs in the scratch folder only for its walk.
int g_startDir = -1;
const char kImageName[] = "image.d88";

// What the tool must do, worked out on the in-memory reading, with a cut
// buffer of its own that is zero at start and never cleared, like the tool's.
class ExpectedRun {
 public:
  explicit ExpectedRun(ReferenceImage& reference)
      : m_reference(reference), m_buffer(kCutBufferSize, 0) {}

  std::map<std::string, Bytes> Files() {
    // An archive is named and not walked.
    if (m_reference.IsArchive()) {
      m_failed = true;
      return m_files;
    }
    // Disks left out, one smaller than its header, and a file that ends
    // inside a disk or its header, make the run a failure.
    m_failed = m_reference.MoreDisks() || m_reference.PartialHeaderBytes() != 0 ||
               m_reference.UndersizedDisk() >= 0;
    for (int i = 0; i < m_reference.DiskCount(); ++i) {
      m_reference.Select(i);
      m_failed =
          m_failed || m_reference.DiskOffset(i) + m_reference.DiskSize() > m_reference.FileSize();
      m_reference.SetSectorRange(1, 5);
      Recognize();
    }
    return m_files;
  }
  // The exit status the run must end with: 1 when a file has a zero tail, a
  // region of a recognised disk was not cut, the file ends inside a disk or
  // a disk header, or disks were left out.
  int Status() const { return m_failed ? 1 : 0; }

 private:
  bool Probe(int track, int c, int h, int r, int n, int maxLen) {
    Bytes got;
    m_probed = m_reference.ReadSector(track, c, h, r, n, maxLen, got);
    std::copy(got.begin(), got.end(), m_buffer.begin());
    return m_probed != 0;
  }

  // Every byte the last probe read is 0xFF.
  bool Blank() const {
    return std::all_of(m_buffer.begin(), m_buffer.begin() + m_probed,
                       [](std::uint8_t byte) { return byte == 0xFF; });
  }

  void Cut(const ExpectedCut& region) {
    const int end = region.offset + region.length;
    Bytes got;
    const int count = m_reference.ReadSectors(region.track, region.track >> 1, region.track & 1,
                                              region.r, region.n, end, got);
    std::copy(got.begin(), got.end(), m_buffer.begin());
    if (count == 0) {
      m_failed = true;
      return;
    }
    const int zeroFrom = count > region.offset ? count : region.offset;
    if (count < end) {
      std::fill(m_buffer.begin() + zeroFrom, m_buffer.begin() + end, 0);
      m_failed = true;
    }
    m_files[region.name] = Bytes(m_buffer.begin() + region.offset, m_buffer.begin() + end);
  }

  // The files of disk `disk`, from the table the tests use: a change to the
  // tool's tables shows up as a finding.
  void CutDisk(char disk) {
    for (const ExpectedCut& cut : kExpectedCuts) {
      if (cut.disk == disk) {
        Cut(cut);
      }
    }
  }

  void Recognize() {
    if (Probe(39, 19, 1, 16, 1, 256)) {
      m_reference.SetSectorRange(1, 16);
      CutDisk('A');
      return;
    }
    if (!Probe(1, 0, 1, 1, 3, 1024)) {
      return;
    }
    if (!Blank()) {
      CutDisk('B');
      return;
    }
    if (Probe(9, 4, 1, 5, 3, 1024) && Blank()) {
      CutDisk('D');
    }
  }

  ReferenceImage& m_reference;
  Bytes m_buffer;
  int m_probed = 0;
  std::map<std::string, Bytes> m_files;
  bool m_failed = false;
};

bool ReadFile(const char* name, Bytes& bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The file that the sources of `file` make of `image`: what the document says
// must be exact, so any source outside the image, out of order or beyond the
// bytes read is a finding.
Bytes Rebuilt(const nlohmann::json& file, const Bytes& image) {
  const auto size = file.at("size").get<std::uint64_t>();
  const auto read = file.at("bytes_read").get<std::uint64_t>();
  Require(read <= size, "d88cut -j", "more bytes read than the file holds");
  Bytes bytes(size, 0);
  std::uint64_t next = 0;
  for (const nlohmann::json& source : file.at("sources")) {
    const auto at =
        source.at("data_offset").get<std::uint64_t>() + source.at("skip").get<std::uint64_t>();
    const auto length = source.at("bytes").get<std::uint64_t>();
    Require(source.at("file_offset").get<std::uint64_t>() == next && length > 0 &&
                next + length <= read && at <= image.size() && length <= image.size() - at,
            "d88cut -j", "a source that is not the next piece of the file inside the image");
    std::copy(image.begin() + static_cast<std::ptrdiff_t>(at),
              image.begin() + static_cast<std::ptrdiff_t>(at + length),
              bytes.begin() + static_cast<std::ptrdiff_t>(next));
    next += length;
  }
  Require(next == read, "d88cut -j", "the sources do not make up the bytes read");
  return bytes;
}

// The document of the run: its status, and the file each written name holds
// rebuilt from its sources. Every file's sources are checked on the way.
void CheckReport(const Bytes& image, int status, std::map<std::string, Bytes>& written) {
  Bytes text;
  Require(ReadFile(g_reportPath.c_str(), text), "d88cut -j", "cannot read the document");
  const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  Require(!document.is_discarded(), "d88cut -j", "printed a document that does not parse");
  Require(document.at("status") == status, "d88cut -j", "status differs from the exit status");
  for (const nlohmann::json& disk : document.at("disks")) {
    for (const nlohmann::json& file : disk.at("files")) {
      const Bytes bytes = Rebuilt(file, image);
      if (file.at("result") == "written") {
        written[file.at("name").get<std::string>()] = bytes;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The tool writes its files into the current folder: give it one of its own.
  static ScratchDir workDir("d88fuzz-cutter");
  Require(workDir.Ok(), "ScratchDir", "cannot create a scratch folder");
  g_workDir = workDir.Path();
  g_startDir = open(".", O_RDONLY | O_DIRECTORY);
  Require(g_startDir >= 0, "open", "cannot hold on to the starting folder");
  SetFindingDir(g_startDir);
  static ScratchDir reportDir("d88fuzz-report");
  Require(reportDir.Ok(), "ScratchDir", "cannot create a scratch folder");
  g_reportPath = reportDir.File("report.json");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Require(chdir(g_workDir.c_str()) == 0, "chdir", "cannot enter the scratch folder");
  const Bytes file(data, data + size);
  WriteWholeFile(kImageName, file);
  for (const ExpectedCut& cut : kExpectedCuts) {
    unlink(cut.name);
  }
  // Each run starts as a new process would, with a cut buffer of zeros.
  char program[] = "d88cut";
  char json[] = "-j";
  char path[sizeof kImageName];
  std::memcpy(path, kImageName, sizeof kImageName);
  char* argv[] = {program, json, path, nullptr};
  Require(std::freopen(g_reportPath.c_str(), "w", stdout) != nullptr, "freopen",
          "cannot send standard output to the document's file");
  const int status = CutterMain(3, argv);
  std::fflush(stdout);
  std::map<std::string, Bytes> rebuilt;
  CheckReport(file, status, rebuilt);

  ReferenceImage reference(file);
  ExpectedRun run(reference);
  const std::map<std::string, Bytes> expected = run.Files();
  Require(status == run.Status(), "CutterMain",
          "exit status differs from what the in-memory reading says");
  // Only the image and the files the run cut: no temporary file is left.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    Require(name == kImageName || expected.count(name) != 0, name.c_str(),
            "left in the folder, but not a file the run cuts");
  }
  for (const ExpectedCut& cut : kExpectedCuts) {
    const char* name = cut.name;
    Bytes written;
    const bool exists = ReadFile(name, written);
    const auto it = expected.find(name);
    Require(exists == (it != expected.end()), name, "written when it should not be, or missing");
    if (exists) {
      Require(written == it->second, name, "bytes differ from the in-memory reading");
    }
    const auto fromSources = rebuilt.find(name);
    Require(exists == (fromSources != rebuilt.end()), name,
            "written, but the document does not say so, or the other way round");
    if (exists) {
      Require(written == fromSources->second, name, "bytes differ from what the sources give");
    }
  }
  Require(fchdir(g_startDir) == 0, "fchdir", "cannot go back to the starting folder");
  return 0;
}
