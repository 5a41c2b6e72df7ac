#include "lister/Lister.h"

#if defined(_WIN32)
#include <cstdio>

#include "platform/FileSystem.h"

// The wide entry point (linked with -municode): the arguments arrive as
// UTF-16, so a name outside the ANSI code page arrives whole, and go on as
// UTF-8, the encoding the file seam takes.
int wmain(int argc, wchar_t** wideArgv) {
  char** argv = nullptr;
  if (!ArgumentsAsUtf8(argc, wideArgv, &argv)) {
    std::fputs("d88ls: an argument is not valid Unicode, or the command line is too long\n",
               stderr);
    return 1;
  }
  return ListerMain(argc, argv);
}
#else
int main(int argc, char** argv) {
  return ListerMain(argc, argv);
}
#endif
