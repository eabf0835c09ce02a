#include "cmn/ai/core/puckphys.h"

void PUCK_Update() {}
