// The disk directory, disk selection, the identity of the open file and closing
// of D88Image.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <io.h>
#endif

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "diskimage/D88Image.h"
#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ScratchDir.h"

namespace {

// Tracks 0 to tracks - 1, each with sectors R 1 and 2 of 256 bytes carrying `tag`.
DiskSpec SmallDisk(const std::string& name, int tag, std::uint8_t mediaType = 0, int tracks = 1) {
  DiskSpec disk;
  disk.name = name;
  disk.mediaType = mediaType;
  for (int t = 0; t < tracks; ++t) {
    disk.tracks.push_back(StandardTrack(
        t, 1, 2, 1, [tag, t](int r, std::size_t i) { return PatternByte(tag, t, r, i); }));
  }
  return disk;
}

Bytes Image(const std::vector<DiskSpec>& disks, const Bytes& trailing = {}) {
  ImageSpec layout;
  layout.disks = disks;
  layout.trailing = trailing;
  return BuildImage(layout);
}

std::uint32_t Length(const DiskSpec& disk) {
  return static_cast<std::uint32_t>(Image({disk}).size());
}

// What R 1 of track 0 of the selected disk holds; empty when it cannot be read.
Bytes FirstSector(D88Image& image) {
  Bytes dest(256, 0);
  const int got = image.ReadSector(0, {0, 0, 1, 1}, dest.data(), 256);
  dest.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return dest;
}

// Open descriptors of this process, or -1 where the system does not list them.
int OpenDescriptorCount() {
#if defined(_WIN32)
  // The C runtime's descriptors. (Under wine /proc/self/fd is wine's own
  // table, which changes by itself, and GetProcessHandleCount says 0.)
  int count = 0;
  for (int fd = 0; fd < 2048; ++fd) {
    if (_get_osfhandle(fd) != -1) {
      ++count;
    }
  }
  return count;
#else
  std::error_code error;
  std::filesystem::directory_iterator it("/proc/self/fd", error);
  if (error) {
    return -1;
  }
  int count = 0;
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return error ? -1 : count;
#endif
}

class D88ImageTest : public testing::Test {
 protected:
  std::string WriteImage(const Bytes& bytes) {
    return m_dir.Write("image" + std::to_string(m_files++) + ".d88", bytes);
  }

  // FIRST (tag 1, media 0x10), SECOND (tag 2, media 0x30, three tracks) and an
  // empty THIRD, back to back.
  std::vector<DiskSpec> ThreeDisks() const {
    DiskSpec third;
    third.name = "THIRD";
    third.mediaType = 0x40;
    return {SmallDisk("FIRST", 1, 0x10), SmallDisk("SECOND", 2, 0x30, 3), third};
  }

  ScratchDir m_dir;
  int m_files = 0;
  // The reader holds a 64 KiB window, so it lives on the heap like the fixture.
  D88Image m_image;
};

TEST_F(D88ImageTest, FileShorterThanAHeaderHoldsNoDisk) {
  const Bytes whole = Image({SmallDisk("DISK", 1)});
  for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{687}}) {
    SCOPED_TRACE(length);
    const std::string path =
        WriteImage(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    auto image = std::make_unique<D88Image>();
    EXPECT_TRUE(image->Open(path.c_str()));
    EXPECT_EQ(image->GetDiskCount(), 0);
    EXPECT_FALSE(image->SelectDisk(0));
  }
}

struct TrailingCase {
  const char* label;
  Bytes trailing;
  int disks;
};

TEST_F(D88ImageTest, DisksOfExactSizesLieAtTheSumsOfTheSizesBefore) {
  const std::vector<DiskSpec> disks = ThreeDisks();
  const std::uint32_t sizes[] = {Length(disks[0]), Length(disks[1]), Length(disks[2])};
  ASSERT_EQ(sizes[2], 688u);

  // A full header after the last disk counts; anything shorter does not.
  Bytes header(688, 0);
  std::memcpy(header.data(), "TAIL", 4);
  EncodeLe32(header.data() + 0x1C, 688);
  const TrailingCase cases[] = {
      {"None", {}, 3},
      {"OneByte", Bytes(1, 0x55), 3},
      {"OneByteShortOfAHeader", Bytes(687, 0x55), 3},
      {"WholeHeader", header, 4},
  };
  const char* const names[] = {"FIRST", "SECOND", "THIRD", "TAIL"};
  const std::uint32_t fourthSize = 688;

  for (const TrailingCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = WriteImage(Image(disks, c.trailing));
    auto image = std::make_unique<D88Image>();
    ASSERT_TRUE(image->Open(path.c_str()));
    ASSERT_EQ(image->GetDiskCount(), c.disks);
    std::uint64_t offset = 0;
    for (int i = 0; i < c.disks; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(image->GetDiskOffset(i), offset);
      ASSERT_TRUE(image->SelectDisk(i));
      EXPECT_STREQ(image->GetDiskName(), names[i]);
      const std::uint32_t size = i < 3 ? sizes[i] : fourthSize;
      EXPECT_EQ(image->GetDiskSize(), size);
      offset += size;
    }
    // The sectors are read relative to each disk's own start.
    ASSERT_TRUE(image->SelectDisk(0));
    EXPECT_EQ(FirstSector(*image), DataOf(1, 0, 1, 256));
    ASSERT_TRUE(image->SelectDisk(1));
    EXPECT_EQ(FirstSector(*image), DataOf(2, 0, 1, 256));
    EXPECT_FALSE(image->SelectDisk(c.disks));
  }
}

TEST_F(D88ImageTest, MoreThan64DisksYieldTheFirst64) {
  std::vector<DiskSpec> disks(65);
  for (std::size_t i = 0; i < disks.size(); ++i) {
    disks[i].name = "D" + std::to_string(i);
  }
  ASSERT_TRUE(m_image.Open(WriteImage(Image(disks)).c_str()));
  ASSERT_EQ(m_image.GetDiskCount(), 64);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(m_image.GetDiskOffset(i), 688u * static_cast<unsigned>(i)) << i;
  }
  ASSERT_TRUE(m_image.SelectDisk(63));
  EXPECT_STREQ(m_image.GetDiskName(), "D63");
  EXPECT_FALSE(m_image.SelectDisk(64));
}

// Three small disks, the one at `at` with the disk size `size`: the directory
// ends before that disk, says which and why, and the disks before it are read
// as ever.
void ExpectDirectoryEndsAt(const std::string& path, const std::vector<DiskSpec>& disks, int at,
                           std::uint32_t size) {
  auto image = std::make_unique<D88Image>();
  ASSERT_TRUE(image->Open(path.c_str()));
  EXPECT_EQ(image->GetDiskCount(), at);
  EXPECT_EQ(image->GetUndersizedDisk(), at);
  EXPECT_EQ(image->GetUndersizedDiskSize(), size);
  EXPECT_FALSE(image->HasMoreDisks());
  EXPECT_EQ(image->GetPartialHeaderBytes(), 0u);
  for (int i = 0; i < at; ++i) {
    ASSERT_TRUE(image->SelectDisk(i));
    EXPECT_STREQ(image->GetDiskName(), disks[static_cast<std::size_t>(i)].name.c_str());
  }
  EXPECT_FALSE(image->SelectDisk(at));
}

std::vector<DiskSpec> ThreeSmallDisks(int at, std::uint32_t size) {
  std::vector<DiskSpec> disks = {SmallDisk("FIRST", 1), SmallDisk("SECOND", 2),
                                 SmallDisk("THIRD", 3)};
  disks[static_cast<std::size_t>(at)].diskSize = size;
  return disks;
}

// A size of 0 would repeat the disk's own header over and over.
TEST_F(D88ImageTest, DiskSizeZeroEndsTheDirectory) {
  for (const int at : {0, 1, 2}) {
    SCOPED_TRACE(at);
    const std::vector<DiskSpec> disks = ThreeSmallDisks(at, 0);
    ExpectDirectoryEndsAt(WriteImage(Image(disks)), disks, at, 0);
  }
  // A sound file after it has none.
  ASSERT_TRUE(m_image.Open(WriteImage(Image({SmallDisk("ONE", 1)})).c_str()));
  EXPECT_EQ(m_image.GetUndersizedDisk(), -1);
  EXPECT_EQ(m_image.GetUndersizedDiskSize(), 0u);
}

TEST_F(D88ImageTest, DiskSizesOf2To31AndAboveStayUnsigned) {
  const DiskSpec first = SmallDisk("FIRST", 1);
  const std::uint64_t s0 = Length(first);
  // Read as signed, the first two would step backwards; kept to 32 bits, the
  // third would bring the scan back to offset 0.
  const std::uint32_t sizes[] = {0x80000000u, 0xFFFFFFFFu,
                                 static_cast<std::uint32_t>((std::uint64_t{1} << 32) - s0)};
  for (std::uint32_t size : sizes) {
    SCOPED_TRACE(size);
    DiskSpec second = SmallDisk("SECOND", 2);
    second.diskSize = size;
    const std::string path = WriteImage(Image({first, second, SmallDisk("THIRD", 3)}));
    auto image = std::make_unique<D88Image>();
    ASSERT_TRUE(image->Open(path.c_str()));
    // The next header would lie past the end of the file.
    ASSERT_EQ(image->GetDiskCount(), 2);
    EXPECT_EQ(image->GetDiskOffset(1), s0);
    ASSERT_TRUE(image->SelectDisk(1));
    EXPECT_STREQ(image->GetDiskName(), "SECOND");
    EXPECT_EQ(image->GetDiskSize(), size);
    EXPECT_EQ(FirstSector(*image), DataOf(2, 0, 1, 256));
  }
}

// A size below the header would run the disk's header on into the next disk.
TEST_F(D88ImageTest, DiskSizeBelowTheHeaderEndsTheDirectory) {
  for (const int at : {0, 1, 2}) {
    for (const std::uint32_t size : {1u, 32u, 100u, 687u}) {
      SCOPED_TRACE(testing::Message() << "disk " << at << ", size " << size);
      const std::vector<DiskSpec> disks = ThreeSmallDisks(at, size);
      ExpectDirectoryEndsAt(WriteImage(Image(disks)), disks, at, size);
    }
  }
}

TEST_F(D88ImageTest, OpenOfMissingPathFailsAndKeepsTheDiskCount) {
  ASSERT_TRUE(m_image.Open(WriteImage(Image(ThreeDisks())).c_str()));
  ASSERT_EQ(m_image.GetDiskCount(), 3);
  EXPECT_FALSE(m_image.Open(m_dir.File("missing.d88").c_str()));
  EXPECT_EQ(m_image.GetDiskCount(), 3);
  // No file is held any more.
  EXPECT_FALSE(m_image.SelectDisk(0));
}

TEST_F(D88ImageTest, OpenOfDirectoryFailsAndHoldsNoDescriptor) {
  const std::string folder = m_dir.File("folder.d88");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  {
    auto fresh = std::make_unique<D88Image>();
    EXPECT_FALSE(fresh->Open(folder.c_str()));
    EXPECT_EQ(fresh->GetDiskCount(), 0);
  }

  const int before = OpenDescriptorCount();
  ASSERT_TRUE(m_image.Open(WriteImage(Image(ThreeDisks())).c_str()));
  EXPECT_FALSE(m_image.Open(folder.c_str()));
  EXPECT_EQ(m_image.GetDiskCount(), 3);
  EXPECT_FALSE(m_image.SelectDisk(0));
  if (before >= 0) {
    EXPECT_EQ(OpenDescriptorCount(), before);
  }
}

TEST_F(D88ImageTest, SecondOpenClosesTheFirstFileAndUsesTheNewDirectory) {
  ASSERT_TRUE(m_image.Open(WriteImage(Image(ThreeDisks())).c_str()));
  ASSERT_TRUE(m_image.SelectDisk(1));
  const int withOneFile = OpenDescriptorCount();
  const std::string other = WriteImage(Image({SmallDisk("OTHER", 9, 0x20)}));

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(m_image.Open(other.c_str()));
    if (withOneFile >= 0) {
      EXPECT_EQ(OpenDescriptorCount(), withOneFile);
    }
    EXPECT_EQ(m_image.GetDiskCount(), 1);
    EXPECT_FALSE(m_image.SelectDisk(1));
    ASSERT_TRUE(m_image.SelectDisk(0));
    EXPECT_STREQ(m_image.GetDiskName(), "OTHER");
    EXPECT_EQ(m_image.GetMediaType(), 0x20);
    EXPECT_EQ(FirstSector(m_image), DataOf(9, 0, 1, 256));
  }
}

// Before any Open: no disk, nothing left over, no problem of a file.
TEST_F(D88ImageTest, NewObjectHoldsNoDiskAndNoProblem) {
  EXPECT_EQ(m_image.GetDiskCount(), 0);
  EXPECT_EQ(m_image.GetMediaType(), -1);
  EXPECT_EQ(m_image.GetWriteProtect(), -1);
  EXPECT_EQ(m_image.GetOpenFailure(), OpenFailure::kNone);
  EXPECT_STREQ(m_image.GetDiskName(), "");
  EXPECT_EQ(m_image.GetDiskSize(), 0u);
  EXPECT_FALSE(m_image.HasMoreDisks());
  EXPECT_EQ(m_image.GetPartialHeaderBytes(), 0u);
  EXPECT_EQ(m_image.GetStrayBytes(), 0u);
  EXPECT_EQ(m_image.GetUndersizedDisk(), -1);
  EXPECT_EQ(m_image.GetUndersizedDiskSize(), 0u);
  EXPECT_EQ(m_image.GetReadError(), 0);
  EXPECT_FALSE(m_image.LastReadHitEnd());
}

// Open with a null path is Close, and says so.
TEST_F(D88ImageTest, CloseOnNewObjectResetsNothingElse) {
  EXPECT_TRUE(m_image.Open(nullptr));
  EXPECT_EQ(m_image.GetDiskCount(), 0);
  EXPECT_EQ(m_image.GetMediaType(), -1);
  EXPECT_STREQ(m_image.GetDiskName(), "");
  EXPECT_EQ(m_image.GetDiskSize(), 0u);
  EXPECT_FALSE(m_image.SelectDisk(0));
}

TEST_F(D88ImageTest, CloseResetsCountAndMediaTypeAndKeepsTheSelection) {
  const std::uint32_t secondSize = Length(ThreeDisks()[1]);
  const int before = OpenDescriptorCount();
  ASSERT_TRUE(m_image.Open(WriteImage(Image(ThreeDisks())).c_str()));
  ASSERT_TRUE(m_image.SelectDisk(1));

  m_image.Close();
  if (before >= 0) {
    EXPECT_EQ(OpenDescriptorCount(), before);
  }
  EXPECT_EQ(m_image.GetDiskCount(), 0);
  EXPECT_EQ(m_image.GetMediaType(), -1);
  EXPECT_STREQ(m_image.GetDiskName(), "SECOND");
  EXPECT_EQ(m_image.GetDiskSize(), secondSize);
  EXPECT_EQ(m_image.GetTrackOffset(0), 688u);
  // With no file, nothing can be read or selected.
  EXPECT_EQ(FirstSector(m_image), Bytes());
  EXPECT_FALSE(m_image.SelectDisk(0));
  EXPECT_STREQ(m_image.GetDiskName(), "SECOND");
  EXPECT_TRUE(m_image.Open(nullptr));
}

TEST_F(D88ImageTest, SelectDiskWithNoFileKeepsThePreviousSelection) {
  EXPECT_FALSE(m_image.SelectDisk(0));
  EXPECT_STREQ(m_image.GetDiskName(), "");
  EXPECT_EQ(m_image.GetMediaType(), -1);
  // Nothing was read, so nothing failed.
  EXPECT_EQ(m_image.GetReadError(), 0);

  const std::uint32_t secondSize = Length(ThreeDisks()[1]);
  ASSERT_TRUE(m_image.Open(WriteImage(Image(ThreeDisks())).c_str()));
  ASSERT_TRUE(m_image.SelectDisk(1));
  ASSERT_FALSE(m_image.Open(m_dir.File("missing.d88").c_str()));
  for (int index : {0, 1, -1}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(m_image.SelectDisk(index));
    EXPECT_STREQ(m_image.GetDiskName(), "SECOND");
    EXPECT_EQ(m_image.GetMediaType(), 0x30);
    EXPECT_EQ(m_image.GetDiskSize(), secondSize);
    EXPECT_EQ(m_image.GetTrackOffset(2), 688u + 2 * 2 * (16 + 256));
  }
}

TEST_F(D88ImageTest, OutOfRangeIndexLeavesNoDiskSelected) {
  ASSERT_TRUE(m_image.Open(
      WriteImage(Image({SmallDisk("FIRST", 1, 0x20), SmallDisk("SECOND", 2)})).c_str()));
  ASSERT_EQ(m_image.GetDiskCount(), 2);
  for (int index : {-1, 2, 3, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(m_image.SelectDisk(0));
    ASSERT_EQ(FirstSector(m_image), DataOf(1, 0, 1, 256));

    EXPECT_FALSE(m_image.SelectDisk(index));
    EXPECT_STREQ(m_image.GetDiskName(), "");
    EXPECT_EQ(m_image.GetMediaType(), -1);
    EXPECT_EQ(m_image.GetWriteProtect(), -1);
    EXPECT_EQ(m_image.GetDiskSize(), 0u);
    // The directory has no disk there, though it looked at the end of the
    // second one.
    EXPECT_EQ(m_image.GetDiskOffset(index), 0u);
    // Both disks hold this sector, and the old track table is still in memory.
    Bytes dest(256, 0xEE);
    EXPECT_EQ(m_image.ReadSector(0, {0, 0, 1, 1}, dest.data(), 256), 0);
    EXPECT_EQ(m_image.ReadSectors(0, {0, 0, 1, 1}, dest.data(), 256), 0);
    EXPECT_EQ(m_image.GetSectorIds(0, dest.data(), 256), 0);
    EXPECT_EQ(m_image.GetSectorHeaders(0, dest.data(), 256), 0);
    EXPECT_EQ(dest, Bytes(256, 0xEE));
  }
}

struct NameCase {
  const char* label;
  std::string nameField;  // the 16 bytes of the header, NULs included
  std::uint8_t mediaType;
  std::string expected;
};

TEST_F(D88ImageTest, NameAndMediaTypeComeFromTheHeader) {
  // In file order, so that a long name is followed by shorter ones.
  const NameCase cases[] = {
      {"SixteenCharacters", "ABCDEFGHIJKLMNOP", 0xFF, "ABCDEFGHIJKLMNOP"},
      {"Short", "DISK B", 0x20, "DISK B"},
      {"StopsAtFirstNul", std::string("AB\0CDEFGH", 9), 0x10, "AB"},
      {"Empty", std::string("\0XYZ", 4), 0x00, ""},
      {"EightBitCharacters", "\x82\xa0\xfe\xff", 0x80, "\x82\xa0\xfe\xff"},
  };
  std::vector<DiskSpec> disks;
  for (const NameCase& c : cases) {
    DiskSpec disk;
    disk.name = c.nameField;
    disk.mediaType = c.mediaType;
    disks.push_back(disk);
  }
  Bytes bytes = Image(disks);
  // The bytes between the name and the media type are not part of the name.
  for (std::size_t d = 0; d < disks.size(); ++d) {
    for (std::size_t i = 16; i < 0x1B; ++i) {
      bytes[d * 688 + i] = 'Z';
    }
  }
  ASSERT_TRUE(m_image.Open(WriteImage(bytes).c_str()));
  ASSERT_EQ(m_image.GetDiskCount(), static_cast<int>(disks.size()));
  for (int i = 0; i < m_image.GetDiskCount(); ++i) {
    const NameCase& c = cases[i];
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(m_image.SelectDisk(i));
    EXPECT_EQ(std::string(m_image.GetDiskName()), c.expected);
    // All 17 characters: the name is NUL-padded, with nothing of the header
    // or an earlier name after its end.
    std::string padded = c.expected;
    padded.resize(17, '\0');
    EXPECT_EQ(std::string(m_image.GetDiskName(), 17), padded);
    EXPECT_EQ(m_image.GetMediaType(), c.mediaType);
  }
}

TEST_F(D88ImageTest, WriteProtectIsTheByteBeforeTheMediaType) {
  const std::uint8_t values[] = {0x00, 0x10, 0xFF, 0x01};
  std::vector<DiskSpec> disks;
  for (const std::uint8_t value : values) {
    DiskSpec disk = SmallDisk("WP", 1, static_cast<std::uint8_t>(value ^ 0x5A));
    disk.writeProtect = value;
    disks.push_back(disk);
  }
  ASSERT_TRUE(m_image.Open(WriteImage(Image(disks)).c_str()));
  EXPECT_EQ(m_image.GetWriteProtect(), -1) << "no disk is selected yet";
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(m_image.SelectDisk(i));
    EXPECT_EQ(m_image.GetWriteProtect(), values[i]);
    EXPECT_EQ(m_image.GetMediaType(), values[i] ^ 0x5A);
  }
  ASSERT_FALSE(m_image.SelectDisk(4));
  EXPECT_EQ(m_image.GetWriteProtect(), -1);
  ASSERT_TRUE(m_image.SelectDisk(1));
  m_image.Close();
  EXPECT_EQ(m_image.GetWriteProtect(), -1);
}

// The identity is that of the file read, not of another with the same bytes.
TEST_F(D88ImageTest, IdentityIsThatOfTheOpenFileAndOfNoOtherName) {
  const std::string path = WriteImage(Image({SmallDisk("ONE", 1)}));
  const std::string copy = WriteImage(Image({SmallDisk("ONE", 1)}));
  ASSERT_TRUE(m_image.Open(path.c_str()));
  FileIdentity open;
  FileIdentity same;
  FileIdentity other;
  ASSERT_TRUE(m_image.GetIdentity(&open));
  ASSERT_TRUE(GetPathIdentity(path.c_str(), &same));
  ASSERT_TRUE(GetPathIdentity(copy.c_str(), &other));
  EXPECT_TRUE(IsSameFile(open, same));
  EXPECT_FALSE(IsSameFile(open, other));
  EXPECT_FALSE(GetPathIdentity(m_dir.File("missing").c_str(), &other));
}

TEST_F(D88ImageTest, FileLengthCountsEveryByteAndLeavesReadsAlone) {
  std::uint64_t length = 12345;
  EXPECT_FALSE(m_image.GetFileLength(length)) << "no file is open";
  EXPECT_EQ(length, 12345u);

  // Bytes after the last disk count too; the size fields do not matter.
  DiskSpec claims = SmallDisk("CLAIMS", 3);
  claims.diskSize = 0xFFFFFFF0u;
  const Bytes bytes = Image({SmallDisk("FIRST", 1), SmallDisk("SECOND", 2), claims}, Bytes(7, 1));
  ASSERT_TRUE(m_image.Open(WriteImage(bytes).c_str()));
  ASSERT_TRUE(m_image.SelectDisk(1));
  ASSERT_EQ(FirstSector(m_image), DataOf(2, 0, 1, 256));
  ASSERT_TRUE(m_image.GetFileLength(length));
  EXPECT_EQ(length, bytes.size());
  // The same sector again, from the window, and another one after a seek.
  EXPECT_EQ(FirstSector(m_image), DataOf(2, 0, 1, 256));
  ASSERT_TRUE(m_image.SelectDisk(2));
  EXPECT_EQ(FirstSector(m_image), DataOf(3, 0, 1, 256));

  ASSERT_TRUE(m_image.Open(WriteImage({}).c_str()));
  ASSERT_TRUE(m_image.GetFileLength(length));
  EXPECT_EQ(length, 0u);
  m_image.Close();
  EXPECT_FALSE(m_image.GetFileLength(length));
}

}  // namespace
