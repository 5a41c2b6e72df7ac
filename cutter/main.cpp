#include "cutter/Cutter.h"

int main(int argc, char** argv) {
  return CutterMain(argc, argv);
}
