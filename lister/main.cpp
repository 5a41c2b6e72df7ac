#include "lister/Lister.h"

int main(int argc, char** argv) {
  return ListerMain(argc, argv);
}
