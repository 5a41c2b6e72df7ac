// The process entry of d88ls: the seam starts both tools alike.
#include "lister/Lister.h"
#include "platform/FileSystem.h"

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  return RunWithUtf8Arguments(argc, argv, "d88ls", ListerMain);
}
#else
int main(int argc, char** argv) {
  return RunMain(argc, argv, ListerMain);
}
#endif
