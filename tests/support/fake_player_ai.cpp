#include "support/fake_player_ai.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/team/offence/cshoot.h"

#include <cstdio>
#include <cstring>

namespace {
FakePlayerAI* s_fake = nullptr;

void OnCall(const char* call, std::int32_t handle) {
    const CAIObject* a = AIOBJ_Get(handle);
    if (!s_fake || !a)
        return;
    char line[96];
    if (!std::strcmp(call, "AISOLVER_StartPuckReception"))
        std::snprintf(line, sizeof line, "reception %d kind %d filter %d", handle,
                      a->reception.kind, a->reception.filter);
    else if (!std::strcmp(call, "AISOLVER_StartPickup"))
        std::snprintf(line, sizeof line, "pickup %d", handle);
    else if (!std::strcmp(call, "SHOT_Take"))
        std::snprintf(line, sizeof line, "shot %d class %d charge %.1f", handle,
                      a->shotorder.powerclass, static_cast<double>(a->shotorder.charge));
    else if (!std::strcmp(call, "AIOBJ_ShotFollowUp"))
        std::snprintf(line, sizeof line, "followup %d", handle);
    else
        return;
    s_fake->calls.push_back(line);
}
} // namespace

FakePlayerAI::FakePlayerAI() {
    s_fake = this;
    AI_SetTraceSink(OnCall);
}

FakePlayerAI::~FakePlayerAI() {
    AI_SetTraceSink(nullptr);
    if (s_fake == this)
        s_fake = nullptr;
}
