#include "cutter/Cutter.h"

#if defined(_WIN32)
#include "platform/FileSystem.h"

// The wide entry point (linked with -municode): the arguments arrive as
// UTF-16, so a name outside the ANSI code page arrives whole, and go on as
// UTF-8, the encoding the file seam takes.
int wmain(int argc, wchar_t** argv) {
  return RunWithUtf8Arguments(argc, argv, "d88cut", CutterMain);
}
#else
int main(int argc, char** argv) {
  return CutterMain(argc, argv);
}
#endif
