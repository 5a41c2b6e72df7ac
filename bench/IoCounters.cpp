#include "bench/IoCounters.h"

#include <sys/types.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::atomic<std::uint64_t> g_seekCalls{0};

#if defined(__linux__)
// Reads /proc/self/io with a single read(2) into a stack buffer, so that the
// cost of a snapshot is the same every time and can be taken off.
bool ReadProcIo(std::uint64_t* calls, std::uint64_t* bytes) {
  const int fd = open("/proc/self/io", O_RDONLY);
  if (fd < 0) {
    return false;
  }
  char text[512];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) {
    return false;
  }
  text[got] = '\0';
  const char* rchar = std::strstr(text, "rchar:");
  const char* syscr = std::strstr(text, "syscr:");
  unsigned long long r = 0;
  unsigned long long s = 0;
  if (rchar == nullptr || syscr == nullptr || std::sscanf(rchar, "rchar: %llu", &r) != 1 ||
      std::sscanf(syscr, "syscr: %llu", &s) != 1) {
    return false;
  }
  *calls = s;
  *bytes = r;
  return true;
}
#endif

IoCounts Raw() {
  IoCounts counts;
#if defined(__linux__)
  ReadProcIo(&counts.readCalls, &counts.readBytes);
#endif
  counts.seekCalls = g_seekCalls.load(std::memory_order_relaxed);
  return counts;
}

// One snapshot's own read(2) and the bytes it read, measured once.
IoCounts SnapshotCost() {
  static const IoCounts cost = [] {
    const IoCounts a = Raw();
    const IoCounts b = Raw();
    IoCounts c;
    c.readCalls = b.readCalls - a.readCalls;
    c.readBytes = b.readBytes - a.readBytes;
    return c;
  }();
  return cost;
}

}  // namespace

#if defined(D88CUT_BENCH_WRAP_SEEK)
// The link wraps every call to fseeko64 (what fseeko becomes with 64-bit
// offsets) into this one.
extern "C" int __real_fseeko64(std::FILE* stream, off_t offset, int whence);
extern "C" int __wrap_fseeko64(std::FILE* stream, off_t offset, int whence) {
  g_seekCalls.fetch_add(1, std::memory_order_relaxed);
  return __real_fseeko64(stream, offset, whence);
}
#endif

bool IoCountsAvailable() {
#if defined(__linux__)
  std::uint64_t calls = 0;
  std::uint64_t bytes = 0;
  return ReadProcIo(&calls, &bytes);
#else
  return false;
#endif
}

IoCounts TakeIoCounts() {
  return Raw();
}

IoCounts IoCountsSince(const IoCounts& before) {
  const IoCounts now = Raw();
  const IoCounts cost = SnapshotCost();
  IoCounts d;
  d.readCalls = now.readCalls - before.readCalls;
  d.readBytes = now.readBytes - before.readBytes;
  d.readCalls = d.readCalls > cost.readCalls ? d.readCalls - cost.readCalls : 0;
  d.readBytes = d.readBytes > cost.readBytes ? d.readBytes - cost.readBytes : 0;
  d.seekCalls = now.seekCalls - before.seekCalls;
  return d;
}
