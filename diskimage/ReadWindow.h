// The reads of an open image, through a window of the file kept in memory, so
// that skipping a record's data or going back to a track's start costs no
// system call. It has a position of its own: each read starts there and moves
// it on. The file is the image's; the window only reads it.
#ifndef DISKIMAGE_READWINDOW_H
#define DISKIMAGE_READWINDOW_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "diskimage/D88Format.h"

class ReadWindow {
 public:
  static constexpr std::size_t kSize = 64 * 1024;
  // After a skip of at least this many bytes the records are sparse: the next
  // header is read on its own, since a window there would hold few others.
  static constexpr std::uint64_t kFarSkip = kSize / 8;
  static bool IsFarSkip(std::uint64_t length) { return length >= kFarSkip; }

  ReadWindow() = default;
  ReadWindow(const ReadWindow&) = delete;
  ReadWindow& operator=(const ReadWindow&) = delete;

  // Reads `file` from now on (null: nothing), with the window empty.
  void Attach(std::FILE* file) {
    m_file = file;
    m_start = 0;
    m_length = 0;
  }
  // The window's bytes, for a caller that needs a buffer while nothing is
  // read through the window (the copy of a stream before it is attached).
  unsigned char* Buffer() { return m_bytes; }

  std::uint64_t Position() const { return m_position; }
  // A move to a new place: the next header there is read with the window.
  void MoveTo(std::uint64_t position) {
    m_position = position;
    m_skipped = 0;
  }
  // A record's data passed: the bytes count towards a far skip.
  void Skip(std::uint64_t length) {
    m_position += length;
    m_skipped += length;
  }
  // The position moved on by a far skip since the last header.
  bool AfterFarSkip() const { return IsFarSkip(m_skipped); }

  // The `length` bytes at `position` where they lie in the window, or null
  // when the window does not hold them all.
  const unsigned char* Find(std::uint64_t position, std::size_t length) const {
    return position >= m_start && position - m_start <= m_length &&
                   m_length - (position - m_start) >= length
               ? m_bytes + static_cast<std::size_t>(position - m_start)
               : nullptr;
  }
  // Up to `length` bytes from the position on, moving the window as needed;
  // fewer at the end of the file or on a failed read.
  std::size_t Read(unsigned char* dest, std::size_t length) {
    m_readFailed = false;
    // The common case, in dense records: no call at all.
    if (const unsigned char* inWindow = Find(m_position, length)) {
      std::memcpy(dest, inWindow, length);
      m_position += length;
      return length;
    }
    return ReadThroughWindow(dest, length);
  }
  // How many bytes from `position` on the window holds.
  std::size_t Held(std::uint64_t position) const {
    return position >= m_start && position - m_start <= m_length
               ? m_length - static_cast<std::size_t>(position - m_start)
               : 0;
  }
  // The sector header at the position when the window holds it, without
  // moving; null when it does not.
  const unsigned char* PeekHeader() const { return Find(m_position, kSectorHeaderSize); }
  // Moves past records that Find gave, to `position`, the last of them with
  // `lastDataSize` bytes of data.
  void PassRecords(std::uint64_t position, std::uint64_t lastDataSize) {
    m_position = position;
    m_skipped = lastDataSize;
  }
  // Moves past a header that PeekHeader gave, or one that was had otherwise.
  void PassHeader() {
    m_position += kSectorHeaderSize;
    m_skipped = 0;
  }
  // A sector header from the position on. After a far skip a header outside
  // the window is read on its own and the window stays where it is.
  std::size_t ReadHeader(unsigned char* header) {
    const bool alone = AfterFarSkip() && PeekHeader() == nullptr;
    m_skipped = 0;
    return alone ? ReadHeaderAlone(header) : Read(header, kSectorHeaderSize);
  }

  // True when the last read stopped on an error, not at the end of the file.
  bool LastReadFailed() const { return m_readFailed; }
  // The errno of the first read that failed since ClearReadError; 0 when none.
  int GetReadError() const { return m_readError; }
  void ClearReadError() { m_readError = 0; }

 private:
  std::size_t ReadThroughWindow(unsigned char* dest, std::size_t length);
  std::size_t ReadHeaderAlone(unsigned char* header);
  std::size_t ReadAt(std::uint64_t position, unsigned char* dest, std::size_t length);
  bool Fill(std::uint64_t position);

  std::FILE* m_file = nullptr;
  std::uint64_t m_position = 0;
  std::uint64_t m_skipped = 0;  // data passed since the last header, by Skip
  int m_readError = 0;
  bool m_readFailed = false;
  std::uint64_t m_start = 0;
  std::size_t m_length = 0;
  unsigned char m_bytes[kSize] = {};
};

#endif  // DISKIMAGE_READWINDOW_H
