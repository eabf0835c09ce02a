#include "cmn/ai/team/control.h"

#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"

void CONTROL_FrameInput() {}

void CONTROL_ClearDekeControl(CAIObject* actor) {
    if (!actor)
        return;
    if (SAIControl* c = AI_GetControlRecord(actor->handle))
        c->flags &= ~static_cast<std::uint32_t>(AICTL_DEKE);
}
