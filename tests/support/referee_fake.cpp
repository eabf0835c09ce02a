#include "support/referee_fake.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/gamestate.h"

#include <cstring>

namespace {
RefereeFake* s_fake = nullptr;

void OnInfraction(const MatchEvent* e) {
    const auto* a = static_cast<const std::int32_t*>(e->args);
    if (s_fake && a)
        s_fake->signals.push_back({a[0], a[1], a[2]});
}

void OnAICall(const char* call, std::int32_t arg) {
    if (!s_fake)
        return;
    if (std::strcmp(call, "STATS_CountPenaltyShot") == 0)
        s_fake->penaltyshots.push_back(arg);
    else if (std::strcmp(call, "AI_SubstituteInjured") == 0)
        s_fake->substituted.push_back(arg);
    else if (std::strcmp(call, "AIOBJ_SendOffIce") == 0)
        s_fake->sentoff.push_back(arg);
}
} // namespace

RefereeFake::RefereeFake() {
    s_fake = this;
    AI_SetTraceSink(OnAICall);
    CUE_Clear();
    ZRVBC_Subscribe(47, OnInfraction);
}

RefereeFake::~RefereeFake() {
    ZRVBC_Unsubscribe(47, OnInfraction);
    AI_SetTraceSink(nullptr);
    if (s_fake == this)
        s_fake = nullptr;
}

void RefereeFake::Clear() {
    signals.clear();
    penaltyshots.clear();
    substituted.clear();
    CUE_Clear();
    sentoff.clear();
}

std::vector<std::array<std::int32_t, 4>> RefereeFake::Cues(std::int32_t kind) const {
    std::vector<std::array<std::int32_t, 4>> out;
    for (const PresentationCue& c : CUE_Pending())
        if (c.kind == kind)
            out.push_back({c.args[0], c.args[1], c.args[2], c.args[3]});
    return out;
}
