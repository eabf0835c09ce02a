#include "cmn/ai/team/strat_faceoff.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/gamestate.h"

std::int32_t AI_DrawPlay(Skater* s, int) {
    const CAIObject* actor = AIOBJ_Get(s ? s->handle : -1);
    AI_Trace("AI_DrawPlay", s ? s->handle : -1);
    return actor ? actor->passtarget : -1;
}
