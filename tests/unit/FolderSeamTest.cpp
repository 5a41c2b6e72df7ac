// The file seam's calls for folders, taken names and the copy of a stream: what
// -C, -k and -n of d88cut and the stream copy of both tools rely on.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "tests/support/ScratchDir.h"

namespace {

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A scratch folder holding one name of each kind.
class FolderSeamTest : public testing::Test {
 protected:
  void SetUp() override {
    m_dir.Write("file", Text("file\n"));
    std::filesystem::create_directory(m_dir.File("folder"));
#if !defined(_WIN32)
    std::filesystem::create_symlink("folder", m_dir.File("link-to-folder"));
    std::filesystem::create_symlink("nowhere", m_dir.File("dangling"));
#endif
  }

  ScratchDir m_dir;
};

TEST_F(FolderSeamTest, TellsAFolderFromWhatElseHasAName) {
  struct Case {
    const char* name;
    PathKind kind;
    bool isFolder;  // for -C, where a link to a folder is one
    int error;
  };
  const Case cases[] = {
    {"folder", PathKind::kFolder, true, 0},
    {"file", PathKind::kOther, false, ENOTDIR},
    {"missing", PathKind::kNone, false, ENOENT},
#if !defined(_WIN32)
    // A rename onto it replaces the link: for the output files it is no folder.
    {"link-to-folder", PathKind::kOther, true, 0},
    {"dangling", PathKind::kOther, false, ENOENT},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir.File(c.name);
    EXPECT_EQ(GetPathKind(path.c_str()), c.kind);
    int error = 0;
    EXPECT_EQ(IsFolderPath(path.c_str(), &error), c.isFolder);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(FolderSeamTest, ChangesIntoAFolderAndSaysWhyNot) {
  const std::filesystem::path saved = std::filesystem::current_path();
  int error = 0;
  ASSERT_TRUE(ChangeFolder(m_dir.File("folder").c_str(), &error));
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::current_path(),
                                          std::filesystem::u8path(m_dir.File("folder"))));
  std::filesystem::current_path(saved);
  EXPECT_FALSE(ChangeFolder(m_dir.File("missing").c_str(), &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(ChangeFolder(m_dir.File("file").c_str(), &error));
  EXPECT_EQ(error, ENOTDIR);
  EXPECT_EQ(std::filesystem::current_path(), saved);
}

// -k: whatever has the name keeps it, and the file to be moved stays where it
// was for the caller to remove.
TEST_F(FolderSeamTest, RenameIfFreeNeverReplaces) {
  std::vector<const char*> taken = {"file", "folder"};
#if !defined(_WIN32)
  taken.push_back("dangling");
  taken.push_back("link-to-folder");
#endif
  for (const char* name : taken) {
    SCOPED_TRACE(name);
    m_dir.Write("new", Text("new\n"));
    const std::set<std::string> before = m_dir.Names();
    int error = 0;
    EXPECT_FALSE(RenameIfFree(m_dir.File("new").c_str(), m_dir.File(name).c_str(), &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(m_dir.Names(), before);
  }
  EXPECT_EQ(m_dir.Read("file"), Text("file\n"));
  int error = 0;
  ASSERT_TRUE(RenameIfFree(m_dir.File("new").c_str(), m_dir.File("free").c_str(), &error));
  EXPECT_FALSE(m_dir.Exists("new"));
  EXPECT_EQ(m_dir.Read("free"), Text("new\n"));
}

// Sets TMPDIR for one test and puts back what was there.
class TmpdirTest : public testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows makes the copy in the folder GetTempPathW gives, not in TMPDIR";
#endif
    const char* old = std::getenv("TMPDIR");
    m_had = old != nullptr;
    if (m_had) {
      m_old = old;
    }
  }
  void TearDown() override {
    SetTmpdir(m_had ? m_old.c_str() : nullptr);
  }

  // Null unsets it.
  static bool SetTmpdir(const char* value) {
#if defined(_WIN32)
    static_cast<void>(value);
    return false;
#else
    return value != nullptr ? setenv("TMPDIR", value, 1) == 0 : unsetenv("TMPDIR") == 0;
#endif
  }

  ScratchDir m_dir;
  bool m_had = false;
  std::string m_old;
};

// The copy is made in TMPDIR, and has no name there from the start: no way
// the run ends can leave it behind.
TEST_F(TmpdirTest, TheStreamCopyIsMadeInTmpdirWithoutAName) {
  ASSERT_TRUE(SetTmpdir(m_dir.Path().c_str()));
  std::FILE* copy = OpenAnonymousTemporary();
  ASSERT_NE(copy, nullptr) << std::strerror(errno);
  // It reads back what was written, as the reader needs.
  ASSERT_EQ(std::fwrite("bytes", 1, 5, copy), 5u);
  std::rewind(copy);
  char back[5] = {};
  EXPECT_EQ(std::fread(back, 1, sizeof back, copy), 5u);
  EXPECT_EQ(std::string(back, sizeof back), "bytes");
  EXPECT_TRUE(m_dir.Names().empty());
#if defined(__linux__)
  std::error_code error;
  const std::string where =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fileno(copy)), error)
          .string();
  EXPECT_EQ(where.rfind(m_dir.Path() + "/d88-", 0), 0u) << where;
  EXPECT_NE(where.find("(deleted)"), std::string::npos) << where;
#endif
  std::fclose(copy);
  EXPECT_TRUE(m_dir.Names().empty());
}

TEST_F(TmpdirTest, ATmpdirThatIsNoUsableFolderSaysWhy) {
  m_dir.Write("file", Text("x"));
  struct Case {
    std::string tmpdir;
    int error;
  };
  const Case cases[] = {
      {m_dir.File("missing"), ENOENT},
      {m_dir.File("file"), ENOTDIR},
      // Refused whole, never cut to a shorter folder that may exist.
      {m_dir.Path() + "/" + std::string(5000, 'x'), ENAMETOOLONG},
      // One byte longer than the longest taken (4,084 bytes).
      {m_dir.Path() + "/" + std::string(4085 - m_dir.Path().size() - 1, 'x'), ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir.substr(0, 80));
    ASSERT_TRUE(SetTmpdir(c.tmpdir.c_str()));
    errno = 0;
    EXPECT_EQ(OpenAnonymousTemporary(), nullptr);
    EXPECT_EQ(errno, c.error);
  }
}

// The longest TMPDIR taken, 4,084 bytes: with a slash and the ten characters
// of the name, the copy's path is 4,095 bytes, the longest a path may be.
TEST_F(TmpdirTest, TheLongestTmpdirIsTaken) {
  constexpr std::size_t kLongest = 4084;
  std::string folder = m_dir.Path();
  while (kLongest - folder.size() > 201) {
    folder += "/" + std::string(100, 'd');
  }
  folder += "/" + std::string(kLongest - folder.size() - 1, 'e');
  ASSERT_EQ(folder.size(), kLongest);
  std::error_code error;
  ASSERT_TRUE(std::filesystem::create_directories(folder, error)) << error.message();
  ASSERT_TRUE(SetTmpdir(folder.c_str()));
  std::FILE* copy = OpenAnonymousTemporary();
  ASSERT_NE(copy, nullptr) << std::strerror(errno);
  std::fclose(copy);
}

TEST_F(TmpdirTest, AnEmptyOrMissingTmpdirMeansTheDefaultFolder) {
  for (const bool set : {false, true}) {
    ASSERT_TRUE(SetTmpdir(set ? "" : nullptr));
    std::FILE* copy = OpenAnonymousTemporary();
    EXPECT_NE(copy, nullptr);
    if (copy != nullptr) {
      std::fclose(copy);
    }
  }
}

}  // namespace
