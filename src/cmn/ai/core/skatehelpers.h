// Small questions the behaviour states ask of an actor, its order and its
// animation, shared by the state files.
#pragma once

#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "lib/anim/anim_request.h"

namespace skatehelp {

inline bool validHandle(int h) {
    return h >= 0 && h < AI_HANDLES;
}

// Null for a machine without an owner; the order helpers below accept that null.
inline CTactician* orderOf(const CAIStateMachine& m) {
    return m.owner ? AI_GetTactician(m.owner->handle) : nullptr;
}

// A missing actor or control record counts as not near.
inline bool puckNear(const CAIObject* a) {
    const SAIControl* c = a ? AI_GetControlRecord(a->handle) : nullptr;
    return c && (c->flags & AICTL_PUCK_NEAR);
}

// Anything that is not a thinking biped gives 0.
inline int stickSide(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b ? b->StickSide() : 0;
}

// Changes only the animation now active; without a request or an active one the rate is dropped,
// not kept for later.
inline void setAnimRate(const CAIObject* a, float rate) {
    if (CAnimRequest* r = AI_GetAnimRequest(a))
        if (r->active)
            r->active->SetRate(rate);
}

inline bool arrived(const CTactician* t) {
    return t && t->HasArrived();
}

inline bool latched(const CTactician* t) {
    return t && t->arrivalLatch;
}

// A missing order reads as class 0, so callers cannot tell it from an order whose class is 0.
inline int speedClassOf(const CTactician* t) {
    return t ? t->speedClass : 0;
}

} // namespace skatehelp
