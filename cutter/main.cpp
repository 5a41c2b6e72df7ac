// The process entry of d88cut: the seam starts both tools alike.
#include "cutter/Cutter.h"
#include "platform/ToolMain.h"

D88CUT_TOOL_MAIN("d88cut", CutterMain)
