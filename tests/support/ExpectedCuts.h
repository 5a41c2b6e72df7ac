// The files d88cut cuts and where their bytes lie, written down apart from the
// tool's own tables so that a change to those shows up in the tests and in the
// fuzz cutter.
#ifndef TESTS_SUPPORT_EXPECTEDCUTS_H
#define TESTS_SUPPORT_EXPECTEDCUTS_H

#include <string>
#include <vector>

// A file of the set: cut from the run of sectors that starts at sector `r`
// (size code `n`) of `track` on disk `disk`, `length` bytes from `offset`.
struct ExpectedCut {
  const char* name;
  char disk;
  int track;
  int r;
  int n;
  int offset;
  int length;
};

// In the order the tool cuts a disk's files.
// clang-format off
constexpr ExpectedCut kExpectedCuts[] = {
    // name   disk track R  N  offset length
    {"BIOS",  'A',  0,   2, 1,     0,  1024},
    {"PROG",  'B',  1,   1, 3,     0, 24576},
    {"MUS00", 'B', 60,   1, 3,    65,  3334},
    {"MUS01", 'B', 60,   4, 3,   327,  1760},
    {"MUS02", 'B', 61,   1, 3,    39,  3224},
    {"MUS03", 'B', 61,   4, 3,   191,  2086},
    {"MUS04", 'B', 62,   1, 3,   229,  2378},
    {"MUS05", 'B', 62,   3, 3,   559,  1998},
    {"MUS06", 'B', 62,   5, 3,   509,  3058},
    {"MUS07", 'B', 63,   3, 3,   495,  1676},
    {"MUS08", 'D', 67,   5, 3,   252,  2310},
    {"MUS09", 'D', 67,   5, 3,  2562,  2040},
    {"MUS10", 'D', 67,   5, 3,  4602,  3234},
    {"MUS11", 'D', 67,   5, 3,  7836,  1960},
    {"MUS12", 'D', 67,   5, 3,  9796,  1658},
    {"MUS13", 'D', 67,   5, 3, 11454,  2544},
};
// clang-format on

// The names of the files cut from `disks` ("BAD": disk B, then A, then D), in
// the order a run over an image of those disks writes them.
inline std::vector<std::string> CutNames(const std::string& disks = "ABD") {
  std::vector<std::string> names;
  for (const char disk : disks) {
    for (const ExpectedCut& cut : kExpectedCuts) {
      if (cut.disk == disk) {
        names.push_back(cut.name);
      }
    }
  }
  return names;
}

#endif  // TESTS_SUPPORT_EXPECTEDCUTS_H
