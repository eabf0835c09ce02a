/*
 * Tests whether a deke may start or an input may count and traces what passes; the start answers
 * false either way.
 */
#include "cmn/ai/team/cdeketree.h"

#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/gamestate.h"

bool DEKE_StartComputer(CAIObject* actor, std::int32_t side) {
    (void)side;
    const auto* c = dynamic_cast<const tCanSkate*>(actor);
    const tPuckActor* puck = AI_GetPuck();
    if (!c || !puck || puck->ownerHandle != c->handle)
        return false;
    // Bit 0x2 of actionMask locks out computer play and 0x1 a person's; a negative controller
    // means the computer drives him.
    const std::uint8_t bit = c->controller < 0 ? 0x2 : 0x1;
    const SAIControl* ctl = AI_GetControlRecord(c->handle);
    if ((c->actionMask & bit) || (ctl && (ctl->flags & AICTL_BUSY)))
        return false;
    AI_Trace("DEKE_StartComputer", c->handle);
    return false;
}

bool DEKE_NoteInput(CAIObject* actor, std::int32_t id) {
    const SAIControl* ctl = actor ? AI_GetControlRecord(actor->handle) : nullptr;
    if (!ctl || !(ctl->flags & AICTL_DEKE))
        return false;
    AI_Trace("DEKE_NoteInput", id);
    return true;
}
