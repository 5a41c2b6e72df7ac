// The disk set that d88cut's end-to-end tests cut, and what a plain run on it
// leaves and prints: the oracle for runs with options or in a planted folder,
// which must never do better or worse than a clean folder allows.
#ifndef TESTS_SUPPORT_GOODRUN_H
#define TESTS_SUPPORT_GOODRUN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testimage/D88Writer.h"
#include "tests/support/FolderState.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/ToolRun.h"

// The name the set is written under in a run's folder.
constexpr char kSetImageName[] = "set.d88";

// Disks B, A and D, as they come on the demo disk; another `seed` makes other
// bytes in the same layout.
inline std::vector<DiskSpec> SetDisks(int seed = 0) {
  return {MakeDiskB(seed + 2, 63), MakeDiskA(seed + 1, 39), MakeDiskD(seed + 3, 70)};
}

inline Bytes SetImage(int seed = 0) {
  return BuildImage(ImageOf(SetDisks(seed)));
}

struct GoodRun {
  std::string out;
  Folder files;  // the cut files only
};

// d88cut without options on `image` in a clean folder.
inline GoodRun CleanRun(const Bytes& image) {
  ScratchDir dir;
  dir.Write(kSetImageName, image);
  const ToolResult result = RunTool(D88CUT_PATH, {kSetImageName}, dir.Path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  GoodRun good{result.out, Snapshot(dir)};
  good.files.erase(kSetImageName);
  return good;
}

// The clean run of SetImage(), made once.
inline const GoodRun& Good() {
  static const GoodRun good = CleanRun(SetImage());
  return good;
}

#endif  // TESTS_SUPPORT_GOODRUN_H
