#include "cmn/ai/core/aisolver.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/gamestate.h"

bool AISOLVER_StartPuckReception(CAIObject* actor, std::int32_t kind, std::int32_t filter) {
    if (actor->solverNode && actor->solverNode->kind == 0)
        return true;
    actor->reception = {kind, filter};
    AI_Trace("AISOLVER_StartPuckReception", actor->handle);
    return false;
}

bool AISOLVER_StartPickup(CAIObject* actor) {
    if (actor->solverNode)
        return false;
    AI_Trace("AISOLVER_StartPickup", actor->handle);
    return false;
}
