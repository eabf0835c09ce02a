#include "cmn/audio/commentary.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"

#include <cmath>

namespace {

constexpr float kNearLastTouch = 1920.0f;
constexpr float kNearPuck = 480.0f;
constexpr float kPaceRange = 2880.0f;
constexpr float kHurryRange = 1296.0f;

struct PlayState {
    std::int32_t context = 1;
    std::int32_t pace = 0;
    std::int32_t lock = 0;
    bool setting = false; // re-entry
};
PlayState gPlay;

// From (x, z) to the goal line at the nearer end.
float netDistance(float x, float z) {
    return std::hypot(x, RINK_GOALLINE - std::fabs(z));
}

bool nearNet(float x, float z, float limit) {
    return std::fabs(z) > RINK_BLUELINE && netDistance(x, z) < limit;
}

} // namespace

bool PBP_IsCommentaryOn() {
    return false;
}

bool PBP_IsSpeechStarted() {
    return false;
}

bool PBP_IsSpeechStreamIdle() {
    return true;
}

void PBP_ServiceSpeech() {}

void PBP_StartNextSpeech() {}

std::int32_t PBP_GetPlayContext() {
    return gPlay.context;
}

void PBP_SetPlayContext(std::int32_t context) {
    gPlay.context = context;
}

// The speech scheduler takes the pace from here once it is built.
void PBP_SetPace(std::int32_t pace) {
    if (gPlay.lock || gPlay.setting)
        return;
    gPlay.setting = true;
    gPlay.pace = pace;
    gPlay.setting = false;
}

std::int32_t PBP_GetPace() {
    return gPlay.pace & 0xFF;
}

void PBP_SetPaceLock(std::int32_t lock) {
    gPlay.lock = lock;
}

void PBP_ResetPlayState() {
    gPlay = PlayState{};
}

std::int32_t PBP_UpdatePlayContextTask(std::int32_t, std::int32_t) {
    if (GAME_IsShootout()) {
        gPlay.context = 2;
        return 0;
    }
    gPlay.context = 1;
    if (GAME_IsPlayStopped())
        return 0;
    if (nearNet(g_MatchSide.lasttouchx, g_MatchSide.lasttouchz, kNearLastTouch)) {
        gPlay.context = 2;
        return 0;
    }
    if (const tPuck* puck = PUCK_Get();
        puck && nearNet(puck->position[0], puck->position[2], kNearPuck))
        gPlay.context = 2;
    return 0;
}

std::int32_t PBP_UpdatePaceTask(std::int32_t, std::int32_t) {
    if (GAME_IsPlayStopped()) {
        PBP_SetPace(0);
        return 0;
    }
    const tPuck* puck = PUCK_Get();
    if (!puck)
        return 0;
    const float d = netDistance(puck->position[0], puck->position[2]);
    if (d >= kPaceRange) {
        const std::int32_t s = MATCH().secondsleft;
        PBP_SetPace((s >= 61 && s <= 64) || s < 10 ? 2 : 0);
        return 0;
    }
    // The actor table, not the record's link: null once the actors are gone.
    const tCanSkate* carrier = puck->owner >= 0 ? AI_GetSkating(puck->owner) : nullptr;
    if (!carrier || !carrier->trajectory)
        return 0;
    // Towards the goal he attacks: his z grows when he attacks the positive end.
    const bool forward = (carrier->trajectory->velocity.z > 0) == (carrier->attacksPositive != 0);
    PBP_SetPace(forward ? (d < kHurryRange ? 2 : 1) : 0);
    return 0;
}
