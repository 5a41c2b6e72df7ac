// Small helpers shared by the fuzz targets.
#ifndef FUZZ_FUZZSUPPORT_H
#define FUZZ_FUZZSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

// A broken expectation is a finding: print what broke and abort, so that
// libFuzzer saves the input.
void Require(bool condition, const char* operation, const char* what);

// The folder that Require goes back to before it aborts, so that libFuzzer
// writes the input where it was asked to, relative to the folder it started in.
void SetFindingDir(int dirFd);

// The path of an image file in a scratch folder of this process's own, removed
// at exit. The folder is made on the first call.
std::string ScratchImagePath(const char* prefix);

// Replaces the file's contents; aborts when that fails, since every later
// check would be meaningless.
void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

#endif  // FUZZ_FUZZSUPPORT_H
