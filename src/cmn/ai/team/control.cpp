#include "cmn/ai/team/control.h"

void CONTROL_FrameInput() {}
