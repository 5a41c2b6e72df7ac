// The image a command line names, opened the same way by both tools.
#ifndef CONSOLE_IMAGEOPERAND_H
#define CONSOLE_IMAGEOPERAND_H

#include "diskimage/D88Image.h"

// Opens the image `operand` names into `image`: "-" is standard input, read
// as any pipe is. False when it cannot; the image's GetOpenFailure and
// GetOpenError say why.
[[nodiscard]] bool OpenImageOperand(D88Image& image, const char* operand);

#endif  // CONSOLE_IMAGEOPERAND_H
