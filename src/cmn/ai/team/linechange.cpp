/*
 * Drains and restores the players' energy tick by tick, and answers the line-change queries with
 * fixed replies such as no lines, no change under way and no manual side. LINECHG_AdvanceTickPhase
 * moves drainPhase and the ice time on; draining and recovery read that phase, and
 * LINECHG_GetFatigueChance turns the ice time into a chance that slows recovery.
 */
#include "cmn/ai/team/linechange.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/gameopt.h"
#include "cmn/ai/match/clock.h"
#include "cmn/ai/matchstate.h"

#include <algorithm>

std::int32_t LINECHG_GetAvailableSkater(int, std::int32_t handle) {
    return handle;
}

void LINECHG_GetLines(int, std::int32_t* out28) {
    std::fill(out28, out28 + 28, -1);
}

void LINECHG_GetOffIceLists(int, std::int32_t* out22) {
    std::fill(out22, out22 + 22, -1);
}

bool LINECHG_IsChanging() {
    return false;
}

const Skater* LINECHG_GetOpposingGoalie(int) {
    return nullptr;
}

bool LINECHG_IsManualSide(int) {
    return false;
}

namespace {
constexpr std::int32_t kFullEnergy = 4096;

bool AtRest(std::int32_t handle) {
    const CTactician* t = AI_GetTactician(handle);
    return !t || t->speedClass == 0;
}
} // namespace

void LINECHG_AdvanceTickPhase(Skater* player) {
    if (!player)
        return;
    player->drainPhase = player->drainPhase >= 3 ? 0 : player->drainPhase + 1;
    ++player->shiftTicks;
}

void LINECHG_DrainEnergy(CAIObject* actor) {
    const AITuning& tuning = AI_GetTuning();
    if (!actor || !tuning.fatigue || GAME_IsPlayStopped() || CLOCK_IsStopped())
        return;
    const std::int32_t handle = actor->handle;
    if (handle < 0 || handle >= 40 || SKATER_IsGoalie(handle))
        return;
    Skater* s = SKATER_Get(handle);
    const CTactician* t = AI_GetTactician(handle);
    if (!s || !t || t->speedClass == 0 || LINECHG_IsManualSide(handle / 20))
        return;
    // Phase 0 drains for certain; in the other phases fatiguerate is the percent chance.
    if (s->drainPhase != 0 && AIUTIL_Random(100) >= tuning.fatiguerate)
        return;
    std::int32_t amount = t->speedClass == 3                           ? 6
                          : (t->speedClass == 1 || t->speedClass == 2) ? 3
                                                                       : 0;
    const std::uint32_t level = GAMEOPT_GetWord() & 3;
    amount += level == 2 ? 1 : level == 3 ? 2 : 0;
    // The amounts are per tick, so a rate of 21 or more halves them. Speed class 3 at level 3
    // loses (6 + 2) / 2 = 4.
    if (CLOCK_GetTicksPerSecond() >= 21)
        amount /= 2;
    s->SetEnergy(s->energy - amount);
}

std::int32_t LINECHG_GetFatigueChance(const Skater* player) {
    const std::int32_t period = MATCH().period;
    if (!player || period <= 0)
        return 0;
    const int minutes = GAMEOPT_GetClockSpeed() + 5;
    const float factor = minutes == 5    ? 4.0f
                         : minutes == 10 ? 2.0f
                         : minutes == 15 ? 1.3333334f
                                         : 1.0f;
    // The factor scales a shorter period up. In a 10-minute period 2, 14400 ticks give 12 * 2 / 2
    // = 12, which falls in the 20 percent step.
    const float t = static_cast<float>(player->shiftTicks) * (1.0f / 1200.0f) * factor /
                    static_cast<float>(period);
    return t < 5 ? 0 : t < 10 ? 10 : t < 15 ? 20 : 30;
}

void LINECHG_RecoverEnergy() {
    if (GAME_IsPlayStopped())
        return;
    const AITuning& tuning = AI_GetTuning();
    for (int team = 0; team < 2; ++team) {
        const bool manual = LINECHG_IsManualSide(team);
        for (int i = 0; i < 20; ++i) {
            Skater* s = SKATER_Get(team * 20 + i);
            if (!s)
                continue;
            if (manual) {
                if (s->energy < kFullEnergy)
                    s->SetEnergy(kFullEnergy);
                continue;
            }
            if (s->place != 0) {
                if (AIUTIL_Random(100) < tuning.recoveryrate)
                    s->SetEnergy(s->energy + 2);
                // This and the next roll end the player's turn, so he misses the resting point at
                // the bottom too. A failed rating roll falls through to it instead. A tick can
                // therefore bring at most 2 + 2 = 4.
                if (AIUTIL_Random(100) < 33)
                    continue;
                if (AIUTIL_Random(100) < LINECHG_GetFatigueChance(s))
                    continue;
                if (AIUTIL_Random(100) <= Skater::GetRating(s, 12, 0)) {
                    s->SetEnergy(s->energy + 2);
                    continue;
                }
            }
            if (s->drainPhase == 0 && AtRest(s->handle))
                s->SetEnergy(s->energy + 1);
        }
    }
}

void LINECHG_RestoreAllEnergy() {
    for (int h = 0; h < 40; ++h)
        if (Skater* s = SKATER_Get(h))
            s->SetEnergy(kFullEnergy);
}
