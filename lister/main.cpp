#include "lister/Lister.h"
#include "platform/FileSystem.h"

#if defined(_WIN32)
// The wide entry point (linked with -municode): the arguments arrive as
// UTF-16, so a name outside the ANSI code page arrives whole, and go on as
// UTF-8, the encoding the file seam takes.
int wmain(int argc, wchar_t** argv) {
  return RunWithUtf8Arguments(argc, argv, "d88ls", ListerMain);
}
#else
int main(int argc, char** argv) {
  // Also while a piped image is copied: the limit is then reported.
  IgnoreFileSizeSignal();
  return ListerMain(argc, argv);
}
#endif
