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
  ScanMemory::Release(this);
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
  // What searches find is kept for the file, across disk selections.
  static_cast<void>(ScanMemory::Claim(this));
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
  return Search(static_cast<std::uint64_t>(m_diskBase) + m_trackOffsets[track], byteId, id, dest,
                maxLen);
}

// The search follows the blocks of the chain from the start: in each, the
// first record with the ID and the record whose sector count ends this search
// (the index it has from this start decides), whichever comes first. Records
// no block holds yet are read and added, so that every later search from any
// start that reaches them finds them in memory. Every record moves on by at
// least a header and a short header ends the search, so this ends by the end
// of the file even when the records disagree on the sector count.
int D88Image::Search(std::uint64_t start, bool byteId, std::uint32_t id, unsigned char* dest,
                     int maxLen) {
  ScanMemory& memory = ScanMemory::Of(this);
  const int asked = byteId ? memory.Ask(id) : ScanMemory::kNone;
  int block = memory.BlockAt(start);
  if (block == ScanMemory::kNone) {
    block = memory.NewBlock(start);
  }
  std::uint64_t index = 0;  // of the block's first record, counted from the start
  if (block == ScanMemory::kNone) {
    m_position = start;
    return PlainSearch(index, false, byteId, id, dest, maxLen);
  }
  for (;;) {
    ScanMemory::Block& b = memory.At(block);
    ScanMemory::Found found = {};
    const bool has = byteId && memory.FindId(block, id, &found);
    const int countEnd = memory.CountEnd(block, index);
    // The ID is compared before the count is tested, on the same record.
    if (has && (countEnd == ScanMemory::kNone || found.index <= countEnd)) {
      return ReadRecordData(found.position, found.dataSize, dest, maxLen);
    }
    if (byteId && !has && b.idsIncomplete && memory.MayHoldId(block, id) &&
        (b.askedBroken || asked == ScanMemory::kNone || asked >= b.askedKnown)) {
      const int got = SearchIncompleteBlock(block, id, countEnd, dest, maxLen);
      if (got >= 0) {
        return got;
      }
    }
    if (countEnd != ScanMemory::kNone) {
      return 0;
    }
    if (b.end == ScanMemory::End::kLinked) {
      index += b.records;
      block = b.link;
      continue;
    }
    if (b.end != ScanMemory::End::kOpen) {
      m_lastHitEnd = b.end == ScanMemory::End::kFileEnd;
      return 0;
    }

    // The records after the block have not been read yet: read on, adding
    // them to the block or to new ones after it.
    std::uint64_t at = b.next;
    bool farSkip = b.farNext;
    int current = block;
    // Whether the last record was one of a chain, which SkipRun passes faster.
    bool inRun = true;
    for (;;) {
      ScanMemory::Block& open = memory.At(current);
      if (open.records > 0) {
        if (inRun) {
          SkipRun(memory, open, index, byteId, id, at, farSkip);
        }
        const int known = memory.BlockAt(at);
        if (known != ScanMemory::kNone && known != current) {
          // Another search went on from here before: its block is this chain.
          open.end = ScanMemory::End::kLinked;
          open.link = known;
          index += open.records;
          block = known;
          break;
        }
      }
      unsigned char copy[kSectorHeaderSize];
      m_position = at;
      const unsigned char* header = InWindow(at, kSectorHeaderSize);
      if (header == nullptr) {
        if (ReadHeader(copy, farSkip) < sizeof copy) {
          // A failed read says nothing of the file: the next search tries again.
          if (!m_readFailed) {
            open.end = ScanMemory::End::kFileEnd;
            m_lastHitEnd = true;
          }
          return 0;
        }
        header = copy;
      }
      const int count = DecodeLe16(header + kSectorCountOffset);
      if (count == 0) {
        open.end = ScanMemory::End::kCountZero;
        return 0;
      }
      const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
      const std::uint32_t recordId = DecodeLe32(header + kSectorCOffset);
      if (!memory.HasRoom(current, count)) {
        const int next = memory.NewBlock(at);
        if (next == ScanMemory::kNone) {
          // The memory is full: what lies beyond is searched without it.
          m_position = at;
          return PlainSearch(index + open.records, farSkip, byteId, id, dest, maxLen);
        }
        open.end = ScanMemory::End::kLinked;
        open.link = next;
        index += open.records;
        current = next;
      }
      ScanMemory::Block& into = memory.At(current);
      inRun = memory.Append(current, at, recordId, count, dataSize,
                            static_cast<std::uint64_t>(dataSize) >= kFarSkip);
      const std::uint64_t recordIndex = index + into.records - 1;
      into.next = at + kSectorHeaderSize + static_cast<std::uint64_t>(dataSize);
      into.farNext = static_cast<std::uint64_t>(dataSize) >= kFarSkip;
      if (byteId && recordId == id) {
        return ReadRecordData(at, dataSize, dest, maxLen);
      }
      if (recordIndex == static_cast<std::uint64_t>(count - 1)) {
        return 0;
      }
      at = into.next;
      farSkip = into.farNext;
    }
  }
}

// The usual chain, record after record with one of the recent IDs of the
// block and the sector count of its last record: such a record adds nothing
// to the block but its count of records. They are passed here while they lie
// in the window, fit the block, are no block's start, are not the record looked for and do
// not end the search by their count; the first that is not is left to the
// search, at `at`.
void D88Image::SkipRun(const ScanMemory& memory, ScanMemory::Block& block, std::uint64_t index,
                       bool byteId, std::uint32_t id, std::uint64_t& at, bool& farSkip) const {
  const int runCount = block.runCount[block.runs - 1];
  if (byteId && ScanMemory::IsRecent(block, id)) {
    return;
  }
  // The record whose index from the start is runCount - 1 ends the search.
  const std::uint64_t endsAt = static_cast<std::uint64_t>(runCount) - 1;
  std::uint32_t records = block.records;
  std::uint32_t farRecords = block.farRecords;
  std::uint64_t position = at;
  bool far = farSkip;
  while (records < ScanMemory::kBlockRecords && farRecords < ScanMemory::kBlockFarRecords &&
         index + records != endsAt) {
    const unsigned char* header = InWindow(position, kSectorHeaderSize);
    if (header == nullptr || !ScanMemory::IsRecent(block, DecodeLe32(header + kSectorCOffset)) ||
        DecodeLe16(header + kSectorCountOffset) != runCount || memory.MayStartBlock(position)) {
      break;
    }
    const auto dataSize = static_cast<std::uint32_t>(DecodeLe16(header + kSectorDataSizeOffset));
    ++records;
    position += kSectorHeaderSize + dataSize;
    far = dataSize >= kFarSkip;
    farRecords += far ? 1 : 0;
  }
  block.records = static_cast<std::uint16_t>(records);
  block.farRecords = static_cast<std::uint16_t>(farRecords);
  block.next = position;
  block.farNext = far;
  at = position;
  farSkip = far;
}

// Reads the block's records again, adding every asked ID to the memory, so
// that the block is read again only for an ID asked for after this.
int D88Image::SearchIncompleteBlock(int block, std::uint32_t id, int countEnd, unsigned char* dest,
                                    int maxLen) {
  ScanMemory& memory = ScanMemory::Of(this);
  ScanMemory::Block& b = memory.At(block);
  const int askedNow = memory.AskedCount();
  const int last = countEnd != ScanMemory::kNone ? countEnd : b.records - 1;
  std::uint64_t foundAt = 0;
  int foundSize = -1;
  m_position = b.head;
  bool farSkip = false;
  for (int k = 0; k < b.records; ++k) {
    unsigned char header[kSectorHeaderSize];
    const std::uint64_t at = m_position;
    if (ReadHeader(header, farSkip) < sizeof header) {
      // The records were there before: the file fails now, or has changed.
      return 0;
    }
    const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
    const std::uint32_t recordId = DecodeLe32(header + kSectorCOffset);
    memory.AddAskedId(block, recordId, at, k, dataSize);
    if (recordId == id && foundSize < 0 && k <= last) {
      foundAt = at;
      foundSize = dataSize;
    }
    Skip(static_cast<std::uint64_t>(dataSize));
    farSkip = static_cast<std::uint64_t>(dataSize) >= kFarSkip;
  }
  if (!b.askedBroken) {
    b.askedKnown = static_cast<std::uint16_t>(askedNow);
  }
  return foundSize < 0 ? -1 : ReadRecordData(foundAt, foundSize, dest, maxLen);
}

int D88Image::PlainSearch(std::uint64_t index, bool farSkip, bool byteId, std::uint32_t id,
                          unsigned char* dest, int maxLen) {
  for (;; ++index) {
    unsigned char header[kSectorHeaderSize];
    const std::uint64_t at = m_position;
    if (ReadHeader(header, farSkip) < sizeof header) {
      m_lastHitEnd = !m_readFailed;
      return 0;
    }
    const int count = DecodeLe16(header + kSectorCountOffset);
    if (count == 0) {
      return 0;
    }
    const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
    if (byteId && DecodeLe32(header + kSectorCOffset) == id) {
      return ReadRecordData(at, dataSize, dest, maxLen);
    }
    if (index == static_cast<std::uint64_t>(count - 1)) {
      return 0;
    }
    Skip(static_cast<std::uint64_t>(dataSize));
    farSkip = static_cast<std::uint64_t>(dataSize) >= kFarSkip;
  }
}

int D88Image::ReadSectors(int track, int c, int h, int r, int n, unsigned char* dest, int length) {
  m_lastHitEnd = false;
  if (length <= 0 || dest == nullptr || n < 0 || n > kMaxSizeCode) {
    return 0;
  }
  const int step = 128 << n;
  AskAhead(track, c, h, r, n, (length - 1) / step + 1);
  int done = 0;
  while (done < length) {
    const int piece = length - done < step ? length - done : step;
    if (ReadSector(track, c, h, r, n, dest + done, piece) < piece) {
      return done;
    }
    done += piece;
    // A sector was found, so track, c and r are within a byte's range here and
    // cannot overflow.
    AdvanceSector(track, c, h, r);
  }
  return done;
}

void D88Image::AdvanceSector(int& track, int& c, int& h, int& r) const {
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

// The IDs of a run are known before it starts: asked for together, they
// cost blocks that must be read again for them one reading, not one each.
void D88Image::AskAhead(int track, int c, int h, int r, int n, int sectors) {
  if (m_file == nullptr || (c | h | r | n) < 0 || (c | h | r | n) > 0xFF) {
    return;
  }
  ScanMemory& memory = ScanMemory::Of(this);
  for (int i = 0; i < sectors && i < kAskAhead && ((c | h | r) & ~0xFF) == 0; ++i) {
    static_cast<void>(
        memory.Ask(static_cast<std::uint32_t>(c) | static_cast<std::uint32_t>(h) << 8 |
                   static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(n) << 24));
    AdvanceSector(track, c, h, r);
  }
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
  ScanMemory& memory = ScanMemory::Of(this);
  int written = 0;
  bool farSkip = false;
  for (std::int64_t i = 0; (i + 1) * stride <= destLen; ++i) {
    unsigned char header[kSectorHeaderSize];
    const std::uint64_t at = m_position;
    const unsigned char* cached = farSkip ? memory.CachedHeader(at) : nullptr;
    if (cached != nullptr) {
      std::memcpy(header, cached, sizeof header);
      m_position += kSectorHeaderSize;
    } else if (ReadHeader(header, farSkip) < sizeof header) {
      break;
    } else if (farSkip) {
      memory.CacheHeader(at, header);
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
