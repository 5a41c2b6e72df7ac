#include "diskimage/ReadWindow.h"

#include <cstring>

#include "platform/FileSystem.h"

std::size_t ReadWindow::ReadThroughWindow(unsigned char* dest, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const std::uint64_t position = m_position + done;
    if (position < m_start || position - m_start >= m_length) {
      if (!Fill(position)) {
        break;
      }
    }
    const std::size_t offset = static_cast<std::size_t>(position - m_start);
    std::size_t take = m_length - offset;
    if (take > length - done) {
      take = length - done;
    }
    std::memcpy(dest + done, m_bytes + offset, take);
    done += take;
  }
  m_position += done;
  return done;
}

// Filling the window for a header after a far skip would read 64 KiB for 16
// bytes, and the window keeps what it holds for the dense records a search
// may come back to.
std::size_t ReadWindow::ReadHeaderAlone(unsigned char* header) {
  m_readFailed = false;
  const std::size_t got = ReadAt(m_position, header, kSectorHeaderSize);
  m_position += got;
  return got;
}

// Reads up to `length` bytes at `position` straight from the file; a failure
// is noted in m_readFailed and its reason in m_readError.
std::size_t ReadWindow::ReadAt(std::uint64_t position, unsigned char* dest, std::size_t length) {
  // A seek that fails must not fall through to a read from wherever the
  // stream happens to be.
  if (m_file == nullptr || !SeekFile(m_file, position)) {
    m_readFailed = true;
    return 0;
  }
  int error = 0;
  const std::size_t got = ReadFile(m_file, dest, length, &error);
  if (error != 0) {
    m_readFailed = true;
    // Keep the first reason: later failures usually follow from it.
    if (m_readError == 0) {
      m_readError = error;
    }
  }
  return got;
}

bool ReadWindow::Fill(std::uint64_t position) {
  m_start = position;
  m_length = ReadAt(position, m_bytes, sizeof m_bytes);
  return m_length > 0;
}
