/*
 * Creates a randomly named folder, writes, reads and lists files in it, and deletes it with the
 * object. The one shared state is m_path, set only once the folder exists. While it is empty,
 * Write refuses and the destructor removes nothing.
 */
#include "tests/support/ScratchDir.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

// One implementation for POSIX and Windows: a folder of a name nobody else
// uses. create_directory fails when the name is taken, so a clash only costs
// another try. Paths are UTF-8 strings, as the tools take them on Windows
// (where a narrow std::filesystem::path would be in the ANSI code page).
ScratchDir::ScratchDir(const char* prefix) {
  std::error_code error;
  const std::filesystem::path found = std::filesystem::temp_directory_path(error);
  const std::filesystem::path base = error ? std::filesystem::path("/tmp") : found;
  std::random_device device;
  std::mt19937_64 random(
      (static_cast<std::uint64_t>(device()) << 32) ^ device() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(prefix) + "-";
    for (int i = 0; i < 6; ++i) {
      // sizeof counts the terminating NUL, so the index runs from 0 to 61 over the 62 letters and
      // digits.
      name += kLetters[random() % (sizeof kLetters - 1)];
    }
    const std::filesystem::path candidate = base / name;
    if (std::filesystem::create_directory(candidate, error)) {
      m_path = candidate.u8string();
      return;
    }
    // A taken name returns false with error clear and the loop goes on; a real error, such as a
    // missing base folder, would recur under every name.
    if (error) {
      break;
    }
  }
  // Reached after an error or 100 clashes; m_path is still empty, which makes Ok() false.
  std::fprintf(stderr, "cannot create a scratch folder %s-XXXXXX in %s: %s\n", prefix,
               base.u8string().c_str(), error ? error.message().c_str() : "every name taken");
}

ScratchDir::~ScratchDir() {
  if (!m_path.empty()) {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(std::filesystem::u8path(m_path), ignored);
  }
}

std::string ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = File(name);
  bool written = false;
  if (!m_path.empty()) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing before the check flushes the buffer, so a full disk shows in fail(); the stream's
    // destructor would drop that error.
    out.close();
    written = !out.fail();
  }
  if (!written) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return std::string();
  }
  return path;
}

Bytes ScratchDir::Read(const std::string& name) const {
  std::ifstream in(std::filesystem::u8path(File(name)), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchDir::Exists(const std::string& name) const {
  // symlink_status looks at the link itself, so one whose target is gone still counts.
  std::error_code ignored;
  return std::filesystem::exists(
      std::filesystem::symlink_status(std::filesystem::u8path(File(name)), ignored));
}

std::set<std::string> ScratchDir::Names() const {
  std::set<std::string> names;
  std::error_code ignored;
  // On an error the iterator equals the end, so the set comes back empty.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::u8path(m_path), ignored)) {
    names.insert(entry.path().filename().u8string());
  }
  return names;
}
