// Pieces the benchmarks share: the counters that turn
// the process's read and seek calls into figures per operation.
#ifndef BENCH_BENCHSUPPORT_H
#define BENCH_BENCHSUPPORT_H

#include <benchmark/benchmark.h>

#include <string>

#include "bench/IoCounters.h"
#include "tests/support/ScratchDir.h"

// Adds reads, seeks and bytes read between `before` and now as averages over
// `operations` (the benchmark's iterations times the operations in each).
void ReportIo(benchmark::State& state, const IoCounts& before, double operationsPerIteration,
              const char* unit);

#endif  // BENCH_BENCHSUPPORT_H
