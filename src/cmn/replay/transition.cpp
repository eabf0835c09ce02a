#include "cmn/replay/transition.h"

void TRANS_Setup() {}

bool TRANS_IsRunning() {
    return false;
}

void TRANS_End() {}
