#include "cmn/ai/team/tacass.h"

#include "cmn/ai/core/aiobject.h"

void TACASS_ComeOnIce(CAIObject*) {}

void TACASS_LeaveIce(CAIObject*) {}

void TACASS_PursueCheckTarget(CAIObject* actor) {
    // No check target is set before the checking decisions exist.
    if (auto* s = dynamic_cast<tCanSkate*>(actor)) {
        s->actionActive = 0;
        s->actionMask = static_cast<std::uint8_t>(s->actionMask << 4);
    }
}
