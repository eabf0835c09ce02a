// The puck possession tracker and the possession code, which the match state
// keeps: the behaviour behind those records, on the actors' floor.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/matchstate.h"

// Writes the code to the match side, the puck's actor and the puck record, which must agree. The
// code is cut to 16 bits. Setting the same code twice makes the previous code equal to the current
// one.
void GAME_SetPuckOwner(std::int32_t code) {
    const auto c = static_cast<std::int16_t>(code);
    g_MatchSide.previousowner = g_MatchSide.puckowner;
    g_MatchSide.puckowner = c;
    if (tPuckActor* puck = AI_GetPuck())
        puck->possessionCode = c;
    // The record's state pair is what the goal record's one-timer byte reads.
    if (tPuck* record = PUCK_Get()) {
        record->previousstate = record->state;
        record->state = c;
    }
}

namespace {

// The actor's kind decides; the skater table is asked only when he has no actor.
bool IsGoalie(const Skater* s) {
    const CAIObject* a = AIOBJ_Get(s->handle);
    return a ? a->kind == 1 : SKATER_IsGoalie(s->handle);
}

// The carrier's actor lets the puck go, so the carrier record empties too.
void ReleaseCarriedPuck(Skater* s) {
    // The owner is compared first, so a puck that someone else holds is left alone. A holder
    // without an actor has the owner handle cleared directly. The tracker is reset in every case.
    const tPuck* p = PUCK_Get();
    const bool holds = p && p->owner == s->handle;
    if (CAIObject* a = holds ? AIOBJ_Get(s->handle) : nullptr)
        a->ReleasePuck(0);
    else if (holds)
        PUCK_SetOwnerHandle(-1);
    g_PuckPossession.Reset();
}

void LosePuck(Skater* s) {
    // Lifts the meter back from below zero. After this call the carrier is -1, so a caller must
    // stop working on the possession.
    s->puckcontrol = 0.0f;
    if (CAIObject* a = AIOBJ_Get(s->handle))
        a->pickupDelay = AI_GetTuning().lostPickupDelay;
    ReleaseCarriedPuck(s);
}
} // namespace

void CPuckPossession::OnReceived(Skater* skater) {
    if (!skater)
        return;
    // The previous carrier comes from the rules state, not from the carrier field. A reception
    // from a player of the same coach lets runframes go on, while frameswithpuck starts again for
    // each receiver.
    const Skater* previous = SKATER_Get(RULES().previouscarrier);
    carrier = skater->handle;
    frameswithpuck = 0;
    if (!previous || previous->ownCoach != skater->ownCoach)
        runframes = 0;
    const float base = AI_GetTuning().receptionBase;
    const float r = Skater::GetRatingScaled(skater, 8, 0);
    const bool flagged = skater->role && (skater->role->zoneFlags & 0x1000u) != 0;
    // With a base of 40 and a rating of 0.5 the meter starts at 60, or at 80 with the role flag.
    skater->puckcontrol = base + base * r + (flagged ? base * r : 0.0f);
    // A puck just dropped at a face-off lies free for whoever takes it.
    if (FACEOFF_GetSpotKind() == 6)
        skater->puckcontrol = 1.0f;
}

// Refills the carrier's meter first and then drains it by the pressure of near opponents, so the
// cap applies before the drain.
void CPuckPossession::Update() {
    Skater* s = SKATER_Get(carrier);
    if (!s)
        return;
    ++frameswithpuck;
    ++runframes;
    const float full = AI_GetTuning().fullMeter;
    // A goalie keeps a full meter and feels no pressure.
    if (IsGoalie(s)) {
        s->puckcontrol = full;
        return;
    }
    const SAIControl* control = AI_GetControl(s->handle);
    // No refill while the player's control is in action kind 7; the drain below still applies.
    if (!control || control->actionKind != 7) {
        s->puckcontrol += Skater::GetRatingScaled(s, 8, 0) * AI_GetTuning().meterRefill;
        if (s->puckcontrol > full)
            s->puckcontrol = full;
    }
    const float outer = AI_GetTuning().pressureOuter * 48.0f;
    const float inner = AI_GetTuning().pressureInner * 48.0f;
    const float drain = AI_GetTuning().pressureDrain;
    const int other = s->team == 1 ? 0 : 1;
    // The early break relies on the list running from the nearest opponent outwards.
    for (Skater* o = TEAMLIST_First(other, TEAMLIST_PUCK); o; o = TEAMLIST_Next(o, TEAMLIST_PUCK)) {
        const float d = TEAMLIST_Distance(o, TEAMLIST_PUCK);
        if (d >= outer)
            break;
        // Pressure is 100 at the inner distance or closer and falls to 0 at the outer one. With 48
        // and 144, an opponent at 96 gives 50, half his drain. The outer distance must be larger
        // than the inner one.
        const float f = (outer - (d > inner ? d : inner)) * 100.0f / (outer - inner);
        const float g = IsGoalie(o) ? drain : drain * Skater::GetRatingScaled(o, 11, 0);
        s->puckcontrol -= g * f * 0.01f;
        // Opponents add up, and the puck is lost only below zero; a meter of exactly 0 still holds
        // it.
        if (s->puckcontrol < 0.0f) {
            LosePuck(s);
            break;
        }
    }
}

void CPuckPossession::ReduceControl(float amount) {
    Skater* s = SKATER_Get(carrier);
    if (!s)
        return;
    s->puckcontrol -= amount;
    if (s->puckcontrol < 0.0f)
        LosePuck(s);
}

void CPuckPossession::ApplyHit(int kind) {
    Skater* s = SKATER_Get(carrier);
    if (!s || IsGoalie(s))
        return;
    const CAIObject* a = AIOBJ_Get(s->handle);
    // Within one frame of the end of a kind 0 solver node the hit has no effect. Without a current
    // animation the remainder counts as 0, so the hit is dropped too. Kind 4 skips this test.
    if (kind != 4 && a && a->solverNode && a->solverNode->kind == 0) {
        AnimFrame f{};
        const float left = a->GetCurrentAnim(&f) ? a->solverNode->endframe - f.frame : 0.0f;
        if (left >= -1.0f && left <= 1.0f)
            return;
    }
    const AITuning& t = AI_GetTuning();
    // A rating of 1 gives a factor of 1; a rating of 0 gives 1 plus half of the tuning value. Only
    // kinds 0, 1 and 11 use it.
    const float base = 1.0f + (1.0f - (0.5f + 0.5f * Skater::GetRatingScaled(s, 7, 0))) * t.F(359);
    float amount = 0.0f;
    switch (kind) {
    case 0:
        amount = t.F(351) * base;
        break;
    case 1:
        amount = t.F(352) * base;
        break;
    case 11:
        amount = t.F(360) * base;
        break;
    case 4:
        // Kind 4 takes its amount straight from the tuning, without the common scale at the end.
        ReduceControl(t.hitAmount4);
        return;
    case 2:
        amount = t.hitAmount2;
        break;
    case 3:
        amount = t.hitAmount3;
        break;
    case 5:
        amount = t.hitAmount5;
        break;
    case 6:
        amount = t.hitAmount6;
        break;
    case 7:
        amount = t.hitAmount7;
        break;
    case 8:
        amount = t.hitAmount8;
        break;
    case 9:
        amount = t.hitAmount9;
        break;
    case 10:
        amount = t.hitAmount10;
        break;
    default:
        break;
    }
    ReduceControl(amount * t.F(193));
}

float CPuckPossession::GetControl() const {
    // 0 can mean an empty meter or no carrier.
    const Skater* s = SKATER_Get(carrier);
    return s ? s->puckcontrol : 0.0f;
}

void CPuckPossession::Reset() {
    // The last carrier's own puckcontrol is not touched.
    carrier = -1;
    frameswithpuck = 0;
    runframes = 0;
    team = -1;
}
