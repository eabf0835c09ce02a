#include "cmn/ai/team/coach.h"

#include "cmn/ai/core/aiobject.h"

std::int32_t COACH_GetReceptionKind(const CAIObject* actor) {
    return actor->receptionKind;
}
