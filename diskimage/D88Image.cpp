#include "diskimage/D88Image.h"

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"

D88Image::~D88Image() {
  CloseFile();
}

void D88Image::CloseFile() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_windowStart = 0;
  m_windowLength = 0;
}

OpenFailure CopyWholeStream(std::FILE* from, std::FILE* to, std::uint64_t limit,
                            unsigned char* buffer, std::size_t bufferSize, int* error) {
  std::uint64_t total = 0;
  for (;;) {
    const std::size_t got = ReadFile(from, buffer, bufferSize, error);
    if (*error != 0) {
      return OpenFailure::kReadError;
    }
    if (got == 0) {
      break;
    }
    total += got;
    if (total > limit) {
      return OpenFailure::kStreamTooLarge;
    }
    errno = 0;
    if (std::fwrite(buffer, 1, got, to) != got) {
      *error = errno != 0 ? errno : EIO;
      return OpenFailure::kNoTempFile;
    }
  }
  errno = 0;
  if (std::fflush(to) != 0) {
    *error = errno != 0 ? errno : EIO;
    return OpenFailure::kNoTempFile;
  }
  return OpenFailure::kNone;
}

bool D88Image::Fail(OpenFailure failure, int error) {
  CloseFile();
  m_openFailure = failure;
  m_openError = error;
  return false;
}

// A stream cannot be searched: its bytes go into a temporary file that can,
// and the rest of the reader never knows the difference.
bool D88Image::ReplaceStreamWithCopy() {
  errno = 0;
  std::FILE* copy = OpenAnonymousTemporary();
  if (copy == nullptr) {
    return Fail(OpenFailure::kNoTempFile, errno != 0 ? errno : EIO);
  }
  // As for a regular file below; it must come before the first write.
  static_cast<void>(std::setvbuf(copy, nullptr, _IONBF, 0));
  int error = 0;
  // The window is free until the copy is done.
  const OpenFailure failure =
      CopyWholeStream(m_file, copy, kMaxStreamedImageSize, m_window, sizeof m_window, &error);
  std::fclose(m_file);
  m_file = copy;
  return failure == OpenFailure::kNone ? true : Fail(failure, error);
}

bool D88Image::Open(const char* path) {
  // A file that is still open would leak: close it whatever comes next.
  CloseFile();
  // A failed earlier Open must not taint this one.
  m_readError = 0;
  m_lastHitEnd = false;
  m_openFailure = OpenFailure::kNone;
  m_openError = 0;
  if (path == nullptr) {
    m_diskCount = 0;
    m_moreDisks = false;
    m_mediaType = -1;
    m_writeProtect = -1;
    return true;
  }

  errno = 0;
  m_file = OpenFile(path, "rb");
  if (m_file == nullptr) {
    return Fail(OpenFailure::kCannotOpen, errno != 0 ? errno : ENOENT);
  }
  // POSIX opens a folder for reading; its reads then fail.
  if (IsDirectory(m_file)) {
    return Fail(OpenFailure::kCannotOpen, EISDIR);
  }
  // The window is the only buffer reads need. Unbuffered, a window fill is one
  // seek and one read straight into it; with a stdio buffer, glibc also reads
  // from the block boundary below each new position, bytes that are thrown
  // away. A refusal is harmless (the same bytes arrive through the buffer),
  // so its result is deliberately not used.
  static_cast<void>(std::setvbuf(m_file, nullptr, _IONBF, 0));
  if (!IsSeekable(m_file) && !ReplaceStreamWithCopy()) {
    return false;
  }

  std::uint64_t offsets[kMaxDisks] = {};
  int count = 0;
  std::uint64_t running = 0;
  while (count < kMaxDisks) {
    offsets[count] = running;
    unsigned char header[kDiskHeaderSize];
    m_position = running;
    if (Read(header, sizeof header) < sizeof header) {
      break;
    }
    running += DecodeLe32(header + kDiskSizeOffset);
    ++count;
  }
  // A header past the last one the directory holds means disks are left out.
  // A disk size of 0 repeats the same header, which is not another disk.
  bool moreDisks = false;
  if (count == kMaxDisks && running > offsets[kMaxDisks - 1]) {
    unsigned char header[kDiskHeaderSize];
    m_position = running;
    moreDisks = Read(header, sizeof header) == sizeof header;
  }
  // A read error ends the scan like the end of the file; the disks before it
  // are sound, and the caller learns of the error from GetReadError.
  m_moreDisks = moreDisks;

  std::memcpy(m_diskOffsets, offsets, sizeof offsets);
  m_diskCount = count;
  return true;
}

bool D88Image::SelectDisk(int index) {
  if (m_file == nullptr) {
    return false;
  }
  m_diskBase = -1;
  m_mediaType = -1;
  m_writeProtect = -1;
  m_diskSize = 0;
  std::memset(m_name, 0, sizeof m_name);
  if (index < 0 || index >= m_diskCount) {
    return false;
  }

  unsigned char header[kDiskHeaderSize];
  m_position = m_diskOffsets[index];
  if (Read(header, sizeof header) < sizeof header) {
    return false;
  }
  for (int t = 0; t < kTrackCount; ++t) {
    m_trackOffsets[t] = DecodeLe32(header + kTrackTableOffset + 4 * t);
  }
  m_diskBase = static_cast<std::int64_t>(m_diskOffsets[index]);
  m_mediaType = header[kMediaTypeOffset];
  m_writeProtect = header[kWriteProtectOffset];
  m_diskSize = DecodeLe32(header + kDiskSizeOffset);
  for (int i = 0; i < kDiskNameLength && header[i] != 0; ++i) {
    m_name[i] = static_cast<char>(header[i]);
  }
  return true;
}

bool D88Image::IsTrackPresent(int track) const {
  if (m_file == nullptr || track < 0 || track >= kTrackCount || m_diskBase < 0) {
    return false;
  }
  const std::uint32_t offset = m_trackOffsets[track];
  return offset != 0 && offset <= m_diskSize;
}

bool D88Image::SeekTrack(int track) {
  if (!IsTrackPresent(track)) {
    return false;
  }
  m_position = static_cast<std::uint64_t>(m_diskBase) + m_trackOffsets[track];
  return true;
}

int D88Image::ReadSector(int track, int c, int h, int r, int n, unsigned char* dest, int maxLen) {
  m_lastHitEnd = false;
  if (maxLen < 0 || (dest == nullptr && maxLen > 0) || !SeekTrack(track)) {
    return 0;
  }
  // Every record moves on by at least a header and a short header ends the
  // search, so this ends by the end of the file even when the records of a
  // track disagree on the sector count.
  for (std::uint64_t i = 0;; ++i) {
    unsigned char header[kSectorHeaderSize];
    if (Read(header, sizeof header) < sizeof header) {
      m_lastHitEnd = m_readError == 0;
      return 0;
    }
    const int count = DecodeLe16(header + kSectorCountOffset);
    if (count == 0) {
      return 0;
    }
    const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
    if (header[kSectorCOffset] == c && header[kSectorHOffset] == h && header[kSectorROffset] == r &&
        header[kSectorNOffset] == n) {
      const int wanted = dataSize < maxLen ? dataSize : maxLen;
      const std::size_t got = Read(dest, static_cast<std::size_t>(wanted));
      m_lastHitEnd = got < static_cast<std::size_t>(wanted) && m_readError == 0;
      return static_cast<int>(got);
    }
    Skip(static_cast<std::uint64_t>(dataSize));
    if (i == static_cast<std::uint64_t>(count - 1)) {
      return 0;
    }
  }
}

int D88Image::ReadSectors(int track, int c, int h, int r, int n, unsigned char* dest, int length) {
  m_lastHitEnd = false;
  if (length <= 0 || dest == nullptr || n < 0 || n > kMaxSizeCode) {
    return 0;
  }
  const int step = 128 << n;
  int done = 0;
  while (done < length) {
    const int piece = length - done < step ? length - done : step;
    if (ReadSector(track, c, h, r, n, dest + done, piece) < piece) {
      return done;
    }
    done += piece;
    // A sector was found, so track, c and r are within a byte's range here and
    // cannot overflow.
    if (r == m_lastSector) {
      ++track;
      if (h == 0) {
        h = 1;
      } else {
        h = 0;
        ++c;
      }
      r = m_firstSector;
    } else {
      ++r;
    }
  }
  return done;
}

int D88Image::GetSectorIds(int track, unsigned char* dest, int destLen) {
  return CopySectorHeaders(track, dest, destLen, kSectorIdSize);
}

int D88Image::GetSectorHeaders(int track, unsigned char* dest, int destLen) {
  return CopySectorHeaders(track, dest, destLen, kSectorHeaderSize);
}

int D88Image::CopySectorHeaders(int track, unsigned char* dest, int destLen, int stride) {
  if (destLen < 0 || (dest == nullptr && destLen > 0) || !SeekTrack(track)) {
    return 0;
  }
  int written = 0;
  for (std::int64_t i = 0; (i + 1) * stride <= destLen; ++i) {
    unsigned char header[kSectorHeaderSize];
    if (Read(header, sizeof header) < sizeof header) {
      break;
    }
    std::memcpy(dest + written, header, static_cast<std::size_t>(stride));
    written += stride;
    Skip(static_cast<std::uint64_t>(DecodeLe16(header + kSectorDataSizeOffset)));
    if (i == DecodeLe16(header + kSectorCountOffset) - 1) {
      break;
    }
  }
  return written;
}

bool D88Image::GetFileLength(std::uint64_t& length) {
  // Every read seeks first, so moving the stream here disturbs none.
  return m_file != nullptr && FileLength(m_file, length);
}

std::size_t D88Image::Read(unsigned char* dest, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const std::uint64_t position = m_position + done;
    if (position < m_windowStart || position - m_windowStart >= m_windowLength) {
      if (!FillWindow(position)) {
        break;
      }
    }
    const std::size_t offset = static_cast<std::size_t>(position - m_windowStart);
    std::size_t take = m_windowLength - offset;
    if (take > length - done) {
      take = length - done;
    }
    std::memcpy(dest + done, m_window + offset, take);
    done += take;
  }
  m_position += done;
  return done;
}

bool D88Image::FillWindow(std::uint64_t position) {
  m_windowStart = position;
  m_windowLength = 0;
  // A seek that fails must not fall through to a read from wherever the
  // stream happens to be.
  if (m_file == nullptr || !SeekFile(m_file, position)) {
    return false;
  }
  int error = 0;
  m_windowLength = ReadFile(m_file, m_window, sizeof m_window, &error);
  // Keep the first reason: later failures usually follow from it.
  if (error != 0 && m_readError == 0) {
    m_readError = error;
  }
  return m_windowLength > 0;
}
