// The process entry of a tool, written once for every platform: a tool's
// main.cpp names itself and its entry function, and the seam starts it.
#ifndef PLATFORM_TOOLMAIN_H
#define PLATFORM_TOOLMAIN_H

#include "platform/FileSystem.h"

// Windows links the tools with -municode: wmain takes the arguments as UTF-16
// and hands them on as UTF-8; elsewhere main takes them as they are.
#if defined(_WIN32)
#define D88CUT_TOOL_MAIN(program, entry)                     \
  int wmain(int argc, wchar_t** argv) {                      \
    return RunWithUtf8Arguments(argc, argv, program, entry); \
  }
#else
#define D88CUT_TOOL_MAIN(program, entry) \
  int main(int argc, char** argv) {      \
    return RunMain(argc, argv, entry);   \
  }
#endif

#endif  // PLATFORM_TOOLMAIN_H
