#include "cmn/audio/ditty.h"

namespace {

bool gDitties = false;
bool gDuck = false;

} // namespace

bool DITTY_Init() {
    gDitties = true;
    return true;
}

void DITTY_Shutdown() {
    gDitties = false;
}

bool DITTY_Ready() {
    return gDitties;
}

void DUCK_Enable() {
    gDuck = true;
}

void DUCK_Disable() {
    gDuck = false;
}

bool DUCK_IsEnabled() {
    return gDuck;
}
