/*
 * Turns what the AI code does into text lines a test can compare. Pickups and follow-ups arrive
 * through the trace sink; receptions and shots are read from the AI objects and the current shot
 * record when Calls runs.
 */
#include "support/fake_player_ai.h"

#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/team/offence/cshoot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// The sink is a plain function, so it finds the recorder here; the newest instance receives the
// calls.
FakePlayerAI* s_fake = nullptr;

void OnCall(const char* call, std::int32_t handle) {
    if (!s_fake)
        return;
    if (!std::strcmp(call, "AISOLVER_StartPickup"))
        s_fake->pickups.push_back(handle);
    else if (!std::strcmp(call, "AIOBJ_ShotFollowUp"))
        s_fake->followups.push_back(handle);
}

bool Has(const std::vector<int>& v, int h) {
    return std::find(v.begin(), v.end(), h) != v.end();
}
} // namespace

FakePlayerAI::FakePlayerAI() {
    s_fake = this;
    AI_SetTraceSink(OnCall);
    Clear();
}

FakePlayerAI::~FakePlayerAI() {
    AI_SetTraceSink(nullptr);
    if (s_fake == this)
        s_fake = nullptr;
}

void FakePlayerAI::Clear() {
    pickups.clear();
    followups.clear();
    for (int h = 0; h < AI_HANDLES; ++h)
        if (CAIObject* a = AIOBJ_Get(h)) {
            // -1 marks "none"; Calls lists only values of 0 and above.
            a->reception = {-1, -1};
            a->shotorder = {-1, 0};
        }
}

std::vector<std::string> FakePlayerAI::Calls() const {
    std::vector<std::string> out;
    char line[96];
    const ShotRecord& shot = SHOT_GetCurrent();
    // The output goes by handle, not by time, and a handle picked up twice appears once.
    for (int h = 0; h < AI_HANDLES; ++h) {
        const CAIObject* a = AIOBJ_Get(h);
        if (!a)
            continue;
        if (a->reception.kind >= 0) {
            std::snprintf(line, sizeof line, "reception %d kind %d filter %d", h, a->reception.kind,
                          a->reception.filter);
            out.push_back(line);
        }
        if (Has(pickups, h))
            out.push_back("pickup " + std::to_string(h));
        // The shot order counts only for the current shot's actor, once the ball is released.
        if (a->shotorder.powerclass >= 0 && shot.actor == h && (shot.flags & SHOT_FLAG_RELEASED)) {
            std::snprintf(line, sizeof line, "shot %d class %d charge %.1f", h,
                          a->shotorder.powerclass, static_cast<double>(a->shotorder.charge));
            out.push_back(line);
        }
        if (Has(followups, h))
            out.push_back("followup " + std::to_string(h));
    }
    return out;
}
