// A fresh, empty folder for one test, removed when the test is done.
#ifndef TESTS_SUPPORT_SCRATCHDIR_H
#define TESTS_SUPPORT_SCRATCHDIR_H

#include <string>

#include "D88Writer.h"

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  // Writes `bytes` as the file `name` in this folder and returns its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;
  // The whole file, or nothing when it cannot be read.
  Bytes Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string m_path;
};

#endif  // TESTS_SUPPORT_SCRATCHDIR_H
