#include "tests/support/ToolRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, got);
  }
  return text;
}

enum class Output { kSeparate, kCombined, kStdoutFull };

ToolResult Run(const std::string& program, const std::vector<std::string>& args,
               const std::string& workDir, Output output) {
  ToolResult result;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) {
    if (out != nullptr)
      std::fclose(out);
    if (err != nullptr)
      std::fclose(err);
    result.err = "cannot create capture files";
    return result;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int stdoutFd = output == Output::kStdoutFull ? open("/dev/full", O_WRONLY) : fileno(out);
    const int stderrFd = output == Output::kCombined ? fileno(out) : fileno(err);
    if (in < 0 || stdoutFd < 0 || dup2(in, 0) < 0 || dup2(stdoutFd, 1) < 0 ||
        dup2(stderrFd, 2) < 0 || chdir(workDir.c_str()) != 0) {
      _exit(126);
    }
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.out = ReadAll(out);
  result.err = ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  return result;
}

}  // namespace

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir) {
  return Run(program, args, workDir, Output::kSeparate);
}

ToolResult RunToolCombined(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workDir) {
  return Run(program, args, workDir, Output::kCombined);
}

ToolResult RunToolStdoutFull(const std::string& program, const std::vector<std::string>& args,
                             const std::string& workDir) {
  return Run(program, args, workDir, Output::kStdoutFull);
}
