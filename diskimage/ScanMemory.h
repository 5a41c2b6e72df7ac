// What the record searches of one open image have read, kept by file
// position so that every track start and every disk that reaches the same
// records shares it. The records are kept as blocks: runs of consecutive
// records along one chain, each with the IDs that first appear in it, the
// sector counts of its records (for the count test, which depends on where
// a search started) and how the chain goes on after it. RecordSearch walks the
// records; this class only keeps what the walks found.
//
// Its tables take a few MiB, too much for a thread's stack, so there is one
// memory for the process: the image that opens a file claims it, and an image
// that finds it claimed by another starts it afresh.
#ifndef DISKIMAGE_SCANMEMORY_H
#define DISKIMAGE_SCANMEMORY_H

#include <cstddef>
#include <cstdint>

#include "diskimage/D88Format.h"
#include "diskimage/ReadWindow.h"

class ScanMemory {
 public:
  // A block ends after this many records, or after this many records whose
  // data is a far skip (each header after one is a read of its own), both
  // times 2^coarsening (below). A search that joins another's records in the
  // middle of a block reads at most one block again before it meets the next
  // block's first record.
  static constexpr int kBlockRecords = 4096;
  static constexpr int kBlockFarRecords = 64;
  // The sector counts of a block, for the count test, which depends on where
  // a search started: record k of a block ends a search whose index at the
  // block's first record is `base` when base = count - 1 - k, the record's
  // key. A block keeps up to kCountRuns runs of equal counts, which answer
  // the test for any base. Past them it keeps the range of its keys, which of
  // kKeyBuckets buckets of keys they fall in, and the answers for up to
  // kCountBases bases (that of the search that began the block, and those
  // found by reading the block again); any other base inside the range and
  // the buckets reads the block again, once for each such base.
  static constexpr int kCountRuns = 8;
  static constexpr int kCountBases = 4;
  static constexpr int kKeyBucketShift = 10;
  static constexpr int kKeyBuckets = 128;
  // CountEnd's answer when only reading the block again can tell.
  static constexpr int kUnknown = -2;
  // Blocks kept for the open image. When a new block finds them all taken
  // and at least one in kCoarsenShare of them ended full, the memory starts
  // afresh with blocks of twice the records (its coarsening one more), so
  // that as many blocks hold twice the chain: each time costs at most one more
  // read of what was read before, and the sizes double, so all of them cost
  // less than the records read last. When fewer ended full, the blocks were
  // taken by the starts of searches, and it starts afresh at the same size:
  // that follows more than 3 in 4 of kBlockCapacity starts each time, so it
  // costs a read of what was read before once per so many lookups. Past
  // kMaxCoarsening (2^43 records), with the blocks full, a search goes on
  // from the last block as a plain search, remembering nothing.
  static constexpr int kBlockCapacity = 8192;
  static constexpr int kCoarsenShare = 4;
  static constexpr int kMaxCoarsening = 18;
  // Every kSpanBlocks-th block (by its index) may lead a span: the chain of
  // the kSpanBlocks linked blocks from it, summed up (the bits of their IDs,
  // the range of their keys counted from the span's first record), so that a
  // lookup passes them in one step when none can hold its ID or end it by
  // its count.
  static constexpr int kSpanBlocks = 32;
  // The two hash tables (block starts, first IDs) grow in tiers of twice
  // the slots each, so that a small image touches only a little of them; a
  // tier takes entries up to half its slots, then the next one opens. The
  // hash is seeded per run, so an image cannot aim at a slot, and a probe
  // passes at most kMaxProbe slots of a tier, which bounds the work even so.
  // A block start that finds no slot is not shared; an ID that finds none
  // leaves its block incomplete.
  static constexpr int kTiers = 4;
  static constexpr std::size_t kHeadTierSlots = 2048;  // of the first tier
  static constexpr std::size_t kIdTierSlots = 8192;
  static constexpr std::size_t kHeadSlots = kHeadTierSlots * ((1u << kTiers) - 1);
  static constexpr std::size_t kIdSlots = kIdTierSlots * ((1u << kTiers) - 1);
  static constexpr std::size_t kIdLimit = kIdSlots / 2;
  static constexpr int kMaxProbe = 32;
  // Past kIdLimit a block keeps only the IDs that have been asked for. The
  // blocks read before an ID was first asked for are read again, once, for
  // all IDs asked for by then together, when a search for it passes them.
  static constexpr int kAskedCapacity = 4096;
  static constexpr std::size_t kAskedSlots = 8192;
  static constexpr int kNone = -1;
  static constexpr int kRecentIds = 4;

  enum class End : std::uint8_t {
    kOpen,       // the records from `next` on have not been read yet
    kLinked,     // the chain goes on at the first record of block `link`
    kCountZero,  // the header at `next` has a sector count of 0
    kFileEnd,    // the header at `next` lies wholly or partly past the file's end
  };

  // All zero when unused, so that the memory takes no room in the program.
  struct Block {
    std::uint64_t head;  // file position of the first record's header
    std::uint64_t next;  // of the header after the last record
    std::int32_t link;   // with kLinked
    std::uint32_t records;
    std::uint32_t farRecords;  // records whose data is a far skip
    std::uint8_t runs;
    bool countsPastRuns;  // the counts changed more often than the runs keep
    End end;
    bool idsIncomplete;   // an ID of the block found no slot
    bool askedBroken;     // an asked ID found no slot either: askedKnown is void
    std::uint8_t idTier;  // the block's IDs lie in this tier of the ID table and after
    // With idsIncomplete: the asked IDs of an index below this are in the
    // table for every record of the block.
    std::uint16_t askedKnown;
    // IDs of the block's last records, which the next records' IDs need not
    // be probed for: a chain of one ID or of a few that take turns.
    std::uint32_t recentIds[kRecentIds];
    std::uint8_t recentNext;  // the entry the next new ID replaces
    std::uint16_t lastCount;  // the sector count of the last record
    // One bit per hash of each ID of the block: a search passes most blocks
    // of a chain without a probe of the ID table. And for each of C, H, R and
    // N, one bit per 4 values that an ID of the block has there: the IDs of a
    // long chain rarely share all four with the IDs a lookup asks for, so
    // that a block whose IDs did not all find a slot is seldom read again.
    std::uint64_t idBits;
    std::uint64_t idBytes[4];
    // Runs of equal sector counts: run k starts at record runStart[k].
    std::uint32_t runStart[kCountRuns];
    std::uint16_t runCount[kCountRuns];
    // The keys (count - 1 - index) of the block's records: their range, and
    // one bit per bucket of 2^kKeyBucketShift keys that holds one, from the
    // least key an index allows on.
    std::int32_t minKey;
    std::int32_t maxKey;
    std::uint64_t keyBuckets[kKeyBuckets / 64];
    // The first record that ends the search of countBase[i], or kNone, for
    // every record of the block.
    std::uint8_t countBases;
    std::uint8_t countBaseNext;  // the entry the next base replaces
    std::uint16_t countBase[kCountBases];
    std::int32_t countEndAt[kCountBases];
  };

  struct Span {
    std::int32_t target;    // the block after the span; kNone: no span yet
    std::uint64_t records;  // of the span's blocks
    std::int64_t minKey;
    std::int64_t maxKey;
    std::uint64_t idBits;
    std::uint64_t idBytes[4];
  };

  struct Found {
    std::uint64_t position;  // of the record's header
    int index;               // within its block
    int dataSize;
  };

  ScanMemory() = default;
  ScanMemory(const ScanMemory&) = delete;
  ScanMemory& operator=(const ScanMemory&) = delete;

  // The process's memory, cleared and held for `owner` (an image that has
  // just opened a file).
  static ScanMemory& Claim(const void* owner);
  // The memory as `owner` left it, or cleared anew when another image has
  // claimed it since.
  static ScanMemory& Of(const void* owner);
  // `owner` no longer needs it.
  static void Release(const void* owner);

  // False when no block starts at `position`; true when one may.
  bool MayStartBlock(std::uint64_t position) const {
    const auto bit = static_cast<std::size_t>((position * m_filterFactor) >> kFilterShift);
    return (m_headFilter[bit / 64] >> (bit % 64) & 1) != 0;
  }
  // The block whose first record is at `position`, or kNone.
  int BlockAt(std::uint64_t position) const {
    return MayStartBlock(position) ? FindBlockAt(position) : kNone;
  }
  // A new empty block starting at `position`, begun by a search whose index
  // there is `base`; kNone only past kMaxCoarsening. When the memory starts
  // afresh for it (see kBlockCapacity), every earlier block is gone.
  int NewBlock(std::uint64_t position, std::uint64_t base);
  // NewBlock after `full`, which has no room, linked to it unless the memory
  // started afresh (then `full` is gone, and the new block is its first).
  int NextBlock(int full, std::uint64_t position, std::uint64_t base);
  // The records, and the far ones, that a block holds at most now.
  int RecordLimit() const { return kBlockRecords << m_coarsening; }
  int FarRecordLimit() const { return kBlockFarRecords << m_coarsening; }
  // How many times the memory started afresh with blocks twice as large.
  int Coarsening() const { return m_coarsening; }
  const Block& At(int block) const { return m_blocks[block]; }

  // Whether an ID is one of the IDs of the block's last records, which the
  // memory holds as well as it can (the records of a block have at least one).
  static bool IsRecent(const Block& b, std::uint32_t id) {
    static_assert(kRecentIds == 4, "one comparison for each");
    return b.recentIds[0] == id || b.recentIds[1] == id || b.recentIds[2] == id ||
           b.recentIds[3] == id;
  }
  // Whether another record can join the block.
  bool HasRoom(int block) const {
    const Block& b = m_blocks[block];
    return b.records < static_cast<std::uint32_t>(RecordLimit()) &&
           b.farRecords < static_cast<std::uint32_t>(FarRecordLimit());
  }
  // Adds the record at `position` to the end of the block, which has room;
  // `farData` when its data is a far skip.
  void Append(int block, std::uint64_t position, std::uint32_t id, int count, int dataSize,
              bool farData) {
    ++m_work.recordsAdded;
    Block& b = m_blocks[block];
    b.farRecords += farData ? 1 : 0;
    b.next = position + kSectorHeaderSize + static_cast<std::uint64_t>(dataSize);
    const int index = static_cast<int>(b.records++);
    NoteCount(b, index, count);
    // A recent ID was added with an earlier record of the block.
    if (index == 0 || !IsRecent(b, id)) {
      AppendNewId(block, position, id, index, dataSize);
    }
  }
  // Adds `records` records with a recent ID each and the sector count of the
  // block's last record, `farRecords` of them with data that is a far skip,
  // ending before `next`: the usual chain, added in one step.
  void AppendRun(int block, int records, int farRecords, std::uint64_t next) {
    m_work.recordsAdded += records;
    Block& b = m_blocks[block];
    NoteCounts(b, static_cast<int>(b.records), records, b.lastCount);
    b.records += static_cast<std::uint32_t>(records);
    b.farRecords += static_cast<std::uint32_t>(farRecords);
    b.next = next;
  }
  // What ends a search among the records AddChainRecords adds: its index at
  // the block's first record, and the ID it looks for (with `byteId`).
  struct Search {
    std::uint64_t index;
    bool byteId;
    std::uint32_t id;
  };
  // Adds records of a long chain from the `length` bytes at `bytes`, which
  // lie at `position` in the file, to the end of the block in one step: while
  // each fits the block, is no block's start, has a count other than 0, does
  // not end `search` and does not change the block's runs of counts, and
  // while its ID is a recent one or one that needs no slot (the block's IDs
  // are incomplete, and no one has asked for it). The bytes passed; the data
  // size of the last record passed goes to `*lastDataSize`.
  std::size_t AddChainRecords(int block, const unsigned char* bytes, std::size_t length,
                              std::uint64_t position, const Search& search,
                              std::uint64_t* lastDataSize);
  // The chain goes on after the block at the first record of block `next`.
  void Link(int block, int next) {
    m_blocks[block].end = End::kLinked;
    m_blocks[block].link = next;
  }
  // The records end after the block, as `end` says.
  void EndAt(int block, End end) { m_blocks[block].end = end; }

  // Notes that `id` is being looked for; its index in the order of asking,
  // or kNone when the list of asked IDs is full.
  int Ask(std::uint32_t id);
  int AskedIndex(std::uint32_t id) const;
  int AskedCount() const { return m_askedCount; }
  // A record of a block read again: added when its ID has been asked for.
  void AddAskedId(int block, std::uint32_t id, std::uint64_t position, int index, int dataSize);
  // Every record of the block has been read again with AddAskedId while
  // `askedCount` IDs had been asked for.
  void KnowAsked(int block, int askedCount) {
    Block& b = m_blocks[block];
    if (!b.askedBroken) {
      b.askedKnown = static_cast<std::uint16_t>(askedCount);
    }
  }

  // Whether the block may hold a record with `id`.
  bool MayHoldId(int block, std::uint32_t id) const {
    return BitsMayHold(m_blocks[block].idBits, m_blocks[block].idBytes, id);
  }
  // The span that `block` leads, or null when it leads none (yet): its
  // chain of blocks is not all read and linked.
  const Span* SpanFrom(int block);
  // Whether a search whose index is `index` at the span's first record may
  // end among its records: by an ID (`byteId`: `id`), or by a count.
  bool MayEndInSpan(const Span& span, bool byteId, std::uint32_t id, std::uint64_t index) const {
    return (byteId && BitsMayHold(span.idBits, span.idBytes, id)) ||
           (span.maxKey >= 0 && index <= static_cast<std::uint64_t>(span.maxKey) &&
            static_cast<std::int64_t>(index) >= span.minKey);
  }
  // The first record of the block with `id`; false when the block holds none
  // or, for an incomplete block, none that found a slot.
  bool FindId(int block, std::uint32_t id, Found* found) const;
  // The first record of the block at which a search whose index at the
  // block's first record is `base` ends by its sector count; kNone when
  // none does, kUnknown when only reading the block again can tell.
  int CountEnd(int block, std::uint64_t base) const;
  // What reading the block again told: `end` answers CountEnd for `base`.
  void KnowCountEnd(int block, std::uint64_t base, int end);

  // Sector headers read one by one (after far skips), by position, so that
  // listings of tracks and disks that share records read each of them once;
  // a header whose slot another takes is read again. Null when not held.
  static constexpr std::size_t kHeaderCacheSlots = 8192;
  const unsigned char* CachedHeader(std::uint64_t position) const {
    const HeaderSlot& slot = m_headerCache[HeaderSlotOf(position)];
    return slot.epoch == m_epoch && slot.position == position ? slot.bytes : nullptr;
  }
  void CacheHeader(std::uint64_t position, const unsigned char* header);

  // For tests: a fixed seed (0: seeded per run again), and the slot of the
  // ID table's first tier where an ID of a block starts its probe under that
  // seed, so that a case can make IDs share a slot.
  static void SetSeedForTesting(std::uint64_t seed);
  // For tests: the memory holds at most `blocks` blocks from the next Claim
  // on (0: kBlockCapacity again), and starts afresh with larger blocks at
  // most `coarsenings` times (0: kMaxCoarsening), so that a case can fill it.
  static void SetBlockLimitForTesting(int blocks, int coarsenings = 0);
  static std::size_t IdSlotForTesting(std::uint64_t seed, int block, std::uint32_t id) {
    return HashWith(seed, static_cast<std::uint64_t>(block) << 32 | id) & (kIdTierSlots - 1);
  }
  // For tests: the work of the searches since the memory was cleared, which
  // the design bounds (a record read once, a block read again once per need).
  struct WorkForTesting {
    long recordsAdded;   // records read and kept in a block
    long countHeaders;   // headers of blocks read again for the count test
    long askedHeaders;   // and for the IDs asked by then
    long tablesCleared;  // passes over the tables at a claim, which only a wrap of the epoch needs
  };
  const WorkForTesting& GetWorkForTesting() const { return m_work; }
  // A header of the block read again, for the count test or for asked IDs.
  void NoteHeaderReadAgain(bool forCount) {
    ++(forCount ? m_work.countHeaders : m_work.askedHeaders);
  }

 private:
  struct HeadSlot {
    std::uint64_t position;
    std::uint16_t epoch;  // the slot is in use when it equals m_epoch
    std::uint16_t block;
  };
  struct HeaderSlot {
    std::uint64_t position;
    std::uint16_t epoch;
    unsigned char bytes[16];
  };
  std::size_t HeaderSlotOf(std::uint64_t position) const {
    return static_cast<std::size_t>((position * m_filterFactor) >> 40) & (kHeaderCacheSlots - 1);
  }
  struct AskedSlot {
    std::uint32_t id;
    std::uint16_t epoch;
    std::uint16_t index;
  };
  struct IdSlot {
    std::uint32_t id;
    std::uint32_t index;       // of the record within the block
    std::uint32_t offsetLow;   // from the block's first record: the low 32 bits
    std::uint16_t offsetHigh;  // and the 16 above them
    std::uint16_t epoch;
    std::uint16_t block;
    std::uint16_t dataSize;
  };
  static_assert(kBlockCapacity <= 65536, "a block index fits 16 bits");
  static_assert((std::int64_t{kBlockRecords} << kMaxCoarsening) <= (std::int64_t{1} << 30),
                "a record index and its key fit 32 bits, signed");
  // The largest block: records before a far skip, of 16 bytes and less than
  // kFarSkip of data each, and the far ones, of 65,535 bytes at most.
  static_assert((std::uint64_t{kBlockRecords} << kMaxCoarsening) *
                            (kSectorHeaderSize + ReadWindow::kFarSkip - 1) +
                        (std::uint64_t{kBlockFarRecords} << kMaxCoarsening) *
                            (kSectorHeaderSize + 65535) <
                    (std::uint64_t{1} << 48),
                "an offset within a block fits 48 bits");
  static_assert(((65535 + kBlockRecords) >> kKeyBucketShift) < kKeyBuckets, "the key buckets");
  static_assert(kAskedCapacity < 65536 && kAskedSlots >= 2 * kAskedCapacity, "asked IDs");
  static_assert((kHeadTierSlots & (kHeadTierSlots - 1)) == 0 &&
                    (kIdTierSlots & (kIdTierSlots - 1)) == 0,
                "powers of two");

  // A table of tiers: where tier t lies, and how many entries each holds.
  struct Tiers {
    int open;  // tiers in use, from the first
    std::size_t filled[kTiers];
  };

  void Clear();
  static std::size_t HashWith(std::uint64_t seed, std::uint64_t key);
  std::size_t Hash(std::uint64_t key) const { return HashWith(m_seed, key); }
  int FindBlockAt(std::uint64_t position) const;
  void AppendNewId(int block, std::uint64_t position, std::uint32_t id, int index, int dataSize);
  // The bucket of a key of 0 or more (at most 65,534).
  static unsigned KeyBucket(std::int32_t key) {
    return static_cast<unsigned>(key + kBlockRecords) >> kKeyBucketShift;
  }
  // Starts the memory afresh, with blocks twice as large when its blocks
  // are mostly full; false past kMaxCoarsening.
  bool StartAfresh();
  // Forgets every block, ID and header, keeping the work counted.
  void Forget();
  // A record `index` of sector count `count` in the block's runs.
  static void NoteRun(Block& b, int index, int count) {
    const auto count16 = static_cast<std::uint16_t>(count);
    if (index == 0 || count16 != b.lastCount) {
      if (b.runs < kCountRuns) {
        b.runStart[b.runs] = static_cast<std::uint32_t>(index);
        b.runCount[b.runs] = count16;
        ++b.runs;
      } else {
        b.countsPastRuns = true;
      }
      b.lastCount = count16;
    }
  }
  // NoteCounts for one record.
  static void NoteCount(Block& b, int index, int count) {
    NoteRun(b, index, count);
    const std::int32_t key = count - 1 - index;
    if (index == 0) {
      b.minKey = key;
      b.maxKey = key;
    } else if (key < b.minKey) {
      b.minKey = key;
    } else if (key > b.maxKey) {
      b.maxKey = key;
    }
    // A key below 0 ends no search, and needs no bucket.
    if (key >= 0) {
      const auto bucket = KeyBucket(key);
      b.keyBuckets[bucket / 64] |= std::uint64_t{1} << (bucket % 64);
    }
    for (int i = 0; i < b.countBases; ++i) {
      if (b.countBase[i] == key && b.countEndAt[i] == kNone) {
        b.countEndAt[i] = index;
      }
    }
  }
  // The `records` records of the block from `first` on, all of sector count
  // `count`, in its runs, its keys and the answers it keeps.
  static void NoteCounts(Block& b, int first, int records, int count) {
    NoteRun(b, first, count);
    // Their keys run down from that of the first.
    const std::int32_t high = count - 1 - first;
    const std::int32_t low = high - (records - 1);
    b.minKey = first == 0 || low < b.minKey ? low : b.minKey;
    b.maxKey = first == 0 || high > b.maxKey ? high : b.maxKey;
    if (high >= 0) {
      const unsigned lowBucket = KeyBucket(low > 0 ? low : 0);
      for (unsigned bucket = lowBucket; bucket <= KeyBucket(high); ++bucket) {
        b.keyBuckets[bucket / 64] |= std::uint64_t{1} << (bucket % 64);
      }
    }
    for (int i = 0; i < b.countBases; ++i) {
      if (b.countEndAt[i] == kNone && b.countBase[i] >= low && b.countBase[i] <= high) {
        b.countEndAt[i] = count - 1 - b.countBase[i];
      }
    }
  }
  bool InsertId(int block, std::uint32_t id, std::uint64_t offset, int index, int dataSize,
                bool asked);

  const void* m_owner = nullptr;
  std::uint64_t m_seed = 0;
  std::uint16_t m_epoch = 0;
  int m_blockCount = 0;
  int m_blockLimit = 0;  // set by Clear (all zero here: see Block)
  int m_coarsening = 0;
  int m_coarseningLimit = 0;  // kMaxCoarsening, but for tests
  int m_fullBlocks = 0;       // blocks that ended because they had no room
  Tiers m_headTiers = {};
  Tiers m_idTiers = {};
  int m_askedCount = 0;
  WorkForTesting m_work = {};
  Block m_blocks[kBlockCapacity] = {};
  HeadSlot m_heads[kHeadSlots] = {};
  IdSlot m_ids[kIdSlots] = {};
  AskedSlot m_asked[kAskedSlots] = {};
  HeaderSlot m_headerCache[kHeaderCacheSlots] = {};
  // One bit per hash of an asked ID, so that the records of a block past
  // the ID table's limit mostly need no probe of the asked IDs.
  static constexpr int kAskedFilterOrder = 15;
  std::uint64_t m_askedFilter[(std::size_t{1} << kAskedFilterOrder) / 64] = {};
  int IdBit(std::uint32_t id) const { return static_cast<int>(((id + 1) * m_filterFactor) >> 58); }
  bool BitsMayHold(std::uint64_t idBits, const std::uint64_t* idBytes, std::uint32_t id) const {
    return (idBits >> IdBit(id) & 1) != 0 && (idBytes[0] >> (id >> 2 & 63) & 1) != 0 &&
           (idBytes[1] >> (id >> 10 & 63) & 1) != 0 && (idBytes[2] >> (id >> 18 & 63) & 1) != 0 &&
           (idBytes[3] >> (id >> 26) & 1) != 0;
  }
  Span m_spans[kBlockCapacity / kSpanBlocks] = {};
  bool MayBeAsked(std::uint32_t id) const {
    const std::size_t bit = AskedBit(id);
    return (m_askedFilter[bit / 64] >> (bit % 64) & 1) != 0;
  }
  std::size_t AskedBit(std::uint32_t id) const {
    return static_cast<std::size_t>(((id + 1) * m_filterFactor) >> (64 - kAskedFilterOrder));
  }
  // One bit per hash of a block start, set when a block starts there: most
  // records are no block's start, and this answers that from the cache.
  static constexpr int kFilterOrder = 18;
  static constexpr std::size_t kHeadFilterBits = std::size_t{1} << kFilterOrder;
  static constexpr int kFilterShift = 64 - kFilterOrder;
  std::uint64_t m_filterFactor = 0;  // odd, from the seed at Clear
  std::uint64_t m_headFilter[kHeadFilterBits / 64] = {};
  // One bit per hash of each 4 KiB page of the file that holds a block
  // start: the chain loop asks it once per page, so that a record of a page
  // without one costs no probe of the filter above (a random load a record).
  static constexpr int kPageShift = 12;
  static constexpr std::size_t kPageFilterBits = std::size_t{1} << kFilterOrder;
  std::uint64_t m_pageFilter[kPageFilterBits / 64] = {};
  std::size_t PageBit(std::uint64_t position) const {
    return static_cast<std::size_t>(((position >> kPageShift) * m_filterFactor) >> kFilterShift);
  }
  bool MayStartInPage(std::uint64_t position) const {
    const std::size_t bit = PageBit(position);
    return (m_pageFilter[bit / 64] >> (bit % 64) & 1) != 0;
  }
};

#endif  // DISKIMAGE_SCANMEMORY_H
