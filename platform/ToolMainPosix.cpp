// The body of a tool's main on POSIX; ToolMainWindows.cpp has Windows' own.
#include "platform/FileSystem.h"

int RunMain(int argc, char** argv, int (*entry)(int, char**)) {
  // From the first line on: also while a piped image is copied.
  IgnoreFileSizeSignal();
  return entry(argc, argv);
}
