#include "diskimage/RecordSearch.h"

#include "diskimage/D88Format.h"
#include "diskimage/LittleEndian.h"

// The rule every faster path below must give the same answer as: the search
// without memory, from the record at the window's position whose index from
// the search's start is `index`, record after record until one has the ID,
// has a sector count that ends the search at its index, has a count of 0, or
// lies past the end of the file.
int RecordSearch::PlainSearch(std::uint64_t index) {
  for (;; ++index) {
    unsigned char header[kSectorHeaderSize];
    const std::uint64_t at = m_window.Position();
    if (m_window.ReadHeader(header) < sizeof header) {
      m_hitEnd = !m_window.LastReadFailed();
      return 0;
    }
    const int count = DecodeLe16(header + kSectorCountOffset);
    if (count == 0) {
      return 0;
    }
    const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
    if (m_byteId && DecodeLe32(header + kSectorCOffset) == m_id) {
      return ReadRecordData(at, dataSize);
    }
    if (index == static_cast<std::uint64_t>(count - 1)) {
      return 0;
    }
    m_window.Skip(static_cast<std::uint64_t>(dataSize));
  }
}

// The search follows the blocks of the chain from the start: in each, the
// first record with the ID and the record whose sector count ends this search
// (the index it has from this start decides), whichever comes first. Records
// no block holds yet are read and added, so that every later search from any
// start that reaches them finds them in memory. Every record moves on by at
// least a header and a short header ends the search, so this ends by the end
// of the file even when the records disagree on the sector count.
int RecordSearch::From(std::uint64_t start) {
  m_asked = m_byteId ? m_memory.Ask(m_id) : ScanMemory::kNone;
  int block = m_memory.BlockAt(start);
  if (block == ScanMemory::kNone) {
    block = m_memory.NewBlock(start, 0);
  }
  if (block == ScanMemory::kNone) {
    m_window.MoveTo(start);
    return PlainSearch(0);
  }
  std::uint64_t index = 0;  // of the block's first record, counted from the start
  for (;;) {
    const ScanMemory::Span* span = m_memory.SpanFrom(block);
    if (span != nullptr && !m_memory.MayEndInSpan(*span, m_byteId, m_id, index)) {
      index += span->records;
      block = span->target;
      continue;
    }
    int result = 0;
    if (SearchKnownRecords(block, index, &result)) {
      return result;
    }
    const ScanMemory::Block& b = m_memory.At(block);
    if (b.end == ScanMemory::End::kLinked) {
      index += b.records;
      block = b.link;
    } else if (b.end != ScanMemory::End::kOpen) {
      m_hitEnd = b.end == ScanMemory::End::kFileEnd;
      return 0;
    } else if (ReadOn(block, index, &result)) {
      return result;
    }
  }
}

// The records the block holds, whose index from this search's start is
// `index` at its first: true when the search ends among them, with `*result`
// what it found.
bool RecordSearch::SearchKnownRecords(int block, std::uint64_t index, int* result) {
  const ScanMemory::Block& b = m_memory.At(block);
  ScanMemory::Found found = {};
  const bool has = m_byteId && m_memory.FindId(block, m_id, &found);
  int countEnd = m_memory.CountEnd(block, index);
  if (countEnd == ScanMemory::kUnknown) {
    countEnd = ReadCountEnd(block, index);
    if (countEnd == kReadFailed) {
      *result = 0;
      return true;
    }
  }
  // The ID is compared before the count is tested, on the same record.
  if (has && (countEnd == ScanMemory::kNone || found.index <= countEnd)) {
    *result = ReadRecordData(found.position, found.dataSize);
    return true;
  }
  // A block whose IDs did not all find a slot may hold the ID unseen.
  if (m_byteId && !has && b.idsIncomplete && m_memory.MayHoldId(block, m_id) &&
      (b.askedBroken || m_asked == ScanMemory::kNone || m_asked >= b.askedKnown)) {
    const int got = SearchIncompleteBlock(block, countEnd);
    if (got >= 0) {
      *result = got;
      return true;
    }
  }
  *result = 0;
  return countEnd != ScanMemory::kNone;
}

// The first record of the block that ends a search whose index at its first
// record is `base`, read from the block's headers again (kNone: none does),
// and kept; kReadFailed when a header cannot be read.
int RecordSearch::ReadCountEnd(int block, std::uint64_t base) {
  const ScanMemory::Block& b = m_memory.At(block);
  m_window.MoveTo(b.head);
  int end = ScanMemory::kNone;
  // A key is at most 65,534 - k: past the next 65,535 - base records none
  // can be the base.
  const std::uint64_t reach = base < 65535 ? 65535 - base : 0;
  for (int k = 0; static_cast<std::uint64_t>(k) < reach && k < static_cast<int>(b.records) &&
                  end == ScanMemory::kNone;
       ++k) {
    unsigned char header[kSectorHeaderSize];
    if (m_window.ReadHeader(header) < sizeof header) {
      // The records were there before: the file fails now, or has changed.
      return kReadFailed;
    }
    m_memory.NoteHeaderReadAgain(true);
    if (base + static_cast<std::uint64_t>(k) ==
        static_cast<std::uint64_t>(DecodeLe16(header + kSectorCountOffset)) - 1) {
      end = k;
    }
    m_window.Skip(static_cast<std::uint64_t>(DecodeLe16(header + kSectorDataSizeOffset)));
  }
  m_memory.KnowCountEnd(block, base, end);
  return end;
}

// Looks for the ID in the records of a block whose IDs did not all find a
// slot, up to the one at `countEnd` (kNone: all), reading them again and
// adding every asked ID to the memory, so that the block is read again only
// for an ID asked for after this. -1 when they hold none, else the result of
// reading the record.
int RecordSearch::SearchIncompleteBlock(int block, int countEnd) {
  const ScanMemory::Block& b = m_memory.At(block);
  const int askedNow = m_memory.AskedCount();
  const int records = static_cast<int>(b.records);
  const int last = countEnd != ScanMemory::kNone ? countEnd : records - 1;
  std::uint64_t foundAt = 0;
  int foundSize = -1;
  m_window.MoveTo(b.head);
  for (int k = 0; k < records; ++k) {
    unsigned char header[kSectorHeaderSize];
    const std::uint64_t at = m_window.Position();
    if (m_window.ReadHeader(header) < sizeof header) {
      // The records were there before: the file fails now, or has changed.
      return 0;
    }
    m_memory.NoteHeaderReadAgain(false);
    const int dataSize = DecodeLe16(header + kSectorDataSizeOffset);
    const std::uint32_t recordId = DecodeLe32(header + kSectorCOffset);
    m_memory.AddAskedId(block, recordId, at, k, dataSize);
    if (recordId == m_id && foundSize < 0 && k <= last) {
      foundAt = at;
      foundSize = dataSize;
    }
    m_window.Skip(static_cast<std::uint64_t>(dataSize));
  }
  m_memory.KnowAsked(block, askedNow);
  return foundSize < 0 ? -1 : ReadRecordData(foundAt, foundSize);
}

// The records after the open block `block` have not been read yet: reads on,
// adding them to the block or to new ones after it. True when the search ends
// in them, with `*result` what it found; false when they run into the first
// record of a known block, which `block` and `index` then name.
bool RecordSearch::ReadOn(int& block, std::uint64_t& index, int* result) {
  *result = 0;
  int current = block;
  m_window.MoveTo(m_memory.At(current).next);
  for (;;) {
    if (m_memory.At(current).records > 0) {
      AddWindowRecords(current, index);
      const int met = m_memory.BlockAt(m_window.Position());
      if (met != ScanMemory::kNone && met != current) {
        // Another search went on from here before: its block is this chain.
        m_memory.Link(current, met);
        index += m_memory.At(current).records;
        block = met;
        return false;
      }
    }
    const std::uint64_t at = m_window.Position();
    Record record = {};
    if (!ReadRecord(current, &record)) {
      return true;
    }
    // When the memory starts afresh, the search goes on in its first block.
    // Only when it is full past its last coarsening are this record and
    // those beyond it searched without it.
    bool kept = true;
    if (!m_memory.HasRoom(current)) {
      const std::uint64_t nextIndex = index + m_memory.At(current).records;
      const int next = m_memory.NextBlock(current, at, nextIndex);
      if (next == ScanMemory::kNone) {
        kept = false;
      } else {
        index = nextIndex;
        current = next;
      }
    }
    const std::uint64_t recordIndex = index + m_memory.At(current).records;
    if (kept) {
      m_memory.Append(current, at, record.id, record.count, record.dataSize,
                      ReadWindow::IsFarSkip(static_cast<std::uint64_t>(record.dataSize)));
    }
    if (m_byteId && record.id == m_id) {
      *result = ReadRecordData(at, record.dataSize);
      return true;
    }
    if (recordIndex == static_cast<std::uint64_t>(record.count - 1)) {
      return true;
    }
    m_window.Skip(static_cast<std::uint64_t>(record.dataSize));
    if (!kept) {
      *result = PlainSearch(recordIndex + 1);
      return true;
    }
  }
}

// The records that lie in the window, added to the block here while they
// fit it, are no block's start, are not the record looked for, do not end
// the search by their count and have a count other than 0; the first that
// does not is left to the search, at the window's position. The usual chain,
// record after record with a recent ID of the block and the count of its
// last record, is passed in a loop of its own and added as one run.
void RecordSearch::AddWindowRecords(int block, std::uint64_t index) {
  const ScanMemory::Block& b = m_memory.At(block);
  // Kept here, not in the block and the window, while the loops run.
  std::uint64_t position = m_window.Position();
  std::uint64_t lastDataSize = 0;
  const auto first = static_cast<int>(b.records);
  const int recordLimit = m_memory.RecordLimit();
  const int farLimit = m_memory.FarRecordLimit();
  // The runs follow the block's last record.
  if (first == 0) {
    return;
  }
  int records = first;
  auto farRecords = static_cast<int>(b.farRecords);
  // A record of a run is not compared with the ID looked for: there is no
  // run while that ID is a recent one, and an added record, never of that
  // ID, cannot make it one.
  const bool runs = !(m_byteId && ScanMemory::IsRecent(b, m_id));
  for (;;) {
    const int lastCount = b.lastCount;
    // The record whose index from the start is lastCount - 1 ends the search.
    const std::uint64_t endsAt = static_cast<std::uint64_t>(lastCount) - 1;
    int run = 0;
    int runFar = 0;
    // The header after the run, when it lies in the window and may join.
    const unsigned char* header = nullptr;
    while (records < recordLimit && farRecords < farLimit) {
      header = m_window.Find(position, kSectorHeaderSize);
      if (header == nullptr || !runs || index + static_cast<std::uint64_t>(records) == endsAt ||
          DecodeLe16(header + kSectorCountOffset) != lastCount ||
          !ScanMemory::IsRecent(b, DecodeLe32(header + kSectorCOffset)) ||
          m_memory.MayStartBlock(position)) {
        break;
      }
      const auto dataSize = static_cast<std::uint64_t>(DecodeLe16(header + kSectorDataSizeOffset));
      header = nullptr;
      const int far = ReadWindow::IsFarSkip(dataSize) ? 1 : 0;
      ++run;
      runFar += far;
      ++records;
      farRecords += far;
      position += kSectorHeaderSize + dataSize;
      lastDataSize = dataSize;
    }
    if (run > 0) {
      m_memory.AppendRun(block, run, runFar, position);
    }
    if (header == nullptr) {
      break;
    }
    // A long chain of other records, added in one step.
    std::uint64_t chainLast = 0;
    const std::size_t passed = m_memory.AddChainRecords(
        block, header, m_window.Held(position), position, {index, m_byteId, m_id}, &chainLast);
    if (passed > 0) {
      records = static_cast<int>(b.records);
      farRecords = static_cast<int>(b.farRecords);
      position += passed;
      lastDataSize = chainLast;
      continue;
    }
    // The record after the run, of any ID and count.
    const std::uint32_t id = DecodeLe32(header + kSectorCOffset);
    const int count = DecodeLe16(header + kSectorCountOffset);
    if ((m_byteId && id == m_id) || count == 0 ||
        index + static_cast<std::uint64_t>(records) == static_cast<std::uint64_t>(count - 1) ||
        m_memory.MayStartBlock(position)) {
      break;
    }
    const auto dataSize = static_cast<std::uint64_t>(DecodeLe16(header + kSectorDataSizeOffset));
    const bool far = ReadWindow::IsFarSkip(dataSize);
    m_memory.Append(block, position, id, count, static_cast<int>(dataSize), far);
    ++records;
    farRecords += far ? 1 : 0;
    position += kSectorHeaderSize + dataSize;
    lastDataSize = dataSize;
  }
  if (records > first) {
    m_window.PassRecords(position, lastDataSize);
  }
}

// The header at the window's position, from the window when it is there.
// False when the records end there, which `open`, the block they would join,
// then keeps; a failed read says nothing of the file, so the next search
// tries again.
bool RecordSearch::ReadRecord(int open, Record* record) {
  unsigned char copy[kSectorHeaderSize];
  const unsigned char* header = m_window.PeekHeader();
  if (header != nullptr) {
    m_window.PassHeader();
  } else if (m_window.ReadHeader(copy) < sizeof copy) {
    if (!m_window.LastReadFailed()) {
      m_memory.EndAt(open, ScanMemory::End::kFileEnd);
      m_hitEnd = true;
    }
    return false;
  } else {
    header = copy;
  }
  record->count = DecodeLe16(header + kSectorCountOffset);
  if (record->count == 0) {
    m_memory.EndAt(open, ScanMemory::End::kCountZero);
    return false;
  }
  record->dataSize = DecodeLe16(header + kSectorDataSizeOffset);
  record->id = DecodeLe32(header + kSectorCOffset);
  return true;
}

int RecordSearch::ReadRecordData(std::uint64_t header, int dataSize) {
  const int wanted = dataSize < m_maxLen ? dataSize : m_maxLen;
  m_window.MoveTo(header + kSectorHeaderSize);
  const std::size_t got = m_window.Read(m_dest, static_cast<std::size_t>(wanted));
  m_hitEnd = got < static_cast<std::size_t>(wanted) && !m_window.LastReadFailed();
  return static_cast<int>(got);
}
