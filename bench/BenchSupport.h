// Pieces the benchmarks share: a scratch folder, and the counters that turn
// the process's read and seek calls into figures per operation.
#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

#include <benchmark/benchmark.h>

#include <string>

#include "IoCounters.h"

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool Ok() const { return !m_path.empty(); }
  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Adds reads, seeks and bytes read between `before` and now as averages over
// `operations` (the benchmark's iterations times the operations in each).
void ReportIo(benchmark::State& state, const IoCounts& before, double operationsPerIteration,
              const char* unit);

#endif  // BENCH_BENCHSUPPORT_H
