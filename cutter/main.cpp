// The process entry of d88cut: the seam starts both tools alike.
#include "cutter/Cutter.h"
#include "platform/FileSystem.h"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  return RunWithUtf8Arguments(argc, argv, "d88cut", CutterMain);
}
#else
int main(int argc, char** argv) {
  return RunMain(argc, argv, CutterMain);
}
#endif
