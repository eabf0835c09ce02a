/*
 * Ties gameplay start and teardown to the two-player move sets.
 */
#include "cmn/ai/team/ccheck.h"

#include "cmn/ai/core/twoplayeranim.h"

void CCHECK_Step(CAIObject*) {}

void CCHECK_LoadData() {
    TWOPLAYER_Init();
}

void CCHECK_ReleaseData() {
    TWOPLAYER_Shutdown();
}
