// How the reader reports what went wrong: read errors (made through the file
// seam's fault hook, which works on every platform and needs no tracer), reads
// cut short by the end of the file, disks past the directory's 64, a failed
// Open, and images that arrive through a stream.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cutter/Cutter.h"
#include "diskimage/D88Image.h"
#include "lister/Lister.h"
#include "platform/FileSystem.h"
#include "testimage/D88Writer.h"
#include "tests/support/ByteStrings.h"
#include "tests/support/ScratchDir.h"

namespace {

// Sectors R 1 and 2 of 256 bytes on track 0.
DiskSpec OneTrackDisk(const std::string& name, int seed) {
  DiskSpec disk;
  disk.name = name;
  disk.tracks = {PatternTrack(seed, 0, 2, 1)};
  return disk;
}

// What an in-process run of d88cut said and left.
struct CutRun {
  int status;
  std::string out;
  std::string err;
  std::size_t files;
};

// How many times `part` occurs in `text`.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Turns the fault off whatever the test did.
class ReadFailureTest : public testing::Test {
 protected:
  void TearDown() override { SetReadFaultForTesting(0, 0); }

  // d88cut on "set.d88" in the scratch folder, which is first emptied of all
  // else; no temporary file may be left.
  CutRun CutSet() {
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
      if (entry.path().filename() != "set.d88") {
        std::filesystem::remove(entry.path());
      }
    }
    char program[] = "d88cut";
    char image[] = "set.d88";
    char* argv[] = {program, image, nullptr};
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CutRun result;
    result.status = CutterMain(2, argv);
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(saved);
    result.files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
      ++result.files;
    }
    return result;
  }

  std::string Write(const Bytes& bytes) {
    return m_dir.Write("image" + std::to_string(m_files++) + ".d88", bytes);
  }

  ScratchDir m_dir;
  int m_files = 0;
  D88Image m_image;
};

TEST_F(ReadFailureTest, ReadErrorInTheDirectoryKeepsNoDiskAndIsReported) {
  const std::string path = Write(BuildImage(ImageOf({OneTrackDisk("ONE", 1)})));
  SetReadFaultForTesting(1, EIO);
  ASSERT_TRUE(m_image.Open(path.c_str()));
  EXPECT_EQ(m_image.GetDiskCount(), 0);
  EXPECT_EQ(m_image.GetReadError(), EIO);
  m_image.ClearReadError();
  EXPECT_EQ(m_image.GetReadError(), 0);
  // An Open after a failed read starts afresh.
  SetReadFaultForTesting(1, EIO);
  ASSERT_TRUE(m_image.Open(path.c_str()));
  ASSERT_EQ(m_image.GetReadError(), EIO);
  ASSERT_TRUE(m_image.Open(path.c_str()));
  EXPECT_EQ(m_image.GetReadError(), 0);
  EXPECT_EQ(m_image.GetDiskCount(), 1);
}

// A directory whose first read fails says so alone: the bytes it did not
// get are no disk header cut short, and no bytes after the last disk.
TEST_F(ReadFailureTest, AFailedFirstReadIsTheOnlyReport) {
  const std::string path = Write(BuildImage(ImageOf({OneTrackDisk("ONE", 1)})));
  SetReadFaultForTesting(1, EIO);
  ASSERT_TRUE(m_image.Open(path.c_str()));
  EXPECT_EQ(m_image.GetReadError(), EIO);
  EXPECT_EQ(m_image.GetPartialHeaderBytes(), 0u);
  EXPECT_EQ(m_image.GetStrayBytes(), 0u);
  char program[] = "d88ls";
  std::vector<char> image(path.begin(), path.end());
  image.push_back('\0');
  char* argv[] = {program, image.data(), nullptr};
  SetReadFaultForTesting(1, EIO);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(ListerMain(2, argv), 1);
  static_cast<void>(testing::internal::GetCapturedStdout());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "d88ls: " + path + ": read error: " + std::strerror(EIO) + "\n");
}

// Track 63 of a full disk B lies past the first 64 KiB window, so reading it
// after Open is a new read of the file.
TEST_F(ReadFailureTest, ReadErrorInASectorIsKeptAndIsNotTheEnd) {
  const std::string path = Write(BuildImage(ImageOf({MakeDiskB(1, 63)})));
  ASSERT_TRUE(m_image.Open(path.c_str()));
  ASSERT_TRUE(m_image.SelectDisk(0));
  unsigned char sector[1024];
  SetReadFaultForTesting(1, EIO);
  EXPECT_EQ(m_image.ReadSector(63, {31, 1, 1, 3}, sector, 1024), 0);
  EXPECT_EQ(m_image.GetReadError(), EIO);
  EXPECT_FALSE(m_image.LastReadHitEnd());
  // The first reason is kept.
  SetReadFaultForTesting(1, EBADF);
  EXPECT_EQ(m_image.ReadSector(62, {31, 0, 1, 3}, sector, 1024), 0);
  EXPECT_EQ(m_image.GetReadError(), EIO);
  // Reading goes on once the fault has passed.
  m_image.ClearReadError();
  EXPECT_EQ(m_image.ReadSector(63, {31, 1, 1, 3}, sector, 1024), 1024);
  EXPECT_EQ(m_image.GetReadError(), 0);
}

// Where a read stops decides whether the end of the file was the reason.
TEST_F(ReadFailureTest, LastReadHitEndOnlyWhenTheFileEndedTheRead) {
  const Bytes whole = BuildImage(ImageOf({OneTrackDisk("ONE", 1)}));
  const std::size_t r2Header = 688 + 16 + 256;
  struct Case {
    const char* label;
    std::size_t cutAt;
    int r;
    int wantBytes;
    bool hitEnd;
  };
  const Case cases[] = {
      {"WholeFileR2", whole.size(), 2, 256, false},
      {"MissingIdInACompleteTrack", whole.size(), 3, 0, false},
      {"CutInsideR2sHeader", r2Header + 8, 2, 0, true},
      {"CutRightAfterR2sHeader", r2Header + 16, 2, 0, true},
      {"CutInsideR2sData", r2Header + 16 + 100, 2, 100, true},
      {"CutInsideR2sHeaderLookingForR1", r2Header + 8, 1, 256, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path =
        Write(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.cutAt)));
    ASSERT_TRUE(m_image.Open(path.c_str()));
    ASSERT_TRUE(m_image.SelectDisk(0));
    unsigned char sector[256];
    EXPECT_EQ(m_image.ReadSector(0, {0, 0, c.r, 1}, sector, 256), c.wantBytes);
    EXPECT_EQ(m_image.LastReadHitEnd(), c.hitEnd);
    // A run that stops on the same sector says the same.
    unsigned char run[512];
    static_cast<void>(m_image.ReadSectors(0, {0, 0, c.r, 1}, run, 256));
    EXPECT_EQ(m_image.LastReadHitEnd(), c.hitEnd);
    EXPECT_EQ(m_image.GetReadError(), 0);
  }
}

TEST_F(ReadFailureTest, ARunThatEndsInsideTheFileDoesNotHitTheEnd) {
  // R 1 and 2 of track 0, then R 3 missing: the run ends with the file whole.
  const std::string path = Write(BuildImage(ImageOf({OneTrackDisk("ONE", 1)})));
  ASSERT_TRUE(m_image.Open(path.c_str()));
  ASSERT_TRUE(m_image.SelectDisk(0));
  m_image.SetSectorRange(1, 16);
  unsigned char run[768];
  EXPECT_EQ(m_image.ReadSectors(0, {0, 0, 1, 1}, run, 768), 512);
  EXPECT_FALSE(m_image.LastReadHitEnd());
}

TEST_F(ReadFailureTest, MoreDisksOnlyWhenAWholeHeaderLiesPastTheSixtyFourth) {
  Bytes header(688, 0);
  header[0x1C] = 0xB0;  // 688
  header[0x1D] = 0x02;
  struct Case {
    const char* label;
    int disks;
    std::size_t tailBytes;
    bool sizeZero;
    int count;
    bool more;
    std::size_t dataBytes = 0;  // in each disk after its header
  };
  const Case cases[] = {
      {"SixtyFour", 64, 0, false, 64, false},
      {"SixtyFourAndAPartHeader", 64, 687, false, 64, false},
      {"SixtyFive", 65, 0, false, 64, true},
      // The last disk's own bytes after its header are no disk after it.
      {"SixtyFourOfTwiceTheHeader", 64, 0, false, 64, false, 688},
      // A size of 0 ends the directory before that disk.
      {"SizeZeroEndsTheDirectory", 1, 0, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes disk = header;
    disk[0x1C] = static_cast<std::uint8_t>((688 + c.dataBytes) & 0xFF);
    disk[0x1D] = static_cast<std::uint8_t>((688 + c.dataBytes) >> 8);
    disk.resize(688 + c.dataBytes, 0xE5);
    Bytes file;
    for (int i = 0; i < c.disks; ++i) {
      file.insert(file.end(), disk.begin(), disk.end());
    }
    if (c.sizeZero) {
      file[0x1C] = 0;
      file[0x1D] = 0;
    }
    file.insert(file.end(), header.begin(),
                header.begin() + static_cast<std::ptrdiff_t>(c.tailBytes));
    ASSERT_TRUE(m_image.Open(Write(file).c_str()));
    EXPECT_EQ(m_image.GetDiskCount(), c.count);
    EXPECT_EQ(m_image.HasMoreDisks(), c.more);
    m_image.Close();
    EXPECT_FALSE(m_image.HasMoreDisks());
  }
}

TEST_F(ReadFailureTest, OpenSaysWhyItFailedAndTheNextOpenWorks) {
  std::filesystem::create_directory(m_dir.File("folder.d88"));
  const std::string good = Write(BuildImage(ImageOf({OneTrackDisk("ONE", 1)})));
  // No path: a stream that could not be had, with the reason its caller
  // gives, or with none.
  struct Case {
    std::string path;
    int error;
    int given;
  };
  const Case cases[] = {{m_dir.File("missing.d88"), ENOENT, 0},
                        {m_dir.File("folder.d88"), EISDIR, 0},
                        {"", EPERM, EPERM},
                        {"", EBADF, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.given));
    EXPECT_FALSE(c.path.empty() ? m_image.OpenStream(nullptr, c.given)
                                : m_image.Open(c.path.c_str()));
    EXPECT_EQ(m_image.GetOpenFailure(), OpenFailure::kCannotOpen);
    EXPECT_EQ(m_image.GetOpenError(), c.error);
    EXPECT_EQ(m_image.GetReadError(), 0);
    FileIdentity identity;
    EXPECT_FALSE(m_image.GetIdentity(&identity));

    ASSERT_TRUE(m_image.Open(good.c_str()));
    EXPECT_EQ(m_image.GetOpenFailure(), OpenFailure::kNone);
    EXPECT_EQ(m_image.GetOpenError(), 0);
    EXPECT_EQ(m_image.GetDiskCount(), 1);
    EXPECT_TRUE(m_image.SelectDisk(0));
  }
}

// Every read of a whole run fails in turn, up to the last read a clean run
// makes: each time the run says so once, naming the image, exits 1 and leaves
// no temporary file. Among them are a probe's read (a disk then goes
// unrecognised) and a read of a cut's data (a file is then missing or short).
TEST_F(ReadFailureTest, EveryFailedReadOfACutRunIsReportedOnce) {
  m_dir.Write("set.d88",
              BuildImage(ImageOf({MakeDiskB(2, 63), MakeDiskA(1, 39), MakeDiskD(3, 70)})));
  const std::string reason = std::strerror(EIO);
  const long before = GetReadCountForTesting();
  const CutRun clean = CutSet();
  const long reads = GetReadCountForTesting() - before;
  ASSERT_EQ(clean.status, 0) << clean.err;
  ASSERT_EQ(clean.err, "");
  ASSERT_EQ(clean.files, 17u);
  bool probeFailed = false;
  bool cutFailed = false;
  for (long nth = 1; nth <= reads; ++nth) {
    SCOPED_TRACE(nth);
    SetReadFaultForTesting(nth, EIO);
    const CutRun faulty = CutSet();
    SetReadFaultForTesting(0, 0);
    EXPECT_EQ(faulty.status, 1);
    // One line with the reason; warnings of the cut it broke may follow.
    EXPECT_EQ(Occurrences(faulty.err, reason), 1u) << faulty.err;
    EXPECT_EQ(faulty.err.compare(0, 17, "d88cut: set.d88: "), 0) << faulty.err;
    const std::size_t disks = Occurrences(faulty.out, "Disk ");
    // A disk of the three goes unrecognised while the others are cut.
    if (disks == 2) {
      probeFailed = true;
    } else if (disks == 3 && (faulty.files < clean.files ||
                              faulty.err.find("the rest is zero") != std::string::npos)) {
      cutFailed = true;
    }
  }
  EXPECT_TRUE(probeFailed);
  EXPECT_TRUE(cutFailed);
  EXPECT_GT(reads, 5);
}

// The set cut short inside track 67 of disk D, which holds its six files:
// whichever read fails, every cut after it that reaches the end of the file
// says so, and only a cut whose own read failed may say that no whole sector
// was found.
TEST_F(ReadFailureTest, AfterAFailedReadTheEndOfTheFileIsStillTheEnd) {
  const Bytes whole = BuildImage(ImageOf({MakeDiskB(2, 63), MakeDiskA(1, 39), MakeDiskD(3, 70)}));
  const std::size_t diskD = BuildImage(ImageOf({MakeDiskB(2, 63), MakeDiskA(1, 39)})).size();
  const std::size_t keep = diskD + 688 + 67 * 5 * (16 + 1024) + 10;
  m_dir.Write("set.d88", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)));
  const long before = GetReadCountForTesting();
  const CutRun clean = CutSet();
  const long reads = GetReadCountForTesting() - before;
  ASSERT_EQ(clean.status, 1);
  ASSERT_EQ(Occurrences(clean.err, ": the image ends before its data\n"), 6u) << clean.err;
  ASSERT_EQ(Occurrences(clean.err, "no whole sector"), 0u) << clean.err;
  int laterCutsSeen = 0;
  for (long nth = 1; nth <= reads; ++nth) {
    SCOPED_TRACE(nth);
    SetReadFaultForTesting(nth, EIO);
    const CutRun faulty = CutSet();
    SetReadFaultForTesting(0, 0);
    if (faulty.out.find("Disk D") == std::string::npos) {
      continue;  // the probe's read failed
    }
    EXPECT_LE(Occurrences(faulty.err, "no whole sector"), 1u) << faulty.err;
    const std::size_t failedOnTrack67 = Occurrences(faulty.err, "in track 67\n");
    EXPECT_EQ(Occurrences(faulty.err, ": the image ends before its data\n") + failedOnTrack67, 6u)
        << faulty.err;
    if (failedOnTrack67 == 1 &&
        faulty.err.find("MUS13 of disk 2: the image ends") != std::string::npos) {
      ++laterCutsSeen;
    }
  }
  EXPECT_GT(laterCutsSeen, 0);
}

// The same for d88ls: every read of a listing fails in turn, and each time the
// listing says so once, naming the image, and exits 1. Disk B ends in 70,000
// bytes that no track holds, so that disk A's header takes a read of its own:
// when that read fails, the disk is passed over, not listed, and the error is
// not said again with the next disk.
TEST_F(ReadFailureTest, EveryFailedReadOfAListingIsReportedOnce) {
  DiskSpec diskB = MakeDiskB(2, 63);
  diskB.trailing = Bytes(70000, 0xE5);
  const std::string path = Write(BuildImage(ImageOf({diskB, MakeDiskA(1, 39), MakeDiskD(3, 70)})));
  const std::string reason = std::strerror(EIO);
  char program[] = "d88ls";
  std::vector<char> image(path.begin(), path.end());
  image.push_back('\0');
  char* argv[] = {program, image.data(), nullptr};
  const auto run = [&argv](std::string* out, std::string* err) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = ListerMain(2, argv);
    *out = testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
  };
  std::string out;
  std::string err;
  const long before = GetReadCountForTesting();
  ASSERT_EQ(run(&out, &err), 0) << err;
  const long reads = GetReadCountForTesting() - before;
  ASSERT_EQ(err, "");
  const std::string lead = "d88ls: " + path + ": ";
  int headersFailed = 0;
  for (long nth = 1; nth <= reads; ++nth) {
    SCOPED_TRACE(nth);
    SetReadFaultForTesting(nth, EIO);
    const int status = run(&out, &err);
    SetReadFaultForTesting(0, 0);
    EXPECT_EQ(status, 1);
    std::size_t withReason = 0;
    for (std::size_t at = err.find(reason); at != std::string::npos;
         at = err.find(reason, at + 1)) {
      ++withReason;
    }
    EXPECT_EQ(withReason, 1u) << err;
    EXPECT_EQ(err.compare(0, lead.size(), lead), 0) << err;
    if (err == lead + "disk 1: cannot read its header: " + reason + "\n") {
      ++headersFailed;
      EXPECT_EQ(out.find("\ndisk 1 "), std::string::npos) << out;
    }
  }
  EXPECT_GT(reads, 5);
  EXPECT_EQ(headersFailed, 1);
}

// A search whose end only reading a block again can tell, and every read of
// it failing in turn: it finds nothing and keeps the error. Track 0 starts
// at 4,200 records of one ID, then come 1,000 records whose counts take turns
// between 5,000 and 5,002 (more runs than a block keeps), then R 1. Tracks
// 5, 9 and 1 are searched first: track 5 starts at R 1, track 9 at the 1,000
// records and joins track 5's, track 1 at the first record and ends at the
// last of the 4,200, whose count is 4,199. Track 0's search then joins them
// and ends at record 799 of the 1,000, which only reading them again from
// the file, 16 KiB past the window, tells: R 1 lies beyond it.
TEST_F(ReadFailureTest, AFailedReadOfACountEndsTheSearch) {
  std::vector<SectorSpec> lead = MakeChain(4200, 0, 0xFFFF, false);
  lead.back().sectorCount = 4199;
  std::vector<SectorSpec> counted = MakeChain(1000, 0, 0, false);
  for (std::size_t k = 0; k < counted.size(); ++k) {
    counted[k].sectorCount = static_cast<std::uint16_t>(k % 2 == 0 ? 5000 : 5002);
  }
  SectorSpec r1 = MakeSector(0, 0, 1, 1, DataOf(1, 0, 1, 256));
  r1.sectorCount = 0xFFFF;
  DiskSpec disk;
  disk.tracks = {MakeTrack(0, lead), MakeTrack(9, counted)};
  disk.tracks[1].sectors.push_back(r1);
  disk.trackOffsetOverrides[1] = 688 + 16;
  disk.trackOffsetOverrides[5] = 688 + 5200 * 16;
  const std::string path = Write(BuildImage(ImageOf({disk})));
  const auto lookUp = [this](int track) {
    Bytes dest(256, 0);
    return m_image.ReadSector(track, {0, 0, 1, 1}, dest.data(), 256);
  };
  const auto prepare = [&] {
    ASSERT_TRUE(m_image.Open(path.c_str()));
    ASSERT_TRUE(m_image.SelectDisk(0));
    ASSERT_EQ(lookUp(5), 256);
    ASSERT_EQ(lookUp(9), 256);
    ASSERT_EQ(lookUp(1), 0);
  };
  ASSERT_NO_FATAL_FAILURE(prepare());
  const long before = GetReadCountForTesting();
  ASSERT_EQ(lookUp(0), 0);
  const long reads = GetReadCountForTesting() - before;
  ASSERT_EQ(m_image.GetReadError(), 0);
  for (long nth = 1; nth <= reads; ++nth) {
    SCOPED_TRACE(nth);
    ASSERT_NO_FATAL_FAILURE(prepare());
    SetReadFaultForTesting(nth, EIO);
    EXPECT_EQ(lookUp(0), 0);
    SetReadFaultForTesting(0, 0);
    EXPECT_EQ(m_image.GetReadError(), EIO);
  }
  EXPECT_EQ(reads, 2);
}

// A stream copied by Open is held to its limit, which tests can set.
TEST_F(ReadFailureTest, OpenHoldsAStreamToItsLimit) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no /dev/fd name for an anonymous pipe";
#else
  const Bytes image = BuildImage(ImageOf({OneTrackDisk("ONE", 1)}));
  ASSERT_LT(image.size(), 4096u);  // fits the pipe's buffer
  struct Case {
    std::uint64_t limit;
    bool opens;
  };
  const Case cases[] = {{image.size(), true}, {image.size() - 1, false}, {0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], image.data(), image.size()), static_cast<ssize_t>(image.size()));
    close(fds[1]);
    m_image.SetStreamLimitForTesting(c.limit);
    const std::string path = "/dev/fd/" + std::to_string(fds[0]);
    EXPECT_EQ(m_image.Open(path.c_str()), c.opens);
    close(fds[0]);
    if (c.opens) {
      EXPECT_EQ(m_image.GetDiskCount(), 1);
      EXPECT_TRUE(m_image.SelectDisk(0));
      unsigned char sector[256];
      EXPECT_EQ(m_image.ReadSector(0, {0, 0, 2, 1}, sector, 256), 256);
    } else {
      EXPECT_EQ(m_image.GetOpenFailure(), OpenFailure::kStreamTooLarge);
      EXPECT_EQ(m_image.GetOpenError(), 0);
    }
  }
  m_image.SetStreamLimitForTesting(0);
#endif
}

// A read that fails leaves no error behind: the next read of the same
// stream that gets its bytes reports none.
TEST_F(ReadFailureTest, AStreamThatFailsOnceThenReads) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows pipes have no non-blocking mode through the C runtime";
#else
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK), 0);
  std::FILE* stream = fdopen(fds[0], "rb");
  ASSERT_NE(stream, nullptr);
  unsigned char bytes[8] = {};
  int error = 0;
  // Nothing written yet: the read fails with EAGAIN.
  EXPECT_EQ(ReadFile(stream, bytes, sizeof bytes, &error), 0u);
  EXPECT_EQ(error, EAGAIN);
  ASSERT_EQ(write(fds[1], "abcd", 4), 4);
  close(fds[1]);
  EXPECT_EQ(ReadFile(stream, bytes, sizeof bytes, &error), 4u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::memcmp(bytes, "abcd", 4), 0);
  std::fclose(stream);
#endif
}

}  // namespace
