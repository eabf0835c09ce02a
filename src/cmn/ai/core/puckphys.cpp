#include "cmn/ai/core/puckphys.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/gamestate.h"

void PUCK_GiveTo(Skater* s) {
    AI_Trace("PUCK_GiveTo", s ? s->handle : -1);
}

void PUCK_Update() {}
