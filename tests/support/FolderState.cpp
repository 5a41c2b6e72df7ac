/*
 * Turns a folder's direct entries into a map of text descriptions that tests compare with ==. Both
 * snapshot functions walk the folder without going into subfolders and pass each entry to
 * Describe; the timed one also appends what Times returns. No state is kept between calls, so two
 * snapshots differ only through what is on disk. MakeSymlink stands apart and plants links for
 * such tests.
 */
#include "tests/support/FolderState.h"

#include <cstdint>
#include <cstdio>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

std::string Describe(const std::filesystem::path& path) {
  std::error_code error;
  // Looks at the entry itself, not at a link's target, so a dangling link is still described. On
  // an error no kind matches, and the fopen below settles the result.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (std::filesystem::is_symlink(status)) {
    return "link to " + std::filesystem::read_symlink(path, error).string();
  }
  // Must come before fopen, which would block on a FIFO until a writer opens it.
  if (std::filesystem::is_fifo(status)) {
    return "fifo";
  }
  if (std::filesystem::is_directory(status)) {
    return "folder";
  }
  std::FILE* file = std::fopen(path.string().c_str(), "rb");
  if (file == nullptr) {
    return "unreadable";
  }
  // FNV-1a: a short line in a failure message, and any changed byte shows.
  std::uint64_t hash = 14695981039346656037u;
  std::size_t size = 0;
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211u;
    ++size;
  }
  std::fclose(file);
  // The longest text is 8 + 20 + 13 + 16 = 57 characters, plus the terminator.
  char text[64];
  std::snprintf(text, sizeof text, "file of %zu bytes, hash %016llx", size,
                static_cast<unsigned long long>(hash));
  return text;
}

Folder Snapshot(const std::string& path) {
  Folder entries;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(path))) {
    entries[entry.path().filename().string()] = Describe(entry.path());
  }
  return entries;
}

namespace {

std::string Times(const std::filesystem::path& path) {
#if defined(_WIN32)
  std::error_code error;
  const auto written = std::filesystem::last_write_time(path, error);
  return error ? std::string(", no time")
               : ", written " + std::to_string(written.time_since_epoch().count());
#else
  struct stat info;
  // lstat gives a link's own times, not its target's.
  if (lstat(path.string().c_str(), &info) != 0) {
    return ", no time";
  }
  // Nanoseconds are not zero-padded: 12 s and 5 ns gives "12.5", which is fit for comparing, not
  // for reading as a decimal.
  return ", modified " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec) + ", changed " + std::to_string(info.st_ctim.tv_sec) +
         "." + std::to_string(info.st_ctim.tv_nsec);
#endif
}

}  // namespace

Folder SnapshotWithTimes(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::u8path(path);
  Folder entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    entries[entry.path().filename().string()] = Describe(entry.path()) + Times(entry.path());
  }
  // Cannot clash with an entry, as directory_iterator skips "." and "..".
  entries["."] = "folder" + Times(folder);
  return entries;
}

void MakeSymlink(const std::string& target, const std::string& link, const char*& skipReason) {
#if defined(_WIN32)
#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif
  const std::wstring wideLink = std::filesystem::u8path(link).make_preferred().wstring();
  const std::wstring wideTarget = std::filesystem::u8path(target).make_preferred().wstring();
  // On success `skipReason` is left as it was, so the caller must initialise it.
  if (!CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    skipReason =
        "Windows makes no symbolic link here (it needs Developer Mode or "
        "SeCreateSymbolicLinkPrivilege)";
  }
#else
  static_cast<void>(skipReason);
  // Throws filesystem_error on failure, such as when `link` already exists.
  std::filesystem::create_symlink(target, link);
#endif
}
