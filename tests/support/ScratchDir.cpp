#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "d88cut-test-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a scratch folder from " << pattern;
    return;
  }
  m_path = buffer.data();
}

ScratchDir::~ScratchDir() {
  if (!m_path.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
}

std::string ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = File(name);
  EXPECT_TRUE(WriteFileBytes(path, bytes)) << path;
  return path;
}

Bytes ScratchDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::Exists(const std::string& name) const {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(File(name), ignored));
}
