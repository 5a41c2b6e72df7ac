// Read-only access to the disk images of one D88 file: the directory of disks,
// the selected disk's header, and sectors found by their ID. The file is read
// through a ReadWindow; a lookup is a RecordSearch, and what the searches have
// read is kept in the ScanMemory.
#ifndef DISKIMAGE_D88IMAGE_H
#define DISKIMAGE_D88IMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "diskimage/D88Format.h"
#include "diskimage/LittleEndian.h"  // for callers that decode the headers they get
#include "diskimage/ReadWindow.h"
#include "platform/FileSystem.h"

// Why an image could not be opened for reading.
enum class OpenFailure {
  kNone,
  kCannotOpen,      // no such file, no permission, a folder, ...
  kReadError,       // reading a stream into its temporary copy failed
  kStreamTooLarge,  // a stream longer than the limit of its copy
  kNoTempFile,      // the temporary copy of a stream cannot be made or written
};

// Where one sector of a ReadSectors run lay in the file, for callers that say
// where their bytes came from.
struct SectorSpan {
  int track;
  SectorId id;
  std::uint64_t dataOffset;  // the file offset of the record's data
};

// Room for the spans of a run, filled by ReadSectors: one for each sector it
// read whole (the last one of a run may have been needed only in part).
struct SectorSpans {
  SectorSpan* spans;
  int capacity;
  int count;
};

// An image that cannot be seeked (a pipe, FIFO or process substitution) is
// copied into a temporary file first, up to this size.
constexpr std::uint64_t kMaxStreamedImageSize = std::uint64_t{1} << 30;

class D88Image {
 public:
  D88Image() = default;
  ~D88Image();
  D88Image(const D88Image&) = delete;
  D88Image& operator=(const D88Image&) = delete;

  // Opens `path` and builds the disk directory. A read error while building
  // it keeps the disks found before it, and is left in GetReadError. A null
  // path closes the image, as Close does, and returns true.
  [[nodiscard]] bool Open(const char* path);
  // As Open, for a stream already open for reading in binary mode (standard
  // input); the image owns it from now on and closes it, also on failure. A
  // null stream, one that could not be had, fails as kCannotOpen with
  // `error`, the reason its caller was given (EBADF when that is 0).
  [[nodiscard]] bool OpenStream(std::FILE* file, int error);
  // Closes the file, if one is open: then there is no file, the disk count
  // is 0 and the media type -1; the selected disk's other fields stay.
  void Close();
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
  // whose ID is `id`.
  [[nodiscard]] int ReadSector(int track, SectorId id, unsigned char* dest, int maxLen);
  // ReadSectors reads `length` bytes of consecutive sectors of 128 << id.n bytes,
  // going on at the first sector of the next track after the last one of the
  // sector range; it stops at the first sector that is missing or short.
  // With `spans`, each sector it used goes there too, as long as there is room.
  [[nodiscard]] int ReadSectors(int track, SectorId id, unsigned char* dest, int length,
                                SectorSpans* spans = nullptr);
  // The file offset of the data of the sector the last ReadSector found; 0
  // when it found none.
  std::uint64_t GetLastDataOffset() const { return m_lastDataOffset; }
  // GetSectorIds writes the C, H, R, N of the track's records, four bytes each.
  [[nodiscard]] int GetSectorIds(int track, unsigned char* dest, int destLen);
  // GetSectorHeaders writes the whole headers of the same records, 16 bytes
  // each: for callers that show why a record is unusual.
  [[nodiscard]] int GetSectorHeaders(int track, unsigned char* dest, int destLen);

  // Copies up to `length` bytes from the start of the file into `dest`, for
  // callers that tell other formats apart; returns how many arrived.
  [[nodiscard]] int ReadFileStart(unsigned char* dest, int length);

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
  // Bytes after the last disk that cannot begin another one: too few to hold
  // a disk-size field, or one that is less than a header. Other tools leave
  // such bytes; they are counted here instead of in GetPartialHeaderBytes.
  std::size_t GetStrayBytes() const { return m_strayBytes; }
  // The disk whose size field is less than a disk header, which ended the
  // directory there (-1 when none did), and that size.
  int GetUndersizedDisk() const { return m_undersizedDisk; }
  std::uint32_t GetUndersizedDiskSize() const { return m_undersizedDiskSize; }
  // The errno of the first read of the file that failed with an error (not
  // the end of the file) since Open or ClearReadError; 0 when none did.
  int GetReadError() const { return m_window.GetReadError(); }
  void ClearReadError() { m_window.ClearReadError(); }
  // True when the last ReadSector, or the ReadSector that ended the last
  // ReadSectors run, stopped short on a sector header or on sector data that
  // lay, wholly or partly, past the end of the file.
  bool LastReadHitEnd() const { return m_lastHitEnd; }

 private:
  // The steps of an Open once the file is open.
  bool StartReading();
  bool MakeSearchable();
  bool ReplaceStreamWithCopy();
  void ScanDirectory();
  bool Fail(OpenFailure failure, int error);
  void Reset();
  void CloseFile();
  bool SeekTrack(int track);
  void AdvanceSector(int& track, SectorId& id) const;
  void AskAhead(int track, SectorId id, int sectors);
  // The IDs of a run asked for before it starts, at most.
  static constexpr int kAskAhead = 64;
  int CopySectorHeaders(int track, unsigned char* dest, int destLen, int stride);

  std::FILE* m_file = nullptr;
  std::uint64_t m_streamLimit = kMaxStreamedImageSize;
  OpenFailure m_openFailure = OpenFailure::kNone;
  int m_openError = 0;

  // The directory.
  int m_diskCount = 0;
  std::uint64_t m_diskOffsets[kMaxDisks] = {};
  bool m_moreDisks = false;
  std::size_t m_partialHeaderBytes = 0;
  std::size_t m_strayBytes = 0;
  int m_undersizedDisk = -1;
  std::uint32_t m_undersizedDiskSize = 0;

  // The selected disk.
  std::int64_t m_diskBase = 0;
  std::uint32_t m_diskSize = 0;
  std::uint32_t m_trackOffsets[kTrackCount] = {};
  int m_mediaType = -1;
  int m_writeProtect = -1;
  char m_name[kDiskNameLength + 1] = {};
  int m_firstSector = 1;
  int m_lastSector = 16;

  bool m_lastHitEnd = false;
  std::uint64_t m_lastDataOffset = 0;
  ReadWindow m_window;
};

#endif  // DISKIMAGE_D88IMAGE_H
