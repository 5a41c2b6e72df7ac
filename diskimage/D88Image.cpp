#include "diskimage/D88Image.h"

#include <cerrno>
#include <cstring>

#include "diskimage/RecordSearch.h"
#include "diskimage/ScanMemory.h"
#include "platform/FileSystem.h"
#include "platform/StreamCopy.h"

D88Image::~D88Image() {
  CloseFile();
}

void D88Image::CloseFile() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  m_window.Attach(nullptr);
  ScanMemory::Release(this);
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
  const StreamCopy copied =
      CopyWholeStream(m_file, copy, m_streamLimit, m_window.Buffer(), ReadWindow::kSize, &error);
  std::fclose(m_file);
  m_file = copy;
  switch (copied) {
    case StreamCopy::kCopied:
      return true;
    case StreamCopy::kReadFailed:
      return Fail(OpenFailure::kReadError, error);
    case StreamCopy::kTooLarge:
      return Fail(OpenFailure::kStreamTooLarge, error);
    case StreamCopy::kWriteFailed:
      break;
  }
  return Fail(OpenFailure::kNoTempFile, error);
}

void D88Image::Reset() {
  // A file that is still open would leak: close it whatever comes next.
  CloseFile();
  // A failed earlier Open must not taint this one.
  m_window.ClearReadError();
  m_lastHitEnd = false;
  m_openFailure = OpenFailure::kNone;
  m_openError = 0;
  m_partialHeaderBytes = 0;
  m_strayBytes = 0;
  m_undersizedDisk = -1;
  m_undersizedDiskSize = 0;
}

void D88Image::Close() {
  Reset();
  m_diskCount = 0;
  m_moreDisks = false;
  m_mediaType = -1;
  m_writeProtect = -1;
}

bool D88Image::Open(const char* path) {
  if (path == nullptr) {
    Close();
    return true;
  }
  Reset();
  errno = 0;
  m_file = OpenFile(path, "rb");
  if (m_file == nullptr) {
    return Fail(OpenFailure::kCannotOpen, errno != 0 ? errno : ENOENT);
  }
  return StartReading();
}

bool D88Image::OpenStream(std::FILE* file, int error) {
  Reset();
  if (file == nullptr) {
    return Fail(OpenFailure::kCannotOpen, error != 0 ? error : EBADF);
  }
  m_file = file;
  return StartReading();
}

// The rest of an Open once m_file is open.
bool D88Image::StartReading() {
  if (!MakeSearchable()) {
    return false;
  }
  m_window.Attach(m_file);
  ScanDirectory();
  // What searches find is kept for the file, across disk selections.
  static_cast<void>(ScanMemory::Claim(this));
  return true;
}

// A file the searches can seek in, read through the window alone.
bool D88Image::MakeSearchable() {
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
  return IsSeekable(m_file) || ReplaceStreamWithCopy();
}

// The disks lie end to end, each header giving the size of its disk. A read
// error ends the scan like the end of the file; the disks before it are sound,
// and the caller learns of the error from GetReadError.
void D88Image::ScanDirectory() {
  std::uint64_t offsets[kMaxDisks] = {};
  int count = 0;
  std::uint64_t running = 0;
  std::size_t partial = 0;
  int undersized = -1;
  std::uint32_t undersizedSize = 0;
  unsigned char header[kDiskHeaderSize];
  while (count < kMaxDisks) {
    offsets[count] = running;
    m_window.MoveTo(running);
    const std::size_t got = m_window.Read(header, sizeof header);
    if (got < sizeof header) {
      // A read error is reported as such, not as a file that ends early.
      partial = m_window.LastReadFailed() ? 0 : got;
      break;
    }
    const std::uint32_t size = DecodeLe32(header + kDiskSizeOffset);
    // A disk smaller than its own header would put the next one inside it
    // (on itself, for a size of 0): neither it nor anything after it is a disk.
    if (size < kDiskHeaderSize) {
      undersized = count;
      undersizedSize = size;
      break;
    }
    running += size;
    ++count;
  }
  // A header past the last one the directory holds means disks are left out.
  bool moreDisks = false;
  if (count == kMaxDisks && running > offsets[kMaxDisks - 1]) {
    m_window.MoveTo(running);
    const std::size_t got = m_window.Read(header, sizeof header);
    moreDisks = got == sizeof header;
    partial = moreDisks || m_window.LastReadFailed() ? 0 : got;
  }
  m_moreDisks = moreDisks;
  // After a whole disk, bytes that hold no disk size that a header could
  // have are left over, not a header cut off.
  const bool stray =
      count > 0 && partial != 0 &&
      (partial < static_cast<std::size_t>(kDiskSizeOffset) + 4 ||
       DecodeLe32(header + kDiskSizeOffset) < static_cast<std::uint32_t>(kDiskHeaderSize));
  m_partialHeaderBytes = stray ? 0 : partial;
  m_strayBytes = stray ? partial : 0;
  m_undersizedDisk = undersized;
  m_undersizedDiskSize = undersizedSize;
  std::memcpy(m_diskOffsets, offsets, sizeof offsets);
  m_diskCount = count;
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
  m_window.MoveTo(m_diskOffsets[index]);
  if (m_window.Read(header, sizeof header) < sizeof header) {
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
  m_window.MoveTo(static_cast<std::uint64_t>(m_diskBase) + m_trackOffsets[track]);
  return true;
}

int D88Image::ReadSector(int track, SectorId id, unsigned char* dest, int maxLen) {
  m_lastHitEnd = false;
  m_lastDataOffset = 0;
  if (maxLen < 0 || (dest == nullptr && maxLen > 0) || !IsTrackPresent(track)) {
    return 0;
  }
  // IDs are bytes: an argument outside 0 to 255 matches no record, and the
  // search runs to its end all the same.
  const int bits = id.c | id.h | id.r | id.n;
  const bool byteId = bits >= 0 && bits <= 0xFF;
  RecordSearch search(m_window, ScanMemory::Of(this), byteId,
                      RecordSearch::IdOf(id.c, id.h, id.r, id.n), dest, maxLen);
  const int got = search.From(static_cast<std::uint64_t>(m_diskBase) + m_trackOffsets[track]);
  m_lastHitEnd = search.HitEnd();
  // A search ends with the found record's data read through the window, one
  // piece from its start: the window stands just past what arrived.
  if (got > 0) {
    m_lastDataOffset = m_window.Position() - static_cast<std::uint64_t>(got);
  }
  return got;
}

int D88Image::ReadSectors(int track, SectorId id, unsigned char* dest, int length,
                          SectorSpans* spans) {
  m_lastHitEnd = false;
  if (spans != nullptr) {
    spans->count = 0;
  }
  if (length <= 0 || dest == nullptr || id.n < 0 || id.n > kMaxSizeCode) {
    return 0;
  }
  const int step = 128 << id.n;
  AskAhead(track, id, (length - 1) / step + 1);
  int done = 0;
  while (done < length) {
    const int piece = length - done < step ? length - done : step;
    if (ReadSector(track, id, dest + done, piece) < piece) {
      return done;
    }
    if (spans != nullptr && spans->count < spans->capacity) {
      spans->spans[spans->count++] = {track, id, m_lastDataOffset};
    }
    done += piece;
    // A sector was found, so track, C and R are within a byte's range here
    // and cannot overflow.
    AdvanceSector(track, id);
  }
  return done;
}

void D88Image::AdvanceSector(int& track, SectorId& id) const {
  if (id.r == m_lastSector) {
    ++track;
    if (id.h == 0) {
      id.h = 1;
    } else {
      id.h = 0;
      ++id.c;
    }
    id.r = m_firstSector;
  } else {
    ++id.r;
  }
}

// The IDs of a run are known before it starts: asked for together, they
// cost blocks that must be read again for them one reading, not one each.
void D88Image::AskAhead(int track, SectorId id, int sectors) {
  if (m_file == nullptr || (id.c | id.h | id.r | id.n) < 0 || (id.c | id.h | id.r | id.n) > 0xFF) {
    return;
  }
  ScanMemory& memory = ScanMemory::Of(this);
  for (int i = 0; i < sectors && i < kAskAhead && ((id.c | id.h | id.r) & ~0xFF) == 0; ++i) {
    static_cast<void>(memory.Ask(RecordSearch::IdOf(id.c, id.h, id.r, id.n)));
    AdvanceSector(track, id);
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
  for (std::int64_t i = 0; (i + 1) * stride <= destLen; ++i) {
    unsigned char header[kSectorHeaderSize];
    const std::uint64_t at = m_window.Position();
    const bool farSkip = m_window.AfterFarSkip();
    const unsigned char* cached = farSkip ? memory.CachedHeader(at) : nullptr;
    if (cached != nullptr) {
      std::memcpy(header, cached, sizeof header);
      m_window.PassHeader();
    } else if (m_window.ReadHeader(header) < sizeof header) {
      break;
    } else if (farSkip) {
      memory.CacheHeader(at, header);
    }
    std::memcpy(dest + written, header, static_cast<std::size_t>(stride));
    written += stride;
    const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
    m_window.Skip(static_cast<std::uint64_t>(dataSize));
    if (i == DecodeLe16(header + kSectorCountOffset) - 1) {
      break;
    }
  }
  return written;
}

int D88Image::ReadFileStart(unsigned char* dest, int length) {
  if (m_file == nullptr || dest == nullptr || length <= 0) {
    return 0;
  }
  m_window.MoveTo(0);
  return static_cast<int>(m_window.Read(dest, static_cast<std::size_t>(length)));
}

bool D88Image::GetFileLength(std::uint64_t& length) {
  // Every read seeks first, so moving the stream here disturbs none.
  return m_file != nullptr && FileLength(m_file, length);
}
