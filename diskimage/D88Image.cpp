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
  ForgetScans();
}

void D88Image::ForgetScans() {
  // Only the slots in use: a disk's searches fill few of them, and a disk is
  // selected for every disk of the file.
  for (std::size_t i = 0; i < m_scanIdCount; ++i) {
    m_scanIds[m_scanIdSlots[i]].scan = 0;
  }
  m_scanIdCount = 0;
  m_scanCount = 0;
  std::memset(m_trackScans, 0, sizeof m_trackScans);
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
      CopyWholeStream(m_file, copy, m_streamLimit, m_window, sizeof m_window, &error);
  std::fclose(m_file);
  m_file = copy;
  return failure == OpenFailure::kNone ? true : Fail(failure, error);
}

void D88Image::Reset() {
  // A file that is still open would leak: close it whatever comes next.
  CloseFile();
  // A failed earlier Open must not taint this one.
  m_readError = 0;
  m_lastHitEnd = false;
  m_openFailure = OpenFailure::kNone;
  m_openError = 0;
  m_partialHeaderBytes = 0;
}

bool D88Image::Open(const char* path) {
  Reset();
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
  return Load();
}

bool D88Image::OpenStream(std::FILE* file) {
  Reset();
  if (file == nullptr) {
    return Fail(OpenFailure::kCannotOpen, EBADF);
  }
  m_file = file;
  return Load();
}

bool D88Image::Load() {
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
  std::size_t partial = 0;
  while (count < kMaxDisks) {
    offsets[count] = running;
    unsigned char header[kDiskHeaderSize];
    m_position = running;
    const std::size_t got = Read(header, sizeof header);
    if (got < sizeof header) {
      // A read error is reported as such, not as a file that ends early.
      partial = m_readFailed ? 0 : got;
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
    const std::size_t got = Read(header, sizeof header);
    moreDisks = got == sizeof header;
    partial = moreDisks || m_readFailed ? 0 : got;
  }
  // A read error ends the scan like the end of the file; the disks before it
  // are sound, and the caller learns of the error from GetReadError.
  m_moreDisks = moreDisks;
  m_partialHeaderBytes = partial;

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
  ForgetScans();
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

int D88Image::ScanOf(int track) {
  if (m_trackScans[track] != 0) {
    return m_trackScans[track] - 1;
  }
  const std::uint64_t start = static_cast<std::uint64_t>(m_diskBase) + m_trackOffsets[track];
  int scan = 0;
  while (scan < m_scanCount && m_scans[scan].start != start) {
    ++scan;
  }
  // A track gets its start only once per selection, so m_scanCount never
  // passes the number of tracks.
  if (scan == m_scanCount) {
    ScanState& state = m_scans[m_scanCount++];
    state = ScanState{};
    state.start = start;
    state.resume = start;
  }
  m_trackScans[track] = static_cast<unsigned char>(scan + 1);
  return scan;
}

// The slot that holds `id` for `scan`, or the free slot where it would go.
// The table is never full, so the probe ends.
std::size_t D88Image::FindScanId(int scan, std::uint32_t id) const {
  std::uint32_t hash = (id ^ static_cast<std::uint32_t>(scan) * 0x9E3779B9u) * 0x85EBCA6Bu;
  hash ^= hash >> 15;
  std::size_t slot = hash & (kScanIdCapacity - 1);
  const auto key = static_cast<std::uint16_t>(scan + 1);
  while (m_scanIds[slot].scan != 0 && (m_scanIds[slot].scan != key || m_scanIds[slot].id != id)) {
    slot = (slot + 1) & (kScanIdCapacity - 1);
  }
  return slot;
}

// False when `id` is new and the table has no room left for it.
bool D88Image::RememberId(int scan, std::uint32_t id, std::uint64_t position, int dataSize) {
  const std::size_t slot = FindScanId(scan, id);
  ScanId& entry = m_scanIds[slot];
  if (entry.scan != 0) {
    return true;  // an earlier record has this ID and is the one a search finds
  }
  if (m_scanIdCount == kScanIdLimit) {
    return false;
  }
  entry.position = position;
  entry.id = id;
  entry.dataSize = static_cast<std::uint16_t>(dataSize);
  entry.scan = static_cast<std::uint16_t>(scan + 1);
  m_scanIdSlots[m_scanIdCount++] = static_cast<std::uint16_t>(slot);
  return true;
}

int D88Image::ReadRecordData(std::uint64_t header, int dataSize, unsigned char* dest, int maxLen) {
  const int wanted = dataSize < maxLen ? dataSize : maxLen;
  m_position = header + kSectorHeaderSize;
  const std::size_t got = Read(dest, static_cast<std::size_t>(wanted));
  m_lastHitEnd = got < static_cast<std::size_t>(wanted) && !m_readFailed;
  return static_cast<int>(got);
}

int D88Image::ReadSector(int track, int c, int h, int r, int n, unsigned char* dest, int maxLen) {
  m_lastHitEnd = false;
  if (maxLen < 0 || (dest == nullptr && maxLen > 0) || !IsTrackPresent(track)) {
    return 0;
  }
  // IDs are bytes: an argument outside 0 to 255 matches no record, and the
  // search runs to its end all the same.
  const bool byteId = (c | h | r | n) >= 0 && (c | h | r | n) <= 0xFF;
  const std::uint32_t id = static_cast<std::uint32_t>(c) | static_cast<std::uint32_t>(h) << 8 |
                           static_cast<std::uint32_t>(r) << 16 |
                           static_cast<std::uint32_t>(n) << 24;
  const int scan = ScanOf(track);
  ScanState& state = m_scans[scan];
  if (byteId) {
    const ScanId& known = m_scanIds[FindScanId(scan, id)];
    if (known.scan != 0) {
      return ReadRecordData(known.position, known.dataSize, dest, maxLen);
    }
  }
  if (state.end != ScanEnd::kOpen) {
    m_lastHitEnd = state.end == ScanEnd::kAtFileEnd;
    return 0;
  }

  // The records before `resume` do not hold the ID: go on from there. Every
  // record moves on by at least a header and a short header ends the search,
  // so this ends by the end of the file even when the records of a track
  // disagree on the sector count. `known` is what the table knows once this
  // search ends, kept apart from `state` so that the loop works in registers.
  ScanState known = state;
  m_position = known.resume;
  std::uint64_t records = known.records;
  bool farSkip = known.farResume;
  bool remembering = true;
  std::uint32_t previousId = 0;
  for (;;) {
    const std::uint64_t at = m_position;
    // Headers inside the window are used where they lie.
    unsigned char copy[kSectorHeaderSize];
    const unsigned char* header = InWindow(at, kSectorHeaderSize);
    if (header != nullptr) {
      m_position += kSectorHeaderSize;
    } else {
      header = copy;
      if (ReadHeader(copy, farSkip) < sizeof copy) {
        // A failed read says nothing of the file: the next search tries again.
        if (!m_readFailed) {
          m_lastHitEnd = true;
          if (remembering) {
            known.end = ScanEnd::kAtFileEnd;
          }
        }
        break;
      }
    }
    const int count = DecodeLe16(header + kSectorCountOffset);
    if (count == 0) {
      if (remembering) {
        known.end = ScanEnd::kByCount;
      }
      break;
    }
    const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
    const std::uint32_t recordId = DecodeLe32(header + kSectorCOffset);
    // A run of one ID, the usual chain, needs no probe of the table.
    if (remembering && (records == state.records || recordId != previousId)) {
      remembering = RememberId(scan, recordId, at, dataSize);
    }
    previousId = recordId;
    Skip(static_cast<std::uint64_t>(dataSize));
    farSkip = static_cast<std::uint64_t>(dataSize) >= kFarSkip;
    const bool last = records == static_cast<std::uint64_t>(count - 1);
    ++records;
    if (remembering) {
      known.resume = m_position;
      known.records = records;
      known.farResume = farSkip;
      if (last) {
        known.end = ScanEnd::kByCount;
      }
    }
    if (byteId && recordId == id) {
      state = known;
      return ReadRecordData(at, dataSize, dest, maxLen);
    }
    if (last) {
      break;
    }
  }
  state = known;
  return 0;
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
  bool farSkip = false;
  for (std::int64_t i = 0; (i + 1) * stride <= destLen; ++i) {
    unsigned char header[kSectorHeaderSize];
    if (ReadHeader(header, farSkip) < sizeof header) {
      break;
    }
    std::memcpy(dest + written, header, static_cast<std::size_t>(stride));
    written += stride;
    const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
    Skip(static_cast<std::uint64_t>(dataSize));
    farSkip = static_cast<std::uint64_t>(dataSize) >= kFarSkip;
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
  m_readFailed = false;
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

std::size_t D88Image::ReadHeader(unsigned char* header, bool afterFarSkip) {
  m_readFailed = false;
  // The common case, in dense records: no call at all.
  if (const unsigned char* inWindow = InWindow(m_position, kSectorHeaderSize)) {
    std::memcpy(header, inWindow, kSectorHeaderSize);
    m_position += kSectorHeaderSize;
    return kSectorHeaderSize;
  }
  if (!afterFarSkip) {
    return Read(header, kSectorHeaderSize);
  }
  // Filling the window here would read 64 KiB for 16 bytes, and the window
  // keeps what it holds for the dense records a search may come back to.
  const std::size_t got = ReadAt(m_position, header, kSectorHeaderSize);
  m_position += got;
  return got;
}

// Reads up to `length` bytes at `position` straight from the file; a failure
// is noted in m_readFailed and its reason in m_readError.
std::size_t D88Image::ReadAt(std::uint64_t position, unsigned char* dest, std::size_t length) {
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

bool D88Image::FillWindow(std::uint64_t position) {
  m_windowStart = position;
  m_windowLength = ReadAt(position, m_window, sizeof m_window);
  return m_windowLength > 0;
}
