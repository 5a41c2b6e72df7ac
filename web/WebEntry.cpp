// The page's way into the two tools. The worker mounts the dropped file under
// its own name, makes that folder the current one and calls these with the
// name, so the tools run exactly as on a command line and their messages name
// the file as the user dropped it; d88cut writes into a folder of its own
// (-C), so that no output can be the image.
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>

#include <cstdio>
#include <cstring>

#include "cutter/Cutter.h"
#include "lister/Lister.h"

namespace {

// A name longer than any file system takes is refused, not cut short.
constexpr std::size_t kMaxPath = 4096;
// The longest command line: d88cut -n -j -C FOLDER -- IMAGE.
constexpr int kMaxArguments = 7;
// Room for its words, each with its NUL: two paths and the short ones.
constexpr std::size_t kArgumentBytes = 2 * kMaxPath + 64;

// The tools take writable strings, as main's argv holds.
char g_argumentBytes[kArgumentBytes];
char* g_argv[kMaxArguments + 1];

// Runs `entry` with the command line `words` (the program's name first);
// returns its exit status.
template <int kCount>
int RunTool(int (*entry)(int, char**), const char* const (&words)[kCount]) {
  static_assert(kCount <= kMaxArguments, "g_argv has room for the longest command line");
  std::size_t used = 0;
  for (int i = 0; i < kCount; ++i) {
    const std::size_t length = words[i] != nullptr ? std::strlen(words[i]) : kMaxPath;
    if (length >= kMaxPath || length >= kArgumentBytes - used) {
      std::fprintf(stderr, "%s: the image's name is too long\n", words[0]);
      return 1;
    }
    std::memcpy(g_argumentBytes + used, words[i], length + 1);
    g_argv[i] = g_argumentBytes + used;
    used += length + 1;
  }
  g_argv[kCount] = nullptr;
  int status = entry(kCount, g_argv);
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

// d88cut -C FOLDER -- IMAGE, IMAGE relative to the current folder, or with
// `report` non-zero d88cut -n -j -C FOLDER -- IMAGE: the same run as a JSON
// document, writing nothing (the page shows the plain run's lines and takes
// the map's sources from this one). Returns the exit status.
EMSCRIPTEN_KEEPALIVE int WebCut(const char* folder, const char* image, int report) {
  int status = 0;
  if (report != 0) {
    const char* const words[] = {"d88cut", "-n", "-j", "-C", folder, "--", image};
    status = RunTool(CutterMain, words);
  } else {
    const char* const words[] = {"d88cut", "-C", folder, "--", image};
    status = RunTool(CutterMain, words);
  }
  // The image stays open in the tool until the next run; close it now, so
  // the worker can unmount the file.
  CloseCutterImage();
  return status;
}

// d88ls -- IMAGE, or with `json` non-zero d88ls -j -- IMAGE; returns its
// exit status.
EMSCRIPTEN_KEEPALIVE int WebList(const char* image, int json) {
  if (json != 0) {
    const char* const words[] = {"d88ls", "-j", "--", image};
    return RunTool(ListerMain, words);
  }
  const char* const words[] = {"d88ls", "--", image};
  return RunTool(ListerMain, words);
}

// The WebAssembly heap's size in bytes, to show that it does not grow with
// the image.
EMSCRIPTEN_KEEPALIVE double WebHeapSize() {
  return static_cast<double>(emscripten_get_heap_size());
}

}  // extern "C"
