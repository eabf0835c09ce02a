/*
 * Stores the shot order on the actor, who must not be null.
 */
#include "cmn/ai/team/cshoot.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/gamestate.h"

void SHOT_Take(CAIObject* actor, std::int32_t powerclass, float charge) {
    actor->shotorder = {powerclass, charge};
    AI_Trace("SHOT_Take", actor->handle);
}
