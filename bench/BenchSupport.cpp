#include "BenchSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/d88cut-bench-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) {
    m_path = buffer.data();
  }
}

ScratchFolder::~ScratchFolder() {
  if (!m_path.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
}

void ReportIo(benchmark::State& state, const IoCounts& before, double operationsPerIteration,
              const char* unit) {
  if (!IoCountsAvailable()) {
    return;
  }
  const IoCounts d = IoCountsSince(before);
  const double operations = static_cast<double>(state.iterations()) * operationsPerIteration;
  if (operations <= 0) {
    return;
  }
  const std::string suffix = std::string("/") + unit;
  state.counters["reads" + suffix] = static_cast<double>(d.readCalls) / operations;
  state.counters["seeks" + suffix] = static_cast<double>(d.seekCalls) / operations;
  state.counters["bytes" + suffix] = static_cast<double>(d.readBytes) / operations;
}
