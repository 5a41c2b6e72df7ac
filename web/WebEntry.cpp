// The page's way into the two tools. The worker mounts the dropped file,
// makes its output folder the current one and calls these with the image's
// name there, so the tools run exactly as on a command line and their
// messages name the file as the user dropped it.
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>

#include <cstdio>
#include <cstring>

#include "cutter/Cutter.h"
#include "lister/Lister.h"

namespace {

// A name longer than any file system takes is refused, not cut short.
constexpr int kMaxImageName = 4096;
char g_imageName[kMaxImageName];
char g_cutterProgram[] = "d88cut";
char g_listerProgram[] = "d88ls";

int RunTool(int (*entry)(int, char**), char* program, const char* image) {
  if (image == nullptr || std::strlen(image) >= sizeof g_imageName) {
    std::fprintf(stderr, "%s: the image's name is too long\n", program);
    return 1;
  }
  std::memcpy(g_imageName, image, std::strlen(image) + 1);
  char* argv[] = {program, g_imageName, nullptr};
  int status = entry(2, argv);
  // The module outlives the run: whatever is left in the stream buffers
  // belongs to this run's lines, not the next one's.
  if (std::fflush(stdout) != 0 && status == 0) {
    status = 1;
  }
  static_cast<void>(std::fflush(stderr));
  return status;
}

}  // namespace

extern "C" {

// d88cut IMAGE in the current folder; returns its exit status.
EMSCRIPTEN_KEEPALIVE int WebCut(const char* image) {
  const int status = RunTool(CutterMain, g_cutterProgram, image);
  // The image stays open in the tool until the next run; close it now, so
  // the worker can unmount the file. Closing cannot fail.
  static_cast<void>(g_image.Open(nullptr));
  return status;
}

// d88ls IMAGE; returns its exit status.
EMSCRIPTEN_KEEPALIVE int WebList(const char* image) {
  return RunTool(ListerMain, g_listerProgram, image);
}

// The WebAssembly heap's size in bytes, to show that it does not grow with
// the image.
EMSCRIPTEN_KEEPALIVE double WebHeapSize() {
  return static_cast<double>(emscripten_get_heap_size());
}

}  // extern "C"
