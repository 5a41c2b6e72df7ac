// Runs a built executable in a folder and captures what it printed.
#ifndef TESTS_SUPPORT_TOOLRUN_H
#define TESTS_SUPPORT_TOOLRUN_H

#include <string>
#include <vector>

struct ToolResult {
  int status = -1;  // exit status; 128 + signal number when killed by a signal
  std::string out;
  std::string err;
};

// Runs `program` with `args` (argv[0] is `program`) in `workDir`, standard
// input empty.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir);

// As RunTool, but standard output and standard error share one capture, `out`,
// so that the order in which the tool wrote to the two streams shows; `err`
// stays empty.
ToolResult RunToolCombined(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workDir);

// As RunTool, but standard output is /dev/full, so every write to it fails.
ToolResult RunToolStdoutFull(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workDir);

#endif  // TESTS_SUPPORT_TOOLRUN_H
