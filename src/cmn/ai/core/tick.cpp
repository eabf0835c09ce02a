#include "cmn/ai/core/tick.h"

#include "cmn/ai/match/injury.h"

void CPuckPath::Update(const float*, const float*, float) {}

void AI_UpdateCollisionVolumes() {}

void AI_Think() {}

void AI_PostStep() {
    INJURY_Tick();
}
