// A fresh, empty folder under the temporary folder, removed with everything in
// it when the object goes. Shared by the tests, the fuzz targets and the
// benchmarks; it needs no test framework.
#ifndef TESTS_SUPPORT_SCRATCHDIR_H
#define TESTS_SUPPORT_SCRATCHDIR_H

#include <set>
#include <string>

#include "testimage/D88Writer.h"

class ScratchDir {
 public:
  // The folder is named PREFIX-XXXXXX. When it cannot be made, Ok() is false
  // and a message is on stderr.
  explicit ScratchDir(const char* prefix = "d88cut-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool Ok() const { return !m_path.empty(); }
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  // Writes `bytes` as the file `name` in this folder and returns its path, or
  // an empty string (and a message on stderr) when that fails.
  std::string Write(const std::string& name, const Bytes& bytes) const;
  // The whole file, or nothing when it cannot be read.
  Bytes Read(const std::string& name) const;
  // Whether anything, a dangling link included, has that name.
  bool Exists(const std::string& name) const;
  // The names of everything in the folder (UTF-8).
  std::set<std::string> Names() const;

 private:
  std::string m_path;
};

#endif  // TESTS_SUPPORT_SCRATCHDIR_H
