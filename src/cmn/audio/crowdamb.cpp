#include "cmn/audio/crowdamb.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/matchstate.h"
#include "cmn/audio/audiomgr.h"
#include "cmn/audio/audionames.h"
#include "cmn/audio/audiopan.h"
#include "cmn/audio/streamchan.h"
#include "cmn/shell/gametimer.h"
#include "cmn/shell/settings.h"
#include "lib/platform/math/numeric.h"

#include <algorithm>

namespace {

struct CrowdState {
    std::int32_t duration; // ms
    std::int32_t excitement, tension, reaction;
};
constexpr CrowdState kStates[CROWD_STATES] = {
    {4000, 500, 0, 0},   {6000, 500, 0, 0},   {3000, 600, 0, 0},   {4000, 700, 0, 0},
    {2000, 500, 0, 0},   {2000, 400, 0, 0},   {6000, 500, 0, 0},   {6000, 750, 0, 0},
    {1000, 0, 500, 500}, {1000, 0, 600, 600}, {1000, 0, 500, 500}, {1000, 0, 700, 700},
    {1000, 0, 450, 450}, {1000, 0, 500, 500}, {1000, 0, 900, 900}, {2000, 500, 0, 0},
    {200, 250, 0, 0},    {4000, 600, 0, 0},   {500, 0, 700, 700},  {500, 0, 750, 750},
    {600, 0, 900, 900},  {700, 0, 500, 500},  {600, 900, 0, 0},    {2000, 600, 0, 0},
    {2000, 600, 0, 0},   {800, 0, 0, 600},    {800, 0, 0, 400},    {900, 900, 0, 0},
    {1600, 900, 0, 0},   {1600, 0, 0, 400},   {500, 600, 100, 0},  {500, 1000, 1000, 1000},
    {1000, 400, 0, 0},
};
constexpr std::int32_t kHoldMs = 10000;
constexpr std::int32_t kPaceMs = 25;
constexpr std::int32_t kDecay[3] = {70, 10, 10}; // excitement, tension, reaction

struct StateTimer {
    int index = -1;
    std::int32_t duration = 0;
    std::int32_t excitement = 0, tension = 0, reaction = 0;
    std::int32_t start = 0;
};
StateTimer gState;

struct Crowd {
    bool ready = false;
    AudioEventInstance* ambience = nullptr;
    std::int32_t sent[3] = {0, 0, 0};     // excitement, tension, reaction
    std::int32_t previous[3] = {0, 0, 0}; // the last update's levels
    bool hold = false;
    std::int32_t holdStart = 0;
    std::int32_t paceStart = 0;
    AudioEventInstance* chant = nullptr;
    std::int32_t chantKind = -1;
};
Crowd gCrowd;

std::int32_t nowMs() {
    return g_ZRVTimer.m_ms.Now();
}

std::int32_t level(std::int32_t v) {
    return std::clamp(v, 0, 1000);
}

// Sends {excitement, tension, reaction} to the running crowd event.
void send() {
    AudioEventInstance* a = gCrowd.ambience;
    if (!a || !a->instance)
        return;
    for (int i = 0; i < 3; ++i)
        a->args[i] = gCrowd.sent[i];
    PLIN_updateinstance(a->instance, &a->payload);
}

} // namespace

void CCrowdAudioState::SetState(int state) {
    if (state < 0 || state >= CROWD_STATES)
        return;
    const CrowdState& s = kStates[state];
    gState = StateTimer{state, s.duration, s.excitement, s.tension, s.reaction, nowMs()};
}

int CCrowdAudioState::GetState() {
    return gState.index;
}

void CCrowdAudioState::Tick(std::int32_t* excitement, std::int32_t* tension,
                            std::int32_t* reaction) {
    *excitement = *tension = *reaction = 0;
    if (gState.duration == 0)
        return;
    if (nowMs() - gState.start < gState.duration) {
        *excitement = std::min(gState.excitement, 1000);
        *tension = std::min(gState.tension, 1000);
        *reaction = std::min(gState.reaction, 1000);
    } else {
        gState.duration = 0;
    }
}

void CROWD_InitAmbience() {
    CROWD_ShutdownAmbience();
    gState = StateTimer{};
    if (!AUDIO_IsStarted())
        return;
    AUDIO_ReleaseSlot(AUDIO_Slot(AUDIOSLOT_PAUSE));
    const std::int32_t zero[3] = {0, 0, 0};
    gCrowd.ambience = AUDIO_StartEvent(AUDIO_NAME("C_CrowdsEvents"), zero, 3);
    gCrowd.paceStart = gCrowd.holdStart = nowMs();
    gCrowd.ready = true;
}

void CROWD_Update() {
    if (!gCrowd.ready) {
        if (AUDIO_FrontEndBanksLoaded())
            AUDIO_SetStreamVolume(1, MATH_roundtoint(float(SHELL_Settings()->musicVolume) * 0.4f));
        return;
    }
    AUDIO_ServiceCrowdOh();
    if (gCrowd.hold && nowMs() - gCrowd.holdStart > kHoldMs) {
        gCrowd.hold = false;
        gCrowd.sent[2] = 0;
        send();
    }
    if (nowMs() - gCrowd.paceStart < kPaceMs)
        return;
    gCrowd.paceStart = nowMs();
    std::int32_t e = 0, t = 0, r = 0;
    CCrowdAudioState::Tick(&e, &t, &r);
    const MatchState& m = MATCH();
    if (m.period >= 3) { // overtime and the shoot-out
        e += 100;
        t += 100;
    }
    if (m.period == 2 && m.secondsleft < 60) {
        const Coach* first = COACH_Get(0);
        const Coach* second = COACH_Get(1);
        if (first && second && first->goals < second->goals)
            t = 1000;
        else
            e += 1000;
    }
    std::int32_t now[3] = {e, t, r};
    for (int i = 0; i < 3; ++i)
        if (now[i] == 0)
            now[i] = std::max(gCrowd.previous[i] - kDecay[i], 0);
    CROWD_SetAmbience(now[0], now[1], now[2]);
    std::copy(now, now + 3, gCrowd.previous);
}

void CROWD_SetAmbience(std::int32_t excitement, std::int32_t tension, std::int32_t reaction) {
    const std::int32_t v[3] = {level(excitement), level(tension), level(reaction)};
    if (std::equal(v, v + 3, gCrowd.sent))
        return;
    std::copy(v, v + 3, gCrowd.sent);
    send();
}

void CROWD_GetAmbience(std::int32_t levels[3]) {
    std::copy(gCrowd.sent, gCrowd.sent + 3, levels);
}

void CROWD_SetReaction(std::int32_t reaction, bool hold) {
    gCrowd.sent[2] = level(reaction);
    send();
    gCrowd.hold = hold;
    if (hold)
        gCrowd.holdStart = nowMs();
}

void CROWD_StartChantAudio(std::int32_t kind) {
    if (!gCrowd.ready || kind == 'L' || gCrowd.chant)
        return;
    const std::int32_t values[5] = {0, std::clamp(kind, 0, 102), 0, 15000, 0};
    gCrowd.chant = AUDIO_StartEvent(AUDIO_NAME("C_ChantEvent"), values, 5);
    gCrowd.chantKind = kind;
}

void CROWD_StopChantAudio() {
    if (!gCrowd.ready || !gCrowd.chant)
        return;
    AUDIO_ReleaseSlot(gCrowd.chant);
    gCrowd.chantKind = -1;
}

bool CROWD_IsChanting() {
    return gCrowd.chant != nullptr;
}

bool CROWD_IsReady() {
    return gCrowd.ready;
}

void CROWD_ShutdownAmbience() {
    AUDIO_ReleaseSlot(gCrowd.ambience);
    AUDIO_ReleaseSlot(gCrowd.chant);
    gCrowd = Crowd{};
}

void CROWD_ResetTotals() {}
