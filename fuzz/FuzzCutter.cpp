// Runs the whole tool (walk, recognition, cutting) over an image made of the
// fuzz input, in a scratch folder, and compares the files it wrote with what
// the in-memory reading of ReferenceImage says the tool must write. Besides
// the sanitizers' findings, a wrong exit status, a missing or extra file and
// a file with other bytes are findings.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cutter/Cutter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceImage.h"
#include "tests/support/ScratchDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Region {
  const char* name;
  int track;
  int r;
  int offset;
  int length;
};

// The tool's regions, written down again here so that a change to its tables
// shows up as a finding. BIOS uses 256-byte sectors, the others 1,024.
constexpr Region kBios = {"BIOS", 0, 2, 0, 1024};
constexpr Region kProg = {"PROG", 1, 1, 0, 24576};
constexpr Region kRegionsB[] = {
    {"MUS00", 60, 1, 65, 3334},  {"MUS01", 60, 4, 327, 1760}, {"MUS02", 61, 1, 39, 3224},
    {"MUS03", 61, 4, 191, 2086}, {"MUS04", 62, 1, 229, 2378}, {"MUS05", 62, 3, 559, 1998},
    {"MUS06", 62, 5, 509, 3058}, {"MUS07", 63, 3, 495, 1676},
};
constexpr Region kRegionsD[] = {
    {"MUS08", 67, 5, 252, 2310},  {"MUS09", 67, 5, 2562, 2040}, {"MUS10", 67, 5, 4602, 3234},
    {"MUS11", 67, 5, 7836, 1960}, {"MUS12", 67, 5, 9796, 1658}, {"MUS13", 67, 5, 11454, 2544},
};
const char* const kOutputNames[] = {"BIOS",  "PROG",  "MUS00", "MUS01", "MUS02", "MUS03",
                                    "MUS04", "MUS05", "MUS06", "MUS07", "MUS08", "MUS09",
                                    "MUS10", "MUS11", "MUS12", "MUS13"};

std::string g_workDir;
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
    // Disks left out, and a file that ends inside a disk or its header, make
    // the run a failure.
    m_failed = m_reference.MoreDisks() || m_reference.PartialHeaderBytes() != 0;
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
    const int count = m_reference.ReadSector(track, c, h, r, n, maxLen, got);
    std::copy(got.begin(), got.end(), m_buffer.begin());
    return count != 0;
  }

  bool Blank() const {
    unsigned char result = 0xFF;
    for (int i = 0; i < 1024; ++i) {
      result = static_cast<unsigned char>(result & m_buffer[static_cast<std::size_t>(i)]);
    }
    return result == 0xFF;
  }

  void Cut(const Region& region, int n) {
    const int end = region.offset + region.length;
    Bytes got;
    const int count = m_reference.ReadSectors(region.track, region.track >> 1, region.track & 1,
                                              region.r, n, end, got);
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

  void Recognize() {
    if (Probe(39, 19, 1, 16, 1, 256)) {
      m_reference.SetSectorRange(1, 16);
      Cut(kBios, 1);
      return;
    }
    if (!Probe(1, 0, 1, 1, 3, 1024)) {
      return;
    }
    if (!Blank()) {
      Cut(kProg, 3);
      for (const Region& region : kRegionsB) {
        Cut(region, 3);
      }
      return;
    }
    if (Probe(9, 4, 1, 5, 3, 1024) && Blank()) {
      for (const Region& region : kRegionsD) {
        Cut(region, 3);
      }
    }
  }

  ReferenceImage& m_reference;
  Bytes m_buffer;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The tool writes its files into the current folder: give it one of its own.
  static ScratchDir workDir("d88fuzz-cutter");
  Require(workDir.Ok(), "ScratchDir", "cannot create a scratch folder");
  g_workDir = workDir.Path();
  g_startDir = open(".", O_RDONLY | O_DIRECTORY);
  Require(g_startDir >= 0, "open", "cannot hold on to the starting folder");
  SetFindingDir(g_startDir);
  // Its progress lines are not looked at.
  Require(std::freopen("/dev/null", "w", stdout) != nullptr, "freopen", "cannot silence stdout");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Require(chdir(g_workDir.c_str()) == 0, "chdir", "cannot enter the scratch folder");
  const Bytes file(data, data + size);
  WriteWholeFile(kImageName, file);
  for (const char* name : kOutputNames) {
    unlink(name);
  }
  // Each run starts as a new process would.
  std::memset(g_cutBuffer, 0, sizeof g_cutBuffer);
  g_runFailed = false;

  char program[] = "d88cut";
  char path[sizeof kImageName];
  std::memcpy(path, kImageName, sizeof kImageName);
  char* argv[] = {program, path, nullptr};
  const int status = CutterMain(2, argv);
  std::fflush(stdout);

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
  for (const char* name : kOutputNames) {
    Bytes written;
    const bool exists = ReadFile(name, written);
    const auto it = expected.find(name);
    Require(exists == (it != expected.end()), name, "written when it should not be, or missing");
    if (exists) {
      Require(written == it->second, name, "bytes differ from the in-memory reading");
    }
  }
  Require(fchdir(g_startDir) == 0, "fchdir", "cannot go back to the starting folder");
  return 0;
}
