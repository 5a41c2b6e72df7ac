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

// The body of a tool's wmain: `entry` called with the arguments as UTF-8, or
// a message naming `program` and status 1 when they cannot be converted.
int RunWithUtf8Arguments(int argc, wchar_t** wideArgv, const char* program,
                         int (*entry)(int, char**));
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

// True when the stream can be positioned (a regular file or a block device),
// false for a pipe, FIFO, socket, terminal or other character device.
bool IsSeekable(std::FILE* file);
bool IsDirectory(std::FILE* file);

// A new empty file for reading and writing, removed when it is closed or the
// process ends; null with errno set when none can be made.
std::FILE* OpenAnonymousTemporary();

// ---- File identity ----

// What tells two names of one file apart from two files: device and inode on
// POSIX, volume serial number and file index on Windows.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
};

[[nodiscard]] bool GetFileIdentity(std::FILE* file, FileIdentity* identity);
// The identity of the name itself: a symbolic link is not followed. False when
// nothing has that name.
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
// receives the name. Null with `*error` set on failure.
std::FILE* CreateTemporaryBeside(const char* name, char* tempName, int tempNameSize, int* error);
// Renames `from` onto `to`, replacing a file or link of that name in one step
// (never a folder). False with `*error` set on failure; on Windows also when
// the file of that name is held open by another program.
[[nodiscard]] bool RenameOnto(const char* from, const char* to, int* error);
// Removes a file; a failure is not reported, there is nothing left to do.
void RemoveFile(const char* path);

// While a name is pending, SIGINT, SIGTERM and SIGHUP remove that file before
// the process dies of the signal. Null clears it. `name` must stay valid.
void SetPendingTemporary(const char* name);
// Lets a write past the file size limit fail with EFBIG instead of killing
// the process, and installs the handlers SetPendingTemporary relies on.
void PrepareForOutputFiles();

#endif  // PLATFORM_FILESYSTEM_H
