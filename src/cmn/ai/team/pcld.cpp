#include "cmn/ai/team/pcld.h"

void PCLD_Step() {}
