/*
 * Runs a face-off as a phase counter in the match state, advanced by one update call per tick.
 * Set-up enters phase 1, where the teams gather; phase 2 holds them lined up, phase 3 asks the
 * referee for the drop and phase 4 waits for it. The drop itself sets phase 5 from outside the
 * update, and phase 6 begins once the puck is low enough for the draw to be won. Completion
 * returns the phase to 0 and play to live. One timer serves all phases, counting up to the drop
 * and down after it.
 */
#include "cmn/ai/match/faceoff.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/events/broadcaster.h"
#include "cmn/ai/events/cues.h"
#include "cmn/ai/match/ctrlassign.h"
#include "cmn/ai/match/gameflow.h"
#include "cmn/ai/match/gamestate.h"
#include "cmn/ai/match/rules.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/referee.h"
#include "cmn/ai/team/strat_faceoff.h"
#include "cmn/gameinterface/gamedata.h"

#include <cmath>

namespace {

// Ticks the face-off waits in its drop phase before the puck falls anyway.
constexpr std::int32_t kDropWaitTicks = 240;
// Ticks the puck lies on the ice before a draw that never played is ended.
constexpr std::int32_t kDrawWaitTicks = 240;

FaceoffRecord& R() {
    return MATCH().faceoff;
}

// A choice of -1 keeps an AI centre from starting a draw, since TFACE_StartDraw refuses values
// outside 0..6. The undecided winner lets the next puck-take mark decide.
void ResetDraw() {
    DrawRecord& d = MATCH().draw;
    d.choice[0] = d.choice[1] = -1;
    d.direction[0] = d.direction[1] = 0;
    d.winner = DRAW_UNDECIDED;
    d.pad = 0;
}

void PlaceLineups() {
    AI_PlaceLineupsOnIce();
}

void RaiseLinedUp() {
    FaceoffLinedUpEvent e{};
    for (int side = 0; side < 2; ++side) {
        const Coach* c = COACH_Get(side);
        e.handle[side] = c->line[13] != -1 ? c->line[13] : c->line[12];
    }
    ZRVBC_DispatchPayload(EV_FACEOFF_LINEDUP, &e);
}

} // namespace

// The face-off count is left alone here, so a new game has to set it separately.
void FACEOFF_Setup(bool keepspot) {
    FaceoffRecord& r = R();
    if (!keepspot) {
        r.column = 1;
        r.row = 2;
    }
    r.phase = 1;
    r.waiting = 0;
    r.timer = 0;
    ResetDraw();
}

void FACEOFF_NewGame() {
    FACEOFF_Setup(false);
    R().count = 1;
}

int FACEOFF_RequiredInPosition(const Coach* c) {
    // The face-off roles count skaters only: the goalie is placed uncounted.
    int n = 0;
    // An empty slot lowers the number, so a short line is not waited for.
    for (int slot = 0; slot < 7; ++slot) {
        const std::int32_t h = c->line[COACH_LINE_SLOT0 + slot];
        if (h != -1 && !AI_IsGoalie(SKATER_Get(h)))
            ++n;
    }
    return n;
}

void FACEOFF_Update() {
    FaceoffRecord& r = R();
    // Counting from 0, the sixth call completes the face-off.
    if (MATCH().clockstopped) {
        // A penalty shot or shoot-out attempt: no draw.
        if (++r.timer > 5)
            FACEOFF_Complete();
        return;
    }
    Coach* c0 = COACH_Get(0);
    Coach* c1 = COACH_Get(1);
    switch (r.phase) {
    case 1: {
        const int need0 = FACEOFF_RequiredInPosition(c0);
        const int need1 = FACEOFF_RequiredInPosition(c1);
        if ((c0->faceoffWord >= need0 && c1->faceoffWord >= need1) || r.waiting) {
            PlaceLineups();
            AI_ResetFaceoffHelpers();
            FACEOFF_TeamStrategy();
            r.phase = 2;
            r.timer = 0;
            RULES_ResetForFaceoff();
            CTRLASSIGN_Update();
            // Raised last, so subscribers find the teams placed and phase 2 set.
            RaiseLinedUp();
        } else {
            // The tallies start over after each failed test, so they must reach the needed numbers
            // afresh before the next call.
            c0->faceoffWord = c1->faceoffWord = 0;
            if (++r.timer > 200) {
                // Teams that never get in position are placed; the next tick goes on.
                PlaceLineups();
                c0->faceoffWord = need0;
                c1->faceoffWord = need1;
            }
        }
        break;
    }
    case 2:
        r.waiting = 0;
        if (++r.timer > 60)
            r.phase = 3;
        break;
    case 3:
        // Phase 3 lasts a single update, so the drop is requested once.
        AI_RefereeDropPuck();
        r.phase = 4;
        break;
    // Entered at 61, the timer passes -240 on the 302nd call; an earlier referee-ready call enters
    // lower and waits less.
    case 4:
        // The drop comes from the referee's animation; one that is missing or
        // never reaches its drop must not hold the face-off for ever. The
        // timer entered this phase at 61 or less.
        if (--r.timer < -kDropWaitTicks)
            REFEREE_OnPuckDrop();
        break;
    case 5: {
        // The falling timer also serves the draw code: below -20 a human centre who has not drawn
        // gets an automatic draw.
        --r.timer;
        const tPuck* puck = PUCK_Get();
        // A winner can be decided only in phase 6, so a take mark reached while the puck is still
        // at height 24 or above does not count. The timer restarts to give the draw its own full
        // wait.
        if (puck && puck->position[1] < 24.0f) {
            r.phase = 6;
            r.timer = 0;
        }
        break;
    }
    case 6:
        // The draw ends through its animation's frames; one whose animation
        // is missing from the bank must not hold the face-off for ever.
        if (--r.timer < -kDrawWaitTicks)
            TFACE_EndUnplayedDraw();
        break;
    default:
        break;
    }
}

// The puck lies hidden and unowned at the spot until FACEOFF_RefereeDrop shows it and clears the
// out-of-play count set here.
void FACEOFF_PlacePuck() {
    tPuck* puck = PUCK_Get();
    if (!puck)
        return;
    AI_ClearPuckCarrier();
    PUCK_SetOwnerHandle(-1);
    const float spot[3] = {FACEOFF_GetSpotX(), 0.0f, FACEOFF_GetSpotZ()};
    const float still[3] = {0.0f, 0.0f, 0.0f};
    PUCK_Place(spot, still);
    puck->visible = 0;
    MATCH().refereeplaced = 1;
    if (!MATCH().clockstopped)
        puck->outofplay = 1000;
}

void FACEOFF_RefereeDrop() {
    tReferee& ref = REFEREE_Get();
    if (ref.delay < 30)
        ref.delay = 30;
    tPuck* puck = PUCK_Get();
    if (puck) {
        PUCK_SetOwnerHandle(-1);
        // A random 3 gives a vertical speed of -8; the sideways parts stay zero, so the puck falls
        // straight from the hand.
        const float drop[3] = {0.0f, -static_cast<float>(5 + AIUTIL_Random(8)), 0.0f};
        PUCK_Place(ref.hand, drop);
        puck->visible = 1;
        puck->outofplay = 0;
    }
    R().phase = 5;
}

// Phase 0 is set before live play and the event, so their code no longer sees a face-off running.
// The count rises after the event, whose subscribers still read this face-off's number. Without a
// puck the event carries 0, 0.
void FACEOFF_Complete() {
    FaceoffRecord& r = R();
    ENGINE_ClearFaceoffFlags();
    COACH_FinishFaceoff();
    r.phase = 0;
    GAMEFLOW_ToLivePlay();
    r.droptick = MATCH().framecounter;
    FaceoffOutcomeEvent e{};
    if (const tPuck* puck = PUCK_Get()) {
        e.x = puck->position[0];
        e.z = puck->position[2];
    }
    ZRVBC_DispatchPayload(EV_FACEOFF_COMPLETE, &e);
    r.waiting = 0;
    ++r.count;
    CUE_Post(CueStory{32});
}

int FACEOFF_GetZoneForTeam(const Coach* c) {
    const float x = FACEOFF_GetSpotX();
    const float z = FACEOFF_GetSpotZ();
    // A spot exactly on the blue line is neutral. Beyond it at positive z, a team attacking in
    // direction 1 gets 0 and one attacking the other way gets 3.
    if (z > RINK_BLUELINE || z < -RINK_BLUELINE) {
        const bool attacked = (z > 0) == (Coach::AttackDirection(c) == 1);
        return attacked ? 0 : 3;
    }
    if (x == 0.0f && z == 0.0f)
        return 1;
    return 2;
}

// A spot at x 0 is the strong side for neither direction.
bool FACEOFF_IsStrongSide(const Coach* c) {
    const float x = FACEOFF_GetSpotX();
    return Coach::AttackDirection(c) == 1 ? x > 0 : x < 0;
}

// The team's strategies are two three-bit fields of one word. For example, 0x18000000 gives
// attacking 3, so an attacking-zone spot yields 7, or 17 on the strong side. Values 0 and 1 take
// the zone's default, and the centre spot ignores both strategy and side.
void FACEOFF_ChooseFormation(Coach* c) {
    const int team = c->team == 1 ? 1 : 0;
    const std::uint32_t word = g_GameData.team[team].wordD;
    const std::uint32_t attacking = (word >> 27) & 7;
    const std::uint32_t defending = (word >> 24) & 7;
    const int strong = FACEOFF_IsStrongSide(c) ? 10 : 0;
    int kind;
    switch (FACEOFF_GetZoneForTeam(c)) {
    case 0:
        kind = attacking == 2 ? 5 : attacking == 3 ? 7 : attacking == 4 ? 9 : attacking > 4 ? 1 : 3;
        kind += strong;
        break;
    case 2:
        kind = (attacking == 4 ? 2 : 1) + strong;
        break;
    case 3:
        kind = defending == 2   ? 6
               : defending == 3 ? 8
               : defending == 4 ? 10
               : defending > 4  ? 1
                                : 4;
        kind += strong;
        break;
    default:
        kind = 0;
        break;
    }
    c->faceoffSpotCode = kind;
}

void FACEOFF_SetRefereeReady() {
    // The phase test keeps an early call from skipping the line-up and a late one from repeating
    // the drop.
    if (R().phase == 2)
        R().phase = 3;
}
