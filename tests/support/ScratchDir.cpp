#include "tests/support/ScratchDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

ScratchDir::ScratchDir(const char* prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  std::string pattern = ((error ? std::filesystem::path("/tmp") : base) / prefix).string();
  pattern += "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a scratch folder from %s\n", pattern.c_str());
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
  if (m_path.empty() || !WriteFileBytes(path, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return std::string();
  }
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
