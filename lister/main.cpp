// The process entry of d88ls: the seam starts both tools alike.
#include "lister/Lister.h"
#include "platform/ToolMain.h"

D88CUT_TOOL_MAIN("d88ls", ListerMain)
