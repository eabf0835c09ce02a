#include "cmn/replay/transition.h"

namespace {
int gPreloadHint = 0;
} // namespace

void TRANS_Setup() {}

bool TRANS_IsRunning() {
    return false;
}

void TRANS_End() {}

void TRANS_SetPreloadHint(int transition) {
    gPreloadHint = transition;
}

int TRANS_PreloadHint() {
    return gPreloadHint;
}
