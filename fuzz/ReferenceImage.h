// A plain in-memory reading of a D88 file, written for clarity rather than
// speed, that the fuzz targets compare the real reader with. It works on the
// whole file held in a byte vector, so it has no window, no seeks and no
// stream state that could go wrong in the same way as the reader's. The format
// constants are restated on purpose, for the same independence.
#ifndef FUZZ_REFERENCEIMAGE_H
#define FUZZ_REFERENCEIMAGE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class ReferenceImage {
 public:
  static constexpr int kMaxDisks = 64;
  static constexpr int kTrackCount = 164;
  static constexpr std::uint64_t kDiskHeaderSize = 688;
  static constexpr std::uint64_t kSectorHeaderSize = 16;

  explicit ReferenceImage(const std::vector<std::uint8_t>& file) : m_file(file) {
    std::uint64_t running = 0;
    while (m_diskOffsets.size() < kMaxDisks && Has(running, kDiskHeaderSize)) {
      const std::uint32_t size = Le32(running + 0x1C);
      // A size less than the header ends the directory before that disk.
      if (size < kDiskHeaderSize) {
        m_undersized = static_cast<int>(m_diskOffsets.size());
        m_undersizedSize = size;
        return;
      }
      m_diskOffsets.push_back(running);
      running += size;
    }
    // One more whole header, past the last disk's own.
    m_moreDisks = m_diskOffsets.size() == kMaxDisks && Has(running, kDiskHeaderSize);
    // The file ends inside the header where the scan stopped.
    if (!m_moreDisks && running < m_file.size()) {
      m_partialHeader = m_file.size() - running;
    }
    // After a whole disk, bytes without a disk size of a header's 688 or more
    // cannot begin a disk: they are stray, not a header cut off.
    if (m_partialHeader != 0 && !m_diskOffsets.empty() &&
        (m_partialHeader < 0x20 || Le32(running + 0x1C) < kDiskHeaderSize)) {
      m_stray = m_partialHeader;
      m_partialHeader = 0;
    }
  }

  // The file begins with the whole signature of an archive or a compressed
  // file (gzip, zip, LZH, 7z, xz), which the tools name and do not walk.
  bool IsArchive() const {
    const auto has = [this](std::size_t offset, const char* bytes, std::size_t length) {
      if (m_file.size() < offset + length) {
        return false;
      }
      for (std::size_t i = 0; i < length; ++i) {
        if (bytes[i] != '?' && m_file[offset + i] != static_cast<std::uint8_t>(bytes[i])) {
          return false;
        }
      }
      return true;
    };
    return has(0, "\x1F\x8B", 2) || has(0, "PK\x03\x04", 4) || has(2, "-lh?-", 5) ||
           has(2, "-lz?-", 5) || has(0, "7z\xBC\xAF\x27\x1C", 6) ||
           has(0,
               "\xFD"
               "7zXZ\x00",
               6);
  }
  bool MoreDisks() const { return m_moreDisks; }
  // The disk whose size is less than its header, where the directory ends
  // (-1 for none), and that size.
  int UndersizedDisk() const { return m_undersized; }
  std::uint32_t UndersizedSize() const { return m_undersizedSize; }
  // Bytes after the last disk, too few for a header, that may begin one; 0
  // when there are none.
  std::uint64_t PartialHeaderBytes() const { return m_partialHeader; }
  // Bytes after the last disk that cannot begin one; 0 when there are none.
  std::uint64_t StrayBytes() const { return m_stray; }
  std::uint64_t FileSize() const { return m_file.size(); }
  // Whether the last ReadSector (the one that ended the last ReadSectors run)
  // stopped on a header or data that lay, wholly or partly, past the file.
  bool LastReadHitEnd() const { return m_hitEnd; }

  int DiskCount() const { return static_cast<int>(m_diskOffsets.size()); }
  std::uint64_t DiskOffset(int index) const {
    return m_diskOffsets[static_cast<std::size_t>(index)];
  }

  // The selected disk; index must be in range.
  void Select(int index) {
    m_base = DiskOffset(index);
    m_diskSize = Le32(m_base + 0x1C);
    m_selected = true;
  }
  void Unselect() { m_selected = false; }
  void SetSectorRange(int first, int last) {
    m_first = first;
    m_last = last;
  }

  int MediaType() const { return m_selected ? m_file[m_base + 0x1B] : -1; }
  int WriteProtect() const { return m_selected ? m_file[m_base + 0x1A] : -1; }
  std::uint32_t DiskSize() const { return m_selected ? m_diskSize : 0; }
  std::uint32_t TrackOffset(int track) const {
    return Le32(m_base + 0x20 + 4 * static_cast<std::uint64_t>(track));
  }
  // Up to 16 name bytes, ended early by a NUL.
  std::vector<std::uint8_t> Name() const {
    std::vector<std::uint8_t> name;
    for (std::uint64_t i = 0; m_selected && i < 16 && m_file[m_base + i] != 0; ++i) {
      name.push_back(m_file[m_base + i]);
    }
    return name;
  }

  // Each returns the bytes that arrived; `out` receives exactly those.
  int ReadSector(int track, int c, int h, int r, int n, int maxLen,
                 std::vector<std::uint8_t>& out) const {
    out.clear();
    m_hitEnd = false;
    std::uint64_t at = 0;
    if (maxLen < 0 || !TrackStart(track, at)) {
      return 0;
    }
    for (std::uint64_t i = 0;; ++i) {
      if (!Has(at, kSectorHeaderSize)) {
        m_hitEnd = true;
        return 0;
      }
      const std::uint32_t count = Le16(at + 4);
      if (count == 0) {
        return 0;
      }
      const std::uint32_t dataSize = Le16(at + 14);
      const std::uint64_t data = at + kSectorHeaderSize;
      if (m_file[at] == c && m_file[at + 1] == h && m_file[at + 2] == r && m_file[at + 3] == n) {
        std::uint64_t wanted = dataSize < static_cast<std::uint32_t>(maxLen)
                                   ? dataSize
                                   : static_cast<std::uint64_t>(maxLen);
        const std::uint64_t left = data < m_file.size() ? m_file.size() - data : 0;
        if (wanted > left) {
          wanted = left;
          m_hitEnd = true;
        }
        out.assign(m_file.begin() + static_cast<std::ptrdiff_t>(data),
                   m_file.begin() + static_cast<std::ptrdiff_t>(data + wanted));
        return static_cast<int>(wanted);
      }
      at = data + dataSize;
      if (i == count - 1) {
        return 0;
      }
    }
  }

  int ReadSectors(int track, int c, int h, int r, int n, int length,
                  std::vector<std::uint8_t>& out) const {
    out.clear();
    m_hitEnd = false;
    if (length <= 0 || n < 0 || n > 23) {
      return 0;
    }
    const int step = 128 << n;
    int done = 0;
    std::vector<std::uint8_t> piece;
    while (done < length) {
      const int want = length - done < step ? length - done : step;
      const int got = ReadSector(track, c, h, r, n, want, piece);
      if (got < want) {
        // The short piece still arrived in the caller's buffer.
        out.insert(out.end(), piece.begin(), piece.end());
        return done;
      }
      out.insert(out.end(), piece.begin(), piece.end());
      done += want;
      if (r == m_last) {
        ++track;
        if (h == 0) {
          h = 1;
        } else {
          h = 0;
          ++c;
        }
        r = m_first;
      } else {
        ++r;
      }
    }
    return done;
  }

  int GetSectorIds(int track, int destLen, std::vector<std::uint8_t>& out) const {
    return CopyHeaders(track, destLen, 4, out);
  }

  int GetSectorHeaders(int track, int destLen, std::vector<std::uint8_t>& out) const {
    return CopyHeaders(track, destLen, static_cast<int>(kSectorHeaderSize), out);
  }

  // What d88ls lists for a track: the records a sector search sees, up to 256
  // of them. A header whose sector count is 0 ends the list (`ended`); `full`
  // when 256 were listed without such an end.
  struct ListedRecords {
    int count;
    bool ended;
    bool full;
  };
  ListedRecords ListTrack(int track) const {
    std::vector<std::uint8_t> headers;
    const int copied =
        GetSectorHeaders(track, 256 * static_cast<int>(kSectorHeaderSize), headers) / 16;
    for (int i = 0; i < copied; ++i) {
      const std::size_t at = static_cast<std::size_t>(i) * 16 + 4;
      if ((headers[at] | headers[at + 1]) == 0) {
        return {i, true, false};
      }
    }
    return {copied, false, copied == 256};
  }

  // How many entries of the selected disk's track table lie before the data
  // of its first track: entry i lies in data once its bytes, from 0x20 + 4i,
  // reach the least non-zero offset of the entries before it.
  int TableEntries() const {
    std::uint64_t first = UINT64_MAX;
    for (int t = 0; t < kTrackCount; ++t) {
      if (0x20 + 4 * static_cast<std::uint64_t>(t) >= first) {
        return t;
      }
      const std::uint32_t offset = TrackOffset(t);
      first = offset != 0 && offset < first ? offset : first;
    }
    return kTrackCount;
  }

 private:
  // The first `stride` bytes of each record's header.
  int CopyHeaders(int track, int destLen, int stride, std::vector<std::uint8_t>& out) const {
    out.clear();
    std::uint64_t at = 0;
    if (destLen < 0 || !TrackStart(track, at)) {
      return 0;
    }
    for (std::int64_t i = 0; (i + 1) * stride <= destLen; ++i) {
      if (!Has(at, kSectorHeaderSize)) {
        break;
      }
      out.insert(out.end(), m_file.begin() + static_cast<std::ptrdiff_t>(at),
                 m_file.begin() + static_cast<std::ptrdiff_t>(at) + stride);
      const std::int64_t count = Le16(at + 4);
      at += kSectorHeaderSize + Le16(at + 14);
      if (i == count - 1) {
        break;
      }
    }
    return static_cast<int>(out.size());
  }

  bool Has(std::uint64_t at, std::uint64_t length) const {
    return at <= m_file.size() && m_file.size() - at >= length;
  }
  std::uint32_t Le16(std::uint64_t at) const {
    return static_cast<std::uint32_t>(m_file[at] | (m_file[at + 1] << 8));
  }
  std::uint32_t Le32(std::uint64_t at) const { return Le16(at) | (Le16(at + 2) << 16); }
  bool TrackStart(int track, std::uint64_t& at) const {
    if (!m_selected || track < 0 || track >= kTrackCount) {
      return false;
    }
    const std::uint32_t offset = TrackOffset(track);
    if (offset == 0 || offset > m_diskSize) {
      return false;
    }
    at = m_base + offset;
    return true;
  }

  const std::vector<std::uint8_t>& m_file;
  std::vector<std::uint64_t> m_diskOffsets;
  bool m_moreDisks = false;
  std::uint64_t m_partialHeader = 0;
  std::uint64_t m_stray = 0;
  int m_undersized = -1;
  std::uint32_t m_undersizedSize = 0;
  mutable bool m_hitEnd = false;
  bool m_selected = false;
  std::uint64_t m_base = 0;
  std::uint32_t m_diskSize = 0;
  int m_first = 1;
  int m_last = 16;
};

#endif  // FUZZ_REFERENCEIMAGE_H
