// One lookup of a sector by its ID: the walk from a track's first record
// through what the scan memory holds and on through the records it does not,
// adding them to it. It ends at the first record with the ID, at the record
// whose sector count (counted from the start) ends the track, or where the
// records end.
#ifndef DISKIMAGE_RECORDSEARCH_H
#define DISKIMAGE_RECORDSEARCH_H

#include <cstdint>

#include "diskimage/ReadWindow.h"
#include "diskimage/ScanMemory.h"

class RecordSearch {
 public:
  // The record looked for: `id` as IdOf gives it; with `byteId` false no
  // record matches and the search runs to its end. The data found goes to
  // `dest`, at most `maxLen` bytes.
  RecordSearch(ReadWindow& window, ScanMemory& memory, bool byteId, std::uint32_t id,
               unsigned char* dest, int maxLen)
      : m_window(window),
        m_memory(memory),
        m_byteId(byteId),
        m_id(id),
        m_dest(dest),
        m_maxLen(maxLen) {}

  // The key of a sector ID: C, H, R, N from the low byte up.
  static std::uint32_t IdOf(int c, int h, int r, int n) {
    return static_cast<std::uint32_t>(c) | static_cast<std::uint32_t>(h) << 8 |
           static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(n) << 24;
  }

  // The bytes of the record's data that arrived in `dest`; 0 when not found.
  int From(std::uint64_t start);
  // The search stopped short on a header or data past the end of the file.
  bool HitEnd() const { return m_hitEnd; }

 private:
  // ReadCountEnd's answer when the file fails now.
  static constexpr int kReadFailed = -3;

  // What a search knows of the record it is at.
  struct Record {
    std::uint32_t id;
    int count;
    int dataSize;
  };

  // The rule, then the steps of From in the order a search meets them; each
  // says in the source what it does.
  int PlainSearch(std::uint64_t index);
  bool SearchKnownRecords(int block, std::uint64_t index, int* result);
  int ReadCountEnd(int block, std::uint64_t base);
  int SearchIncompleteBlock(int block, int countEnd);
  bool ReadOn(int& block, std::uint64_t& index, int* result);
  void AddWindowRecords(int block, std::uint64_t index);
  bool ReadRecord(int open, Record* record);
  int ReadRecordData(std::uint64_t header, int dataSize);

  ReadWindow& m_window;
  ScanMemory& m_memory;
  const bool m_byteId;
  const std::uint32_t m_id;
  unsigned char* const m_dest;
  const int m_maxLen;
  int m_asked = ScanMemory::kNone;  // the ID's index among the asked IDs
  bool m_hitEnd = false;
};

#endif  // DISKIMAGE_RECORDSEARCH_H
