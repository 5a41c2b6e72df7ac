#include "console/ImageOperand.h"

#include <cerrno>
#include <cstring>

bool OpenImageOperand(D88Image& image, const char* operand) {
  if (std::strcmp(operand, "-") != 0) {
    return image.Open(operand);
  }
  // A stream that cannot be had is an image that cannot be opened, for the
  // reason the call gives.
  errno = 0;
  std::FILE* input = OpenStandardInput();
  const int error = input == nullptr ? errno : 0;
  return image.OpenStream(input, error);
}
