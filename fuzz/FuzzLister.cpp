// Runs d88ls's listing over an image made of the fuzz input. Besides the
// sanitizers' findings, a failure status on a readable file and a line that is
// not one of the listing's three kinds are findings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/ReferenceImage.h"
#include "lister/Lister.h"

namespace {

std::string g_imagePath;

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// Every line is a disk line, a track line, or the empty-file line, in plain
// printable ASCII.
void CheckListing(std::FILE* out) {
  std::rewind(out);
  std::string line;
  int c;
  while ((c = std::fgetc(out)) != EOF) {
    if (c != '\n') {
      Require(c >= 0x20 && c < 0x7F, "ListImage", "printed a byte outside printable ASCII");
      line.push_back(static_cast<char>(c));
      continue;
    }
    Require(
        StartsWith(line, "disk ") || StartsWith(line, "track ") || line == "no disk images found",
        "ListImage", "printed a line of an unknown kind");
    line.clear();
  }
  Require(line.empty(), "ListImage", "left its last line unterminated");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_imagePath = ScratchImagePath("d88fuzz-lister");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteWholeFile(g_imagePath, std::vector<std::uint8_t>(data, data + size));
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Require(out != nullptr && err != nullptr, "tmpfile", "failed");
  // Only disks left out make a readable file fail.
  const std::vector<std::uint8_t> file(data, data + size);
  const int want = ReferenceImage(file).MoreDisks() ? 1 : 0;
  Require(ListImage(g_imagePath.c_str(), out, err) == want, "ListImage",
          "exit status differs from what the in-memory reading says");
  CheckListing(out);
  std::fclose(out);
  std::fclose(err);
  return 0;
}
