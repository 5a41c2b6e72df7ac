// Writes the demo disk set: one D88 file holding disks B, A and D with
// synthetic contents, laid out where the tool looks for its files.
#include <cstdio>

#include "testimage/D88Writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: %s OUTPUT.d88\n", argc > 0 ? argv[0] : "make_demo_image");
    return 1;
  }
  ImageSpec spec;
  spec.disks = {MakeDiskB(1), MakeDiskA(2), MakeDiskD(3)};
  const Bytes image = BuildImage(spec);
  if (!WriteFileBytes(argv[1], image)) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("wrote %s (%zu bytes, disks B, A, D)\n", argv[1], image.size());
  return 0;
}
