/*
 * Averages the I/O since a snapshot over the operations run and stores it as benchmark counters
 * named by unit, such as "reads/run".
 */
#include "bench/BenchSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

void ReportIo(benchmark::State& state, const IoCounts& before, double operationsPerIteration,
              const char* unit) {
  if (!IoCountsAvailable()) {
    return;
  }
  // The closing snapshot is taken inside this call, so whatever the caller reads after its timed
  // loop counts too.
  const IoCounts d = IoCountsSince(before);
  const double operations = static_cast<double>(state.iterations()) * operationsPerIteration;
  // Zero operations would make the divisions below yield infinity or NaN, so no counters are
  // added.
  if (operations <= 0) {
    return;
  }
  const std::string suffix = std::string("/") + unit;
  state.counters["reads" + suffix] = static_cast<double>(d.readCalls) / operations;
  state.counters["seeks" + suffix] = static_cast<double>(d.seekCalls) / operations;
  state.counters["bytes" + suffix] = static_cast<double>(d.readBytes) / operations;
}
