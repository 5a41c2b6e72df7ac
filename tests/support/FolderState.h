// What a folder holds, described so that a test can compare it before and
// after a run: every entry, its kind, its bytes, the target of a link.
#ifndef TESTS_SUPPORT_FOLDERSTATE_H
#define TESTS_SUPPORT_FOLDERSTATE_H

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/ScratchDir.h"

// Entry name to description.
using Folder = std::map<std::string, std::string>;

// A description of one folder entry that tells apart everything a test
// plants or the tool may leave: file contents, link targets, FIFOs, folders.
std::string Describe(const std::filesystem::path& path);

// Every entry of the folder `path`, described.
Folder Snapshot(const std::string& path);
inline Folder Snapshot(const ScratchDir& dir) {
  return Snapshot(dir.Path());
}

// As Snapshot, with each entry's modification and change times (to the
// nanosecond where the platform keeps them) and an entry "." for the folder
// itself: a file made and removed again in between still shows.
Folder SnapshotWithTimes(const std::string& path);

// A symbolic link `link` to `target`. MinGW's std::filesystem makes none, and
// Windows makes one only with Developer Mode or the privilege: where it
// refuses, `skipReason` says why, for the case to be skipped.
void MakeSymlink(const std::string& target, const std::string& link, const char*& skipReason);

#endif  // TESTS_SUPPORT_FOLDERSTATE_H
