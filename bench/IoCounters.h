// What the process asked of the kernel for its file reads, so that a benchmark
// can report system calls and bytes per operation without touching the tool.
// Reads come from /proc/self/io (every read(2) of the process, whatever the
// file); seeks are counted at the stdio call, which glibc turns into one
// lseek(2) each (bench/syscalls.sh shows it with strace).
#ifndef BENCH_IOCOUNTERS_H
#define BENCH_IOCOUNTERS_H

#include <cstdint>

struct IoCounts {
  std::uint64_t readCalls = 0;
  std::uint64_t readBytes = 0;
  std::uint64_t seekCalls = 0;
};

// False when the platform offers no such counts; the benchmarks then leave
// the counters out.
bool IoCountsAvailable();
IoCounts TakeIoCounts();
// From `before` to now, without what taking the counts itself cost.
IoCounts IoCountsSince(const IoCounts& before);

#endif  // BENCH_IOCOUNTERS_H
