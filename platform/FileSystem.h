// The one seam over the operating system's file calls. Everything else opens,
// seeks and names files through these, so that platform differences (wide
// file names and 64-bit seeks on Windows) live in one place.
#ifndef PLATFORM_FILESYSTEM_H
#define PLATFORM_FILESYSTEM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Every name given to these functions is in the platform's byte encoding:
// the bytes as they are on POSIX, UTF-8 on Windows, where the name is widened
// to UTF-16 so that any name the file system holds opens, whatever the ANSI
// code page.

// fopen for a path.
std::FILE* OpenFile(const char* path, const char* mode);

#if defined(_WIN32)
// The arguments of wmain as UTF-8, in storage of this seam's own (the
// command line is at most 32767 UTF-16 units). False when an argument is not
// valid UTF-16 (an unpaired surrogate) or the whole does not fit.
[[nodiscard]] bool ArgumentsAsUtf8(int argc, wchar_t** wideArgv, char*** argv);

// The body of a tool's wmain (linked with -municode, so that a name outside
// the ANSI code page arrives whole): `entry` called with the arguments as
// UTF-8, or a message naming `program` and status 1 when they cannot be
// converted.
int RunWithUtf8Arguments(int argc, wchar_t** wideArgv, const char* program,
                         int (*entry)(int, char**));
#else
// The body of a tool's main: `entry` called once a file size limit is made
// to fail a write instead of killing the process (see IgnoreFileSizeSignal).
int RunMain(int argc, char** argv, int (*entry)(int, char**));
#endif

// Seeks to `position` from the start; false when the platform cannot
// represent it or the seek fails.
[[nodiscard]] bool SeekFile(std::FILE* file, std::uint64_t position);

// The file's length in bytes, found by seeking to its end; the position is
// left there. False when the seek or the position cannot be had.
[[nodiscard]] bool FileLength(std::FILE* file, std::uint64_t& length);
// ---- Reading ----

// fread that reports why it stopped short: `*error` is the errno of a failed
// read, 0 at the end of the file. The stream's error flag is cleared again.
std::size_t ReadFile(std::FILE* file, unsigned char* dest, std::size_t length, int* error);

// For tests only: the `nth` ReadFile from now on (1 is the next) fails with
// `error` and reads nothing; 0 turns the fault off.
void SetReadFaultForTesting(long nth, int error);
// For tests only: how many ReadFile calls the process has made.
long GetReadCountForTesting();
// For tests only: the bytes those calls have read.
std::uint64_t GetReadBytesForTesting();

// True when the stream can be positioned (a regular file or a block device),
// false for a pipe, FIFO, socket, terminal or other character device.
bool IsSeekable(std::FILE* file);
bool IsDirectory(std::FILE* file);

// A new empty file for reading and writing, removed when it is closed or the
// process ends; null with errno set when none can be made. It is made in
// TMPDIR when that is set (on Windows in the folder GetTempPathW gives).
std::FILE* OpenAnonymousTemporary();

// Standard input as a stream of its own, in binary mode; closing it leaves
// standard input open. Null with errno set when it cannot be had.
std::FILE* OpenStandardInput();

// ---- Folders ----

// True when `path` names a folder (a link to one included); false with
// `*error` set otherwise (ENOTDIR when something else has that name).
[[nodiscard]] bool IsFolderPath(const char* path, int* error);
// What has the name `path`; a symbolic link is not followed, so a link to a
// folder is kOther, as a rename onto it would replace the link.
enum class PathKind { kNone, kFolder, kOther };
PathKind GetPathKind(const char* path);
// Whether new files may be made in the folder `path`, as its permissions and
// its file system say (EACCES, EROFS in `*error` when not); it asks and makes
// nothing. Windows folders have no such permission: always true there.
[[nodiscard]] bool CanCreateFilesIn(const char* path, int* error);
// Makes `path` the working folder. False with `*error` set on failure.
[[nodiscard]] bool ChangeFolder(const char* path, int* error);

// ---- File identity ----

// What tells two names of one file apart from two files: device and inode on
// POSIX, volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
};

[[nodiscard]] bool GetFileIdentity(std::FILE* file, FileIdentity* identity);
// The identity of the file the name reaches, through any symbolic links.
// False when nothing does (no such name, a dangling link).
[[nodiscard]] bool GetPathIdentity(const char* path, FileIdentity* identity);
inline bool IsSameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

// ---- Replacing output files ----

// Longest name, NUL included, that CreateTemporaryBeside makes.
constexpr int kMaxTemporaryName = 256;

// Creates a new file under an unused name ".NAME.XXXXXX" in the folder of
// `name` (which has no folder part), exclusively, so that no existing file,
// link or FIFO is ever opened; its mode is 0666 less the umask. `tempName`
// receives the name, which becomes the pending temporary (see below) in the
// same step: no signal can end the run between the two. Null with `*error`
// set on failure, and nothing pending then.
std::FILE* CreateTemporaryBeside(const char* name, char* tempName, int tempNameSize, int* error);
// Renames `from` onto `to`, replacing a file or link of that name in one step
// (never a folder). False with `*error` set on failure; on Windows also when
// the file of that name is held open by another program.
[[nodiscard]] bool RenameOnto(const char* from, const char* to, int* error);
// Renames `from` onto `to` only while nothing has the name `to`; false with
// `*error` EEXIST when something has it, so that a file made by someone else
// in the meantime is kept too.
[[nodiscard]] bool RenameIfFree(const char* from, const char* to, int* error);
// Removes a file; a failure is not reported, there is nothing left to do.
void RemoveFile(const char* path);

// While a name is pending, SIGINT, SIGTERM, SIGHUP and SIGPIPE (on Windows
// Ctrl+C, Ctrl+Break and the closing of the console) remove that file before
// the process dies of the signal. Null clears it. The name is copied.
void SetPendingTemporary(const char* name);
// Lets a write past the file size limit fail with EFBIG instead of killing
// the process, the copy of a piped image included: called first thing.
void IgnoreFileSizeSignal();
// As IgnoreFileSizeSignal, and installs the handlers SetPendingTemporary
// relies on; a signal ignored by whoever started the process stays ignored.
void PrepareForOutputFiles();

#endif  // PLATFORM_FILESYSTEM_H
