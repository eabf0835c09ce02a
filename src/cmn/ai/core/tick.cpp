#include "cmn/ai/core/tick.h"

void CPuckPath::Update(const float*, const float*, float) {}

void AI_UpdateCollisionVolumes() {}

void AI_Think() {}
