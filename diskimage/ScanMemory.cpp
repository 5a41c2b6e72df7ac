#include "diskimage/ScanMemory.h"

#include <chrono>
#include <cstring>
#include <type_traits>

#include "diskimage/LittleEndian.h"
#include "diskimage/ReadWindow.h"

namespace {

ScanMemory g_scanMemory;
std::uint64_t g_testSeed = 0;
int testBlockLimit = 0;
int testCoarseningLimit = 0;

// A bijective 64-bit mix (the finaliser of splitmix64).
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 31;
  return x;
}

// The one probe of the tiered tables: the slots of tier `tier` of `table`,
// whose first tier holds `firstSlots`, that a key of hash `hash` passes, at
// most kMaxProbe of them; the first for which `stop` holds, or null.
template <typename Slot, typename Stop>
Slot* ProbeTier(Slot* table, std::size_t firstSlots, int tier, std::size_t hash, Stop stop) {
  Slot* const start = table + firstSlots * ((std::size_t{1} << tier) - 1);
  const std::size_t mask = (firstSlots << tier) - 1;
  for (int probe = 0; probe < ScanMemory::kMaxProbe; ++probe) {
    Slot& slot = start[(hash + static_cast<std::size_t>(probe)) & mask];
    if (stop(slot)) {
      return &slot;
    }
  }
  return nullptr;
}

}  // namespace

ScanMemory& ScanMemory::Claim(const void* owner) {
  g_scanMemory.Clear();
  g_scanMemory.m_owner = owner;
  return g_scanMemory;
}

ScanMemory& ScanMemory::Of(const void* owner) {
  if (g_scanMemory.m_owner != owner) {
    return Claim(owner);
  }
  return g_scanMemory;
}

void ScanMemory::Release(const void* owner) {
  if (g_scanMemory.m_owner == owner) {
    g_scanMemory.m_owner = nullptr;
  }
}

void ScanMemory::SetSeedForTesting(std::uint64_t seed) {
  g_testSeed = seed;
}

void ScanMemory::SetBlockLimitForTesting(int blocks, int coarsenings) {
  testBlockLimit = blocks > 0 && blocks < kBlockCapacity ? blocks : 0;
  testCoarseningLimit = coarsenings > 0 && coarsenings < kMaxCoarsening ? coarsenings : 0;
}

void ScanMemory::Clear() {
  m_work = {};
  m_coarsening = 0;
  m_coarseningLimit = testCoarseningLimit != 0 ? testCoarseningLimit : kMaxCoarsening;
  Forget();
  // The time and where the process was loaded differ from run to run, which
  // is all the seed needs: an image cannot know it in advance.
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  m_seed = g_testSeed != 0 ? g_testSeed
                           : Mix(now ^ Mix(reinterpret_cast<std::uintptr_t>(&g_scanMemory)));
  m_filterFactor = Mix(m_seed + 1) | 1;
}

void ScanMemory::Forget() {
  // Slots of an earlier epoch are free; only a wrap of the epoch needs the
  // tables cleared, so that a file opened costs no pass over them.
  if (++m_epoch == 0) {
    ++m_work.tablesCleared;
    std::memset(m_heads, 0, sizeof m_heads);
    std::memset(m_ids, 0, sizeof m_ids);
    std::memset(m_asked, 0, sizeof m_asked);
    std::memset(m_headerCache, 0, sizeof m_headerCache);
    m_epoch = 1;
  }
  // Cleared only when a file has used them.
  if (m_blockCount > 0) {
    std::memset(m_headFilter, 0, sizeof m_headFilter);
    std::memset(m_pageFilter, 0, sizeof m_pageFilter);
  }
  if (m_askedCount > 0) {
    std::memset(m_askedFilter, 0, sizeof m_askedFilter);
  }
  m_blockCount = 0;
  m_blockLimit = testBlockLimit != 0 ? testBlockLimit : kBlockCapacity;
  m_fullBlocks = 0;
  m_headTiers = Tiers{1, {}};
  m_idTiers = Tiers{1, {}};
  m_askedCount = 0;
}

bool ScanMemory::StartAfresh() {
  // Blocks taken by starts, not by their records, would not merge: larger
  // blocks would not help them, but forgetting them costs less than a plain
  // search for every later lookup, and it takes more than 3 in 4 of
  // kBlockCapacity new starts before the next time.
  const bool fullOfRecords = m_fullBlocks * kCoarsenShare >= m_blockLimit;
  if (fullOfRecords && m_coarsening == m_coarseningLimit) {
    return false;
  }
  m_coarsening += fullOfRecords ? 1 : 0;
  Forget();
  return true;
}

std::size_t ScanMemory::HashWith(std::uint64_t seed, std::uint64_t key) {
  return static_cast<std::size_t>(Mix(key + seed) ^ seed);
}

int ScanMemory::FindBlockAt(std::uint64_t position) const {
  const std::size_t hash = Hash(position);
  for (int tier = 0; tier < m_headTiers.open; ++tier) {
    const HeadSlot* head = ProbeTier(m_heads, kHeadTierSlots, tier, hash, [&](const HeadSlot& h) {
      return h.epoch != m_epoch || h.position == position;
    });
    if (head != nullptr && head->epoch == m_epoch) {
      return head->block;
    }
  }
  return kNone;
}

int ScanMemory::NextBlock(int full, std::uint64_t position, std::uint64_t base) {
  ++m_fullBlocks;
  // Each fresh start is a new epoch.
  const std::uint16_t epoch = m_epoch;
  const int next = NewBlock(position, base);
  if (next != kNone && m_epoch == epoch) {
    Link(full, next);
  }
  return next;
}

int ScanMemory::NewBlock(std::uint64_t position, std::uint64_t base) {
  if (m_blockCount == m_blockLimit && !StartAfresh()) {
    return kNone;
  }
  const int block = m_blockCount++;
  Block& b = m_blocks[block];
  std::memset(&b, 0, sizeof b);
  b.head = position;
  b.next = position;
  b.link = kNone;
  b.askedKnown = static_cast<std::uint16_t>(m_askedCount);
  b.idTier = static_cast<std::uint8_t>(m_idTiers.open - 1);
  if (block % kSpanBlocks == 0) {
    m_spans[block / kSpanBlocks].target = kNone;
  }
  // A key is at most 65,534: a larger base is never the key of a record.
  if (base <= 0xFFFF) {
    b.countBases = 1;
    b.countBase[0] = static_cast<std::uint16_t>(base);
    b.countEndAt[0] = kNone;
  }
  // A start that finds no slot is only not shared: a later search from the
  // same position reads its records again.
  const auto bit = static_cast<std::size_t>((position * m_filterFactor) >> kFilterShift);
  m_headFilter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  const std::size_t pageBit = PageBit(position);
  m_pageFilter[pageBit / 64] |= std::uint64_t{1} << (pageBit % 64);
  int tier = m_headTiers.open - 1;
  if (m_headTiers.filled[tier] >= (kHeadTierSlots << tier) / 2 && tier + 1 < kTiers) {
    m_headTiers.open = ++tier + 1;
  }
  HeadSlot* const head = m_headTiers.filled[tier] < (kHeadTierSlots << tier) / 2
                             ? ProbeTier(m_heads, kHeadTierSlots, tier, Hash(position),
                                         [&](const HeadSlot& h) { return h.epoch != m_epoch; })
                             : nullptr;
  if (head != nullptr) {
    head->position = position;
    head->epoch = m_epoch;
    head->block = static_cast<std::uint16_t>(block);
    ++m_headTiers.filled[tier];
  }
  return block;
}

void ScanMemory::AppendNewId(int block, std::uint64_t position, std::uint32_t id, int index,
                             int dataSize) {
  Block& b = m_blocks[block];
  // An ID that finds no slot is looked for in the block's records instead.
  // FindId trusts the slots it finds to hold the first record of their ID.
  // So once an ID of the block has found no slot, its later records add no
  // IDs (a later tier might take an ID whose first record found none), only
  // the asked IDs that were asked for when the block began, while they all
  // find a slot; an ID asked for since is added only by reading it again.
  b.idBits |= std::uint64_t{1} << IdBit(id);
  b.idBytes[0] |= std::uint64_t{1} << (id >> 2 & 63);
  b.idBytes[1] |= std::uint64_t{1} << (id >> 10 & 63);
  b.idBytes[2] |= std::uint64_t{1} << (id >> 18 & 63);
  b.idBytes[3] |= std::uint64_t{1} << (id >> 26);
  // The first record fills every entry, so that only its IDs are recent.
  if (index == 0) {
    for (std::uint32_t& recent : b.recentIds) {
      recent = id;
    }
  } else {
    b.recentIds[b.recentNext] = id;
    b.recentNext = static_cast<std::uint8_t>((b.recentNext + 1) % kRecentIds);
  }
  const std::uint64_t offset = position - b.head;
  if (!b.idsIncomplete) {
    if (InsertId(block, id, offset, index, dataSize, false)) {
      return;
    }
    b.idsIncomplete = true;
  }
  if (b.askedBroken) {
    return;
  }
  const int asked = AskedIndex(id);
  if (asked != kNone && asked < b.askedKnown &&
      !InsertId(block, id, offset, index, dataSize, true)) {
    b.askedBroken = true;
  }
}

void ScanMemory::AddAskedId(int block, std::uint32_t id, std::uint64_t position, int index,
                            int dataSize) {
  Block& b = m_blocks[block];
  if (!b.askedBroken && AskedIndex(id) != kNone &&
      !InsertId(block, id, position - b.head, index, dataSize, true)) {
    b.askedBroken = true;
  }
}

void ScanMemory::CacheHeader(std::uint64_t position, const unsigned char* header) {
  HeaderSlot& slot = m_headerCache[HeaderSlotOf(position)];
  slot.position = position;
  slot.epoch = m_epoch;
  std::memcpy(slot.bytes, header, sizeof slot.bytes);
}

int ScanMemory::Ask(std::uint32_t id) {
  std::size_t slot = Hash(id ^ 0xA5A5A5A500000000u);
  for (int probe = 0; probe < kMaxProbe; ++probe, ++slot) {
    AskedSlot& entry = m_asked[slot & (kAskedSlots - 1)];
    if (entry.epoch != m_epoch) {
      if (m_askedCount == kAskedCapacity) {
        return kNone;
      }
      entry.id = id;
      entry.epoch = m_epoch;
      entry.index = static_cast<std::uint16_t>(m_askedCount);
      const std::size_t bit = AskedBit(id);
      m_askedFilter[bit / 64] |= std::uint64_t{1} << (bit % 64);
      return m_askedCount++;
    }
    if (entry.id == id) {
      return entry.index;
    }
  }
  return kNone;
}

int ScanMemory::AskedIndex(std::uint32_t id) const {
  const std::size_t bit = AskedBit(id);
  if ((m_askedFilter[bit / 64] >> (bit % 64) & 1) == 0) {
    return kNone;
  }
  std::size_t slot = Hash(id ^ 0xA5A5A5A500000000u);
  for (int probe = 0; probe < kMaxProbe; ++probe, ++slot) {
    const AskedSlot& entry = m_asked[slot & (kAskedSlots - 1)];
    if (entry.epoch != m_epoch) {
      return kNone;
    }
    if (entry.id == id) {
      return entry.index;
    }
  }
  return kNone;
}

bool ScanMemory::InsertId(int block, std::uint32_t id, std::uint64_t offset, int index,
                          int dataSize, bool asked) {
  int last = m_idTiers.open - 1;
  // A full table answers at once: a key it holds already is still found by
  // FindId, and the block only looks incomplete.
  const std::size_t lastSlots = kIdTierSlots << last;
  if (last == kTiers - 1 && m_idTiers.filled[last] >= (asked ? lastSlots / 4 * 3 : lastSlots / 2)) {
    return false;
  }
  const std::uint64_t key = static_cast<std::uint64_t>(block) << 32 | id;
  const std::size_t hash = Hash(key);
  Found found = {};
  if (FindId(block, id, &found)) {
    return true;  // an earlier record of the block has the ID
  }
  if (m_idTiers.filled[last] >= lastSlots / 2 && last + 1 < kTiers) {
    m_idTiers.open = ++last + 1;
  }
  IdSlot* const entry = ProbeTier(m_ids, kIdTierSlots, last, hash,
                                  [&](const IdSlot& e) { return e.epoch != m_epoch; });
  if (entry == nullptr) {
    return false;
  }
  entry->id = id;
  entry->index = static_cast<std::uint32_t>(index);
  entry->offsetLow = static_cast<std::uint32_t>(offset);
  entry->offsetHigh = static_cast<std::uint16_t>(offset >> 32);
  entry->epoch = m_epoch;
  entry->block = static_cast<std::uint16_t>(block);
  entry->dataSize = static_cast<std::uint16_t>(dataSize);
  ++m_idTiers.filled[last];
  return true;
}

bool ScanMemory::FindId(int block, std::uint32_t id, Found* found) const {
  if (!MayHoldId(block, id)) {
    return false;
  }
  const std::size_t hash = Hash(static_cast<std::uint64_t>(block) << 32 | id);
  for (int tier = m_blocks[block].idTier; tier < m_idTiers.open; ++tier) {
    const IdSlot* entry = ProbeTier(m_ids, kIdTierSlots, tier, hash, [&](const IdSlot& e) {
      return e.epoch != m_epoch || (e.block == static_cast<unsigned>(block) && e.id == id);
    });
    if (entry != nullptr && entry->epoch == m_epoch) {
      found->position =
          m_blocks[block].head + (std::uint64_t{entry->offsetHigh} << 32 | entry->offsetLow);
      found->index = static_cast<int>(entry->index);
      found->dataSize = entry->dataSize;
      return true;
    }
  }
  return false;
}

int ScanMemory::CountEnd(int block, std::uint64_t base) const {
  const Block& b = m_blocks[block];
  if (b.countsPastRuns) {
    if (b.maxKey < 0 || base > static_cast<std::uint64_t>(b.maxKey) ||
        static_cast<std::int64_t>(base) < b.minKey) {
      return kNone;
    }
    const unsigned bucket = KeyBucket(static_cast<std::int32_t>(base));
    if ((b.keyBuckets[bucket / 64] >> (bucket % 64) & 1) == 0) {
      return kNone;
    }
    for (int i = 0; i < b.countBases; ++i) {
      if (b.countBase[i] == base) {
        return b.countEndAt[i];
      }
    }
    return kUnknown;
  }
  // Record k of the block ends the search when base + k = its count - 1.
  for (int run = 0; run < b.runs; ++run) {
    const std::uint64_t count = b.runCount[run];
    const auto first = static_cast<int>(b.runStart[run]);
    const auto last = static_cast<int>(run + 1 < b.runs ? b.runStart[run + 1] : b.records);
    if (count >= base + 1 + static_cast<std::uint64_t>(first) &&
        count <= base + static_cast<std::uint64_t>(last)) {
      return static_cast<int>(count - 1 - base);
    }
  }
  return kNone;
}

void ScanMemory::KnowCountEnd(int block, std::uint64_t base, int end) {
  Block& b = m_blocks[block];
  if (base > 0xFFFF) {
    return;
  }
  const int slot = b.countBases < kCountBases ? b.countBases++ : b.countBaseNext;
  if (b.countBases == kCountBases) {
    b.countBaseNext = static_cast<std::uint8_t>((slot + 1) % kCountBases);
  }
  b.countBase[slot] = static_cast<std::uint16_t>(base);
  b.countEndAt[slot] = end;
}

const ScanMemory::Span* ScanMemory::SpanFrom(int block) {
  if (block % kSpanBlocks != 0) {
    return nullptr;
  }
  Span& span = m_spans[block / kSpanBlocks];
  if (span.target != kNone) {
    return &span;
  }
  // Only linked blocks are summed up: they change no more.
  Span sum = {kNone, 0, 0, 0, 0, {}};
  int at = block;
  for (int k = 0; k < kSpanBlocks; ++k) {
    const Block& b = m_blocks[at];
    if (b.end != End::kLinked || b.records == 0) {
      return nullptr;
    }
    const auto offset = static_cast<std::int64_t>(sum.records);
    sum.minKey = k == 0 || b.minKey - offset < sum.minKey ? b.minKey - offset : sum.minKey;
    sum.maxKey = k == 0 || b.maxKey - offset > sum.maxKey ? b.maxKey - offset : sum.maxKey;
    sum.records += b.records;
    sum.idBits |= b.idBits;
    for (int i = 0; i < 4; ++i) {
      sum.idBytes[i] |= b.idBytes[i];
    }
    at = b.link;
  }
  sum.target = at;
  span = sum;
  return &span;
}

std::size_t ScanMemory::AddChainRecords(int block, const unsigned char* bytes, std::size_t length,
                                        std::uint64_t position, const Search& search,
                                        std::uint64_t* lastDataSize) {
  Block& b = m_blocks[block];
  if (b.records == 0) {
    return 0;
  }
  // The block's fields, the search and the filters in scalar locals while
  // the loop runs, written back after it: registers, which no store of the
  // loop can touch, so that a record costs its header's loads and a few
  // operations on them.
  const bool newIdsFree = b.idsIncomplete;
  const bool askedFree = b.askedBroken;
  const bool byteId = search.byteId;
  const std::uint32_t searchId = search.id;
  const std::uint64_t searchIndex = search.index;
  const auto first = static_cast<int>(b.records);
  int records = first;
  auto farRecords = static_cast<int>(b.farRecords);
  const int recordLimit = RecordLimit();
  const int farLimit = FarRecordLimit();
  const int lastCount = b.lastCount;
  int addedCount = lastCount;  // of the last record added
  std::int32_t minKey = b.minKey;
  std::int32_t maxKey = b.maxKey;
  static_assert(kKeyBuckets == 128 && kRecentIds == 4, "the locals below");
  std::uint64_t bucketsLow = b.keyBuckets[0];
  std::uint64_t bucketsHigh = b.keyBuckets[1];
  std::uint64_t idBits = b.idBits;
  std::uint64_t idBytes0 = b.idBytes[0];
  std::uint64_t idBytes1 = b.idBytes[1];
  std::uint64_t idBytes2 = b.idBytes[2];
  std::uint64_t idBytes3 = b.idBytes[3];
  // The recent IDs from the newest on; the ring's order again after the loop.
  const unsigned ringNext = b.recentNext;
  std::uint32_t recent0 = b.recentIds[(ringNext + 3) % kRecentIds];
  std::uint32_t recent1 = b.recentIds[(ringNext + 2) % kRecentIds];
  std::uint32_t recent2 = b.recentIds[(ringNext + 1) % kRecentIds];
  std::uint32_t recent3 = b.recentIds[ringNext];
  unsigned newIds = 0;
  // The least and the greatest base still waiting for the record that ends
  // its search: a key outside them answers none, in two comparisons.
  std::int32_t waitLow = 1;
  std::int32_t waitHigh = 0;
  for (int i = 0; i < b.countBases; ++i) {
    if (b.countEndAt[i] == kNone) {
      waitLow = waitLow > waitHigh || b.countBase[i] < waitLow ? b.countBase[i] : waitLow;
      waitHigh = b.countBase[i] > waitHigh ? b.countBase[i] : waitHigh;
    }
  }
  std::uint64_t at = 0;
  std::uint64_t last = 0;
  // The loop in two kinds. While the block keeps its runs of counts, every
  // record it adds has the last count: then the search's count end is a
  // record index known in advance, and the records' keys, which run down by
  // one a record, are noted after the loop at once. Past the runs each
  // record's key is noted as it comes.
  const auto addRecords = [&](auto countsChangeType) {
    constexpr bool countsChange = decltype(countsChangeType)::value;
    int end = recordLimit;
    if (!countsChange && searchIndex < static_cast<std::uint64_t>(lastCount) &&
        static_cast<std::uint64_t>(lastCount) - 1 - searchIndex >=
            static_cast<std::uint64_t>(records) &&
        static_cast<std::uint64_t>(lastCount) - 1 - searchIndex <
            static_cast<std::uint64_t>(recordLimit)) {
      end = static_cast<int>(static_cast<std::uint64_t>(lastCount) - 1 - searchIndex);
    }
    if (farRecords >= farLimit) {
      end = records;
    }
    // The records before pageEnd lie in a page without block starts.
    std::uint64_t pageEnd = 0;
    // The records come in stretches of one data size, a chain's usual
    // shape: within one the next header's place is known before this one's
    // size is read, so that no record waits for the load of the one before.
    std::uint64_t stretchSize = last;
    bool nextStretch = true;
    while (nextStretch) {
      nextStretch = false;
      const std::uint64_t step = kSectorHeaderSize + stretchSize;
      while (records < end && at + kSectorHeaderSize <= length) {
        const std::uint64_t here = position + at;
        if (here >= pageEnd && !MayStartInPage(here)) {
          pageEnd = (here | ((std::uint64_t{1} << kPageShift) - 1)) + 1;
        }
        const unsigned char* header = bytes + at;
        const std::uint32_t id = DecodeLe32(header + kSectorCOffset);
        const int count = DecodeLe16(header + kSectorCountOffset);
        // Without changes of count, a count other than the last is also one of 0.
        if ((countsChange ? count == 0 || searchIndex + static_cast<std::uint64_t>(records) ==
                                              static_cast<std::uint64_t>(count - 1)
                          : count != lastCount) ||
            (byteId && id == searchId) || (here >= pageEnd && MayStartBlock(here))) {
          break;
        }
        if (id != recent0 && id != recent1 && id != recent2 && id != recent3) {
          if (!newIdsFree || (!askedFree && MayBeAsked(id))) {
            break;
          }
          idBits |= std::uint64_t{1} << IdBit(id);
          idBytes0 |= std::uint64_t{1} << (id >> 2 & 63);
          // The bits of the newest recent ID are the block's already: a long
          // chain of new IDs mostly differs from it in the lowest bits alone.
          if (((id ^ recent0) >> 10) != 0) {
            idBytes1 |= std::uint64_t{1} << (id >> 10 & 63);
            idBytes2 |= std::uint64_t{1} << (id >> 18 & 63);
            idBytes3 |= std::uint64_t{1} << (id >> 26);
          }
          recent3 = recent2;
          recent2 = recent1;
          recent1 = recent0;
          recent0 = id;
          ++newIds;
        }
        if (countsChange) {
          const std::int32_t key = count - 1 - records;
          minKey = key < minKey ? key : minKey;
          maxKey = key > maxKey ? key : maxKey;
          // A key below 0 ends no search, and takes no bucket.
          const unsigned bucket = KeyBucket(key >= 0 ? key : 0);
          const std::uint64_t bucketBit = key >= 0 ? std::uint64_t{1} << (bucket % 64) : 0;
          bucketsLow |= bucket < 64 ? bucketBit : 0;
          bucketsHigh |= bucket < 64 ? 0 : bucketBit;
          if (key >= waitLow && key <= waitHigh) {
            for (int i = 0; i < b.countBases; ++i) {
              if (b.countBase[i] == key && b.countEndAt[i] == kNone) {
                b.countEndAt[i] = records;
              }
            }
          }
          addedCount = count;
        }
        const auto dataSize =
            static_cast<std::uint64_t>(DecodeLe16(header + kSectorDataSizeOffset));
        ++records;
        last = dataSize;
        if (ReadWindow::IsFarSkip(dataSize) && ++farRecords == farLimit) {
          at += kSectorHeaderSize + dataSize;
          break;
        }
        if (dataSize != stretchSize) {
          at += kSectorHeaderSize + dataSize;
          stretchSize = dataSize;
          nextStretch = true;
          break;
        }
        at += step;
      }
    }
  };
  if (b.countsPastRuns) {
    addRecords(std::true_type{});
  } else {
    addRecords(std::false_type{});
  }
  if (at > 0) {
    m_work.recordsAdded += records - first;
    b.farRecords = static_cast<std::uint32_t>(farRecords);
    b.idBits = idBits;
    b.idBytes[0] = idBytes0;
    b.idBytes[1] = idBytes1;
    b.idBytes[2] = idBytes2;
    b.idBytes[3] = idBytes3;
    const unsigned next = (ringNext + newIds) % kRecentIds;
    b.recentIds[(next + 3) % kRecentIds] = recent0;
    b.recentIds[(next + 2) % kRecentIds] = recent1;
    b.recentIds[(next + 1) % kRecentIds] = recent2;
    b.recentIds[next] = recent3;
    b.recentNext = static_cast<std::uint8_t>(next);
    if (b.countsPastRuns) {
      b.lastCount = static_cast<std::uint16_t>(addedCount);
      b.minKey = minKey;
      b.maxKey = maxKey;
      b.keyBuckets[0] = bucketsLow;
      b.keyBuckets[1] = bucketsHigh;
    } else {
      NoteCounts(b, first, records - first, lastCount);
    }
    b.records = static_cast<std::uint32_t>(records);
    b.next = position + at;
  }
  *lastDataSize = last;
  return static_cast<std::size_t>(at);
}
