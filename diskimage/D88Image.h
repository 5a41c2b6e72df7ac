// Read-only access to the disk images of one D88 file: the directory of disks,
// the selected disk's header, and sectors found by their ID.
#ifndef DISKIMAGE_D88IMAGE_H
#define DISKIMAGE_D88IMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "diskimage/D88Format.h"
#include "diskimage/LittleEndian.h"
#include "diskimage/ScanMemory.h"
#include "platform/FileSystem.h"

// An image that cannot be seeked (a pipe, FIFO or process substitution) is
// copied into a temporary file first, up to this size.
constexpr std::uint64_t kMaxStreamedImageSize = std::uint64_t{1} << 30;

// Why the last Open failed.
enum class OpenFailure {
  kNone,
  kCannotOpen,      // no such file, no permission, a folder, ...
  kReadError,       // reading a stream into its temporary copy failed
  kStreamTooLarge,  // a stream longer than kMaxStreamedImageSize
  kNoTempFile,      // the temporary copy of a stream cannot be made or written
};

// Copies `from` to its end into `to` through `buffer`. kStreamTooLarge when it
// holds more than `limit` bytes; `*error` is the errno of a failed call.
[[nodiscard]] OpenFailure CopyWholeStream(std::FILE* from, std::FILE* to, std::uint64_t limit,
                                          unsigned char* buffer, std::size_t bufferSize,
                                          int* error);

class D88Image {
 public:
  D88Image() = default;
  ~D88Image();
  D88Image(const D88Image&) = delete;
  D88Image& operator=(const D88Image&) = delete;

  // Opens `path` and builds the disk directory; a null path closes the image.
  // A read error while building it keeps the disks found before it, and is
  // left in GetReadError.
  [[nodiscard]] bool Open(const char* path);
  // As Open, for a stream already open for reading in binary mode (standard
  // input); the image owns it from now on and closes it, also on failure.
  [[nodiscard]] bool OpenStream(std::FILE* file);
  // Why the last Open returned false, and the errno that goes with it (0 for
  // kStreamTooLarge).
  OpenFailure GetOpenFailure() const { return m_openFailure; }
  int GetOpenError() const { return m_openError; }
  // The identity of the file being read; for a stream, of its temporary copy.
  [[nodiscard]] bool GetIdentity(FileIdentity* identity) const {
    return m_file != nullptr && GetFileIdentity(m_file, identity);
  }
  // For tests only: the most that Open copies of a stream; a stream past it
  // fails with kStreamTooLarge. 0 restores kMaxStreamedImageSize.
  void SetStreamLimitForTesting(std::uint64_t limit) {
    m_streamLimit = limit != 0 ? limit : kMaxStreamedImageSize;
  }
  int GetDiskCount() const { return m_diskCount; }
  [[nodiscard]] bool SelectDisk(int index);
  const char* GetDiskName() const { return m_name; }
  int GetMediaType() const { return m_mediaType; }
  // The selected disk's write-protect byte; -1 when no disk is selected.
  int GetWriteProtect() const { return m_writeProtect; }
  void SetSectorRange(int first, int last) {
    m_firstSector = first;
    m_lastSector = last;
  }

  // Each returns the number of bytes that arrived in `dest`; 0 means not found.
  // ReadSector copies at most `maxLen` bytes of the first sector of the track
  // whose ID is (c, h, r, n).
  [[nodiscard]] int ReadSector(int track, int c, int h, int r, int n, unsigned char* dest,
                               int maxLen);
  // ReadSectors reads `length` bytes of consecutive sectors of 128 << n bytes,
  // going on at the first sector of the next track after the last one of the
  // sector range; it stops at the first sector that is missing or short.
  [[nodiscard]] int ReadSectors(int track, int c, int h, int r, int n, unsigned char* dest,
                                int length);
  // GetSectorIds writes the C, H, R, N of the track's records, four bytes each.
  [[nodiscard]] int GetSectorIds(int track, unsigned char* dest, int destLen);
  // GetSectorHeaders writes the whole headers of the same records, 16 bytes
  // each: for callers that show why a record is unusual.
  [[nodiscard]] int GetSectorHeaders(int track, unsigned char* dest, int destLen);

  // Where the directory found each disk, for callers that show the layout.
  std::uint64_t GetDiskOffset(int index) const {
    return index >= 0 && index < m_diskCount ? m_diskOffsets[index] : 0;
  }
  std::uint32_t GetDiskSize() const { return m_diskSize; }
  // The length of the open file as the file system gives it now; false when
  // no file is open or it cannot be told.
  [[nodiscard]] bool GetFileLength(std::uint64_t& length);
  // A track is present when its table entry is set and lies inside the disk.
  bool IsTrackPresent(int track) const;
  std::uint32_t GetTrackOffset(int track) const {
    return track >= 0 && track < kTrackCount ? m_trackOffsets[track] : 0;
  }

  // True when the file holds more disk images than the directory's kMaxDisks:
  // a complete header starts after the last disk the directory holds.
  bool HasMoreDisks() const { return m_moreDisks; }
  // Bytes after the last disk the directory holds that are too few for a
  // disk header (the file ends inside one); 0 when there are none.
  std::size_t GetPartialHeaderBytes() const { return m_partialHeaderBytes; }
  // The errno of the first read of the file that failed with an error (not
  // the end of the file) since Open or ClearReadError; 0 when none did.
  int GetReadError() const { return m_readError; }
  void ClearReadError() { m_readError = 0; }
  // True when the last ReadSector, or the ReadSector that ended the last
  // ReadSectors run, stopped short on a sector header or on sector data that
  // lay, wholly or partly, past the end of the file.
  bool LastReadHitEnd() const { return m_lastHitEnd; }

 private:
  // Reads go through a window of the file kept in memory, so that skipping a
  // record's data or going back to a track's start costs no system call.
  static constexpr std::size_t kReadWindowSize = 64 * 1024;
  // After a skip of at least this many bytes the records are sparse: the next
  // header is read on its own, since a window there would hold few others.
  static constexpr std::uint64_t kFarSkip = kReadWindowSize / 8;

  bool SeekTrack(int track);
  // The search of ReadSector from `start`, through what the scan memory
  // holds and on through the records it does not, adding them to it.
  int Search(std::uint64_t start, bool byteId, std::uint32_t id, unsigned char* dest, int maxLen);
  void SkipRun(const ScanMemory& memory, ScanMemory::Block& block, std::uint64_t index, bool byteId,
               std::uint32_t id, std::uint64_t& at, bool& farSkip) const;
  // Looks for `id` in the records of a block whose IDs did not all find a
  // slot, up to the one at `countEnd` (kNone: all); -1 when they hold none,
  // else the result of reading the record.
  int SearchIncompleteBlock(int block, std::uint32_t id, int countEnd, unsigned char* dest,
                            int maxLen);
  // Notes the IDs of the first kAskAhead sectors of a run as asked for.
  void AskAhead(int track, int c, int h, int r, int n, int sectors);
  static constexpr int kAskAhead = 64;
  // The address of the sector after (track, c, h, r) in a run.
  void AdvanceSector(int& track, int& c, int& h, int& r) const;
  // The search without memory, from the record at m_position whose index
  // from the track's start is `index`.
  int PlainSearch(std::uint64_t index, bool farSkip, bool byteId, std::uint32_t id,
                  unsigned char* dest, int maxLen);
  int ReadRecordData(std::uint64_t header, int dataSize, unsigned char* dest, int maxLen);
  // The walk of GetSectorIds and GetSectorHeaders: the first `stride` bytes
  // of each record's header.
  int CopySectorHeaders(int track, unsigned char* dest, int destLen, int stride);
  std::size_t Read(unsigned char* dest, std::size_t length);
  std::size_t ReadHeader(unsigned char* header, bool afterFarSkip);
  // The `length` bytes at `position` where they lie in the window, or null
  // when the window does not hold them all.
  const unsigned char* InWindow(std::uint64_t position, std::size_t length) const {
    return position >= m_windowStart && position - m_windowStart <= m_windowLength &&
                   m_windowLength - (position - m_windowStart) >= length
               ? m_window + static_cast<std::size_t>(position - m_windowStart)
               : nullptr;
  }
  std::size_t ReadAt(std::uint64_t position, unsigned char* dest, std::size_t length);
  void Skip(std::uint64_t length) { m_position += length; }
  bool FillWindow(std::uint64_t position);
  void CloseFile();
  bool Fail(OpenFailure failure, int error);
  void Reset();
  // The rest of an Open once m_file is open: the stream copy, the directory.
  bool Load();
  bool ReplaceStreamWithCopy();

  std::FILE* m_file = nullptr;
  std::uint64_t m_streamLimit = kMaxStreamedImageSize;
  int m_diskCount = 0;
  int m_firstSector = 1;
  int m_lastSector = 16;
  std::uint64_t m_diskOffsets[kMaxDisks] = {};
  std::uint32_t m_diskSize = 0;
  std::int64_t m_diskBase = 0;
  std::uint32_t m_trackOffsets[kTrackCount] = {};
  int m_mediaType = -1;
  int m_writeProtect = -1;
  char m_name[kDiskNameLength + 1] = {};

  std::uint64_t m_position = 0;
  int m_readError = 0;
  bool m_readFailed = false;  // the last read stopped on an error, not the end of the file
  OpenFailure m_openFailure = OpenFailure::kNone;
  int m_openError = 0;
  bool m_lastHitEnd = false;
  bool m_moreDisks = false;
  std::size_t m_partialHeaderBytes = 0;
  std::uint64_t m_windowStart = 0;
  std::size_t m_windowLength = 0;
  unsigned char m_window[kReadWindowSize] = {};
};

#endif  // DISKIMAGE_D88IMAGE_H
