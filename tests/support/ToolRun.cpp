// The shorthands of ToolRun.h, the same on every platform.
#include "tests/support/ToolRun.h"

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir) {
  // Default options mean empty input and two separate captures.
  return RunTool(program, args, workDir, ToolOptions());
}

ToolResult RunToolCombined(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workDir) {
  ToolOptions options;
  // The child's descriptors 1 and 2 then share one file and its offset, which keeps the writes in
  // order.
  options.output = ToolOptions::Output::kCombined;
  return RunTool(program, args, workDir, options);
}

ToolResult RunToolStdoutFull(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workDir) {
  ToolOptions options;
  // Standard error is still captured, so the tool's complaint lands in `err`.
  options.output = ToolOptions::Output::kFull;
  return RunTool(program, args, workDir, options);
}
