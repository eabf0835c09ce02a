#include "cmn/replay/director.h"

namespace {
DirectorState gDirector;
}

void DIR_ClearGameplayCalled() {
    gDirector.gameplaycalled = 0;
}

void DIR_StopScript() {
    gDirector.scriptplaying = 0;
}

void DIR_PlayHooks(std::int32_t hook) {
    gDirector.lasthook = hook;
}

void DIR_Init() {
    gDirector.ready = 1;
}

void DIR_Init2() {
    gDirector.scriptsloaded = 1;
}

// No script is ever started yet: the tick and the frame have nothing to play.
void DIR_Tick() {}
void DIR_Frame() {}

const DirectorState& DIR_State() {
    return gDirector;
}

void DIR_Reset() {
    gDirector = DirectorState();
}
