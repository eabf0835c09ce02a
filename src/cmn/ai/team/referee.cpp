/*
 * Moves the referee around the rink and gives him his part in the face-off. His role slot calls
 * REFEREE_RoleUpdate, and REFEREE_Update then acts on the refState byte of his role record: follow
 * the play, go to the drop point or go to centre ice. REFEREE_OnStoppage leaves the live state,
 * and REFEREE_OnPuckDrop, reached from the drop animation's event or from its handler, brings it
 * back. Reaching his place tells the match flow he is ready, and the puck is placed after that.
 * REFEREE_Init needs the roles already registered, since it creates his slot.
 */
#include "cmn/ai/team/referee.h"
#include "cmn/ai/core/flowcalls.h"
#include "cmn/ai/faceoffstate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/fightrecord.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/rink.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/defence/nd_defense.h"
#include "cmn/ai/team/movedispatch.h"
#include "cmn/ai/team/roles.h"
#include "lib/anim/anim_ctrl.h"
#include "lib/anim/player_banks.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/threads/msgchannel.h"

#include <cmath>

namespace {

constexpr float kSideX = 1824.0f;
constexpr float kCentreX = 720.0f;
constexpr float kEndBoards = 4800.0f;
// The two facings are radians, a quarter and three quarters of a turn.
constexpr float kHalfPi = 1.5707963f;
constexpr float kThreeHalfPi = 4.712389f;

CPlayerRole* refRole() {
    return ROLE_Get(AI_HANDLE_REFEREE);
}

tRefereeActor* refActor() {
    return AI_GetReferee();
}

// REFEREE_OnStoppage and REFEREE_CheckPuckPlacement both choose between centre ice and the spot
// with this test, so they must keep sharing it.
bool penaltyShotOrShootout() {
    return MATCH().clockstopped != 0 || GAME_IsShootout();
}

void setState(std::uint8_t s) {
    if (CPlayerRole* r = refRole())
        r->refState = s;
}

// A face-off waits for his drop. This match flow sets the face-off record up
// at the whistle, so the face-off must also have begun: until then he skates.
bool faceoffWaits() {
    // The range test relies on the order of the game state values, from the face-off's setup up to
    // the face-off itself.
    const std::int32_t state = GAMESTATE_Get();
    return FACEOFF_IsWaitingForDrop() && state >= GAME_STATE_FACEOFF_SETUP &&
           state <= GAME_STATE_FACEOFF;
}

CAIObject* puckActor() {
    return AI_GetPuck();
}

// Drops the result of the move. skateToCentre calls AIOBJ_MoveTo itself because it has to know
// when he arrives.
void moveTo(tCanSkate* a, float x, float z, int speedClass, int arriveMode, CAIObject* target) {
    AIOBJ_MoveTo(a, x, z, speedClass, arriveMode, 1, target, 1.0f);
}

// The cast keeps the low eight bits, so a mask of 3 becomes 0x30, and a second call shifts it out
// to 0.
void endAction(tCanSkate* a) {
    a->actionActive = 0;
    a->actionMask = static_cast<std::uint8_t>(a->actionMask << 4);
}

// Height is left as it is. Speed goes to zero so that his old skating does not carry him off the
// new point.
void putAt(tCanSkate* a, float x, float z, float facing) {
    AITrajView v = AI_Traj(a);
    v.position[0] = x;
    v.position[2] = z;
    v.SetSpeed(0.0f);
    v.SetFacing(CAngle(facing));
    v.SetHeading(CAngle(facing));
    AI_MirrorToRecord(a); // the record and facing follow
}

// Leaves refState alone. The calls in REFEREE_Update that must move on to REF_AT_SPOT follow it
// with REFEREE_CheckPuckPlacement.
void placeAtDrop(tCanSkate* a) {
    float x = 0, z = 0, f = 0;
    REFEREE_GetDropPosition(&x, &z, &f);
    putAt(a, x, z, f);
    AI_MatchFlow().SetRefereeReady();
    endAction(a);
    a->PlayAnim(404, 0x11, 1.0f, 0.0f, 6.0f, nullptr, nullptr);
    AIOBJ_StopFacingPuck(a);
}

void seatAtCentre(tCanSkate* a) {
    endAction(a);
    BENCH_PlaySitDown(a);
    AIOBJ_StopFacingPuck(a);
}

// Does not report him ready. That comes from skateToCentre, which REF_AT_CENTRE runs on the
// following updates.
void placeAtCentre(tCanSkate* a) {
    putAt(a, kCentreX, 0.0f, kThreeHalfPi);
    seatAtCentre(a);
}

// A result of 1 from the move counts as arrival. He then keeps the point he reached and just turns
// to the centre facing.
void skateToCentre(tCanSkate* a) {
    if (AIOBJ_MoveTo(a, kCentreX, 0.0f, 2, 0, 1, puckActor(), 1.0f) == 1) {
        putAt(a, AIOBJ_GetPosition(a).x, AIOBJ_GetPosition(a).z, kThreeHalfPi);
        AI_MatchFlow().SetRefereeReady();
        setState(REF_AT_CENTRE);
        seatAtCentre(a);
    }
}

// Picks a point near the side boards, 3840 behind or ahead of the puck along the rink, and a speed
// class from the distance to it. Around a face-off he holds a point near the spot instead.
void followPlay(tCanSkate* a) {
    const float halfWidth = AIARENA_Get().halfwidth;
    const CFVector3 r = AIOBJ_GetPosition(a);
    const Skater* carrier = AI_GetPuckCarrier();
    CAIObject* target =
        carrier && carrier->actor ? static_cast<CAIObject*>(carrier->actor) : puckActor();
    const std::int32_t spotKind = FACEOFF_GetSpotKind();
    // While a spot is set, and for REFEREE_HOLD_TICKS after the drop, he stands 288 in from the
    // boards on his own side and 576 from the spot toward the middle: a spot at z 3000 gives 2424,
    // one at -3000 gives -2424.
    if (spotKind != 0 || FACEOFF_GetTicksSinceDrop() < REFEREE_HOLD_TICKS) {
        const float sz = FACEOFF_GetSpotZ();
        const float x = r.x <= 0.0f ? -(halfWidth - 288.0f) : halfWidth - 288.0f;
        const float z = sz <= 0.0f ? sz + 576.0f : sz - 576.0f;
        moveTo(a, x, z, 2, 1, target);
        if (CTactician* t = AI_GetTactician(a->handle))
            t->arrivalLatch = 1;
        return;
    }
    const tPuck* puck = PUCK_Get();
    const CFVector3 p = puck ? CFVector3{puck->position[0], puck->position[1], puck->position[2]}
                             : CFVector3{0, 0, 0};
    // The attacking team's player nearest the net it attacks.
    const Coach* att = AI_GetPossessionCoach();
    const TeamLineup* lineup = att ? att->lineup : nullptr;
    const Skater* g = lineup ? SKATER_Get(lineup->lists[2].first) : nullptr;
    const auto* gb = g ? CLASS_cast<const tThinkingBiped*>(g->actor) : nullptr;
    // With no possession team or no such player, the attack is taken to run toward positive z and
    // gz stays 0.
    const bool d = gb ? gb->attacksPositive != 0 : true;
    const float gz = g && g->actor ? AIOBJ_GetPosition(g->actor).z : 0.0f;
    const bool sameSide = (r.x < 0.0f) == (p.x < 0.0f);
    // Normally he trails the attack. With d true, the puck at z 1000, gz 2000 and himself at 0, z
    // is -2840. Once he is past that player, past the goal line, or beyond the puck on its side,
    // he goes ahead instead: from 2500 he gets 4840.
    float z;
    if (d)
        z = (r.z > gz || r.z > RINK_GOALLINE || (r.z > p.z && sameSide)) ? p.z + 3840.0f
                                                                         : p.z - 3840.0f;
    else
        z = (r.z < gz || r.z < -RINK_GOALLINE || (r.z < p.z && sameSide)) ? p.z - 3840.0f
                                                                          : p.z + 3840.0f;
    // Comparing the puck's x with his own selects the boards, so he moves to the side away from
    // the puck. Deep in the attacking zone refx becomes 0, which keeps him on the side he already
    // has when the puck crosses.
    float refx = p.x;
    const float* attackFrame = AI_GetAttackFrame();
    const bool pastBlue = d ? r.z > RINK_BLUELINE : r.z < -RINK_BLUELINE;
    if (attackFrame && attackFrame[1] > RINK_BLUELINE && std::fabs(r.z) <= RINK_GOALLINE &&
        pastBlue)
        refx = 0.0f;
    float x = refx <= r.x ? halfWidth - 240.0f : 240.0f - halfWidth;
    // Near the ends z is held at 4560 either way and x comes in to 480 from the boards, which
    // rounds the corner. The 4840 above becomes 4560.
    if (z > kEndBoards - 240.0f || z < -(kEndBoards - 240.0f)) {
        z = z > 0.0f ? kEndBoards - 240.0f : -(kEndBoards - 240.0f);
        x = x < 0.0f ? -(halfWidth - 480.0f) : halfWidth - 480.0f;
    }
    const float dist = std::sqrt((x - r.x) * (x - r.x) + (z - r.z) * (z - r.z));
    // A distance of 2000 gives class 3, 1000 gives class 2 and 500 gives class 1.
    const int speedClass = dist > 1440.0f ? 3 : dist > 720.0f ? 2 : 1;
    const CTactician* t = AI_GetTactician(a->handle);
    // The live target follows the team defence's refresh cycle.
    if (DEFENCE_GetRefreshCounter() == 1 || !t) {
        moveTo(a, x, z, speedClass, 1, target);
        return;
    }
    // The order is renewed at its old point; only the speed class follows.
    moveTo(a, t->target[0], t->target[2], speedClass, 1, target);
}

// The animations' AI events: value 7 of the referee's drop animation drops
// the puck.
void onAIEvent(std::int32_t id, void*, std::int32_t high, std::int32_t low) {
    // The event value arrives in two halves. Masking the low half stops its sign bits from
    // overwriting the high one; high 0 and low 7 give 7.
    if (id == AI_HANDLE_REFEREE && ((high << 16) | (low & 0xFFFF)) == REFEREE_DROP_EVENT &&
        FACEOFF_GetSpotKind() == 4)
        REFEREE_OnPuckDrop();
}

} // namespace

void REFEREE_GetDropPosition(float* x, float* z, float* facing) {
    const float sx = FACEOFF_GetSpotX();
    *z = FACEOFF_GetSpotZ();
    // A spot at x 1000 puts him at 1192, one at -1000 puts him at -1192. A spot on the middle line
    // takes the second branch and gives -192.
    if (sx > 0.0f) {
        *x = sx + REFEREE_DROP_OFFSET;
        *facing = kThreeHalfPi;
    } else {
        *x = sx - REFEREE_DROP_OFFSET;
        *facing = kHalfPi;
    }
}

void REFEREE_Init() {
    Skater* s = SKATER_Get(AI_HANDLE_REFEREE);
    CPlayerRole* r = refRole();
    if (!s || !r)
        return;
    s->actor = AI_GetSkating(AI_HANDLE_REFEREE);
    if (s->actor)
        s->actor->skater = s;
    s->status = 2;
    r->skater = s;
    r->actor = s->actor;
    r->position = 255;
    r->refState = REF_LIVE;
    // The slots come from a fixed pool, so the previous game's slot goes back before a new one is
    // taken.
    if (r->strategy)
        ROLES_ReleaseSlot(r->strategy);
    r->strategy = ROLES_CreateSlot(r, 106);
    // Entries 1, 3, 7 and 8 are not written here and keep what they had.
    for (const int i : {0, 2, 4, 5, 6, 9, 10, 11, 12})
        s->current[i] = 10;
    s->current[13] = 0;
    s->sizeClass = 5;
    s->hand = 0;
    // Keyed by his handle, so a new game replaces the listener.
    EVAddHandler(AI_HANDLE_REFEREE, ANIMEVENT_ChannelOf("event.AI"), onAIEvent);
}

void REFEREE_Think() {
    const tRefereeActor* a = refActor();
    const CPlayerRole* r = refRole();
    // ROLES_Run returns at once on a null slot, so he stands idle if REFEREE_Init could not create
    // one.
    if (a && r && a->shown && !a->scriptDriven)
        ROLES_Run(r->strategy);
}

void REFEREE_RoleUpdate(RoleSlot* slot) {
    CPlayerRole* r = slot ? slot->owner : nullptr;
    if (r)
        REFEREE_Update(r, r->skater, r->actor);
}

void REFEREE_Update(CPlayerRole* role, Skater*, tCanSkate* a) {
    if (!role || !a)
        return;
    switch (role->refState) {
    case REF_TO_SIDE:
        moveTo(a, kSideX, 0.0f, 2, 0, puckActor());
        break;
    case REF_LIVE:
        followPlay(a);
        break;
    case REF_TO_SPOT:
        // Before the face-off waits for him he stays by the side during a fight or a hold, and
        // otherwise moves toward the drop point at speed class 1.
        if (!faceoffWaits()) {
            if (FIGHT_IsActive() || MATCH().refereehold) {
                moveTo(a, kSideX, 0.0f, 2, 0, puckActor());
            } else {
                float x = 0, z = 0, f = 0;
                REFEREE_GetDropPosition(&x, &z, &f);
                moveTo(a, x, z, 1, 0, puckActor());
            }
        } else if (MATCH().clockstopped) {
            placeAtCentre(a);
            role->refState = REF_AT_CENTRE;
        } else {
            // If the puck cannot be placed yet, the state stays REF_TO_SPOT and both calls repeat
            // on the next update.
            placeAtDrop(a);
            REFEREE_CheckPuckPlacement();
        }
        break;
    case REF_AT_SPOT:
        if (GAMESTATE_Get() == GAME_STATE_LIVE) {
            // Play went on without his drop (its animation event has no
            // receiver yet, or the face-off ended another way).
            role->refState = REF_LIVE;
            followPlay(a);
        } else if (!MATCH().refereeplaced) {
            // A cleared refereeplaced means that he must be placed and reported ready again.
            placeAtDrop(a);
            REFEREE_CheckPuckPlacement();
        } else if (FACEOFF_GetSpotKind() < 3) {
            float x = 0, z = 0, f = 0;
            REFEREE_GetDropPosition(&x, &z, &f);
            const CFVector3 p = AIOBJ_GetPosition(a);
            // Either axis is enough: 200 off in x puts him back, while 150 off in both leaves him
            // where he is.
            if (std::fabs(p.x - x) > REFEREE_DROP_OFFSET ||
                std::fabs(p.z - z) > REFEREE_DROP_OFFSET)
                placeAtDrop(a);
        }
        break;
    case REF_TO_CENTRE:
        if (faceoffWaits()) {
            placeAtCentre(a);
            role->refState = REF_AT_CENTRE;
        } else {
            skateToCentre(a);
        }
        break;
    case REF_AT_CENTRE:
        skateToCentre(a);
        break;
    default:
        break;
    }
}

void REFEREE_OnStoppage(std::int32_t kind) {
    tRefereeActor* a = refActor();
    if (a)
        a->whistleFlag = 0;
    // Kind 10 returns before the choice below, so it leads to the spot even in a shoot-out.
    if (kind == 10) {
        if (a) {
            a->actionActive = 1;
            a->actionKind = 1;
            a->actionMask = 3;
            a->actionTicks = 0;
        }
        setState(REF_TO_SPOT);
        return;
    }
    setState(penaltyShotOrShootout() ? REF_TO_CENTRE : REF_TO_SPOT);
}

void REFEREE_RaiseWhistleFlag(tCanSkate* referee) {
    if (auto* a = CLASS_cast<tRefereeActor*>(referee); a && !a->whistleFlag)
        a->whistleFlag = 1;
}

void REFEREE_ClearWhistleFlag(tCanSkate* referee) {
    if (auto* a = CLASS_cast<tRefereeActor*>(referee); a && a->whistleFlag)
        a->whistleFlag = 0;
}

bool REFEREE_IsWhistleRaised() {
    const tRefereeActor* a = refActor();
    return a && a->whistleFlag;
}

void REFEREE_SetLivePlay() {
    setState(REF_LIVE);
}

void REFEREE_CheckPuckPlacement() {
    // CheckPeriodEnd runs just when play is stopped, and a zero from it keeps both the puck and
    // the state unchanged.
    if (!GAME_IsPlayStopped() || AI_MatchFlow().CheckPeriodEnd(0) == 0)
        return;
    AI_MatchFlow().PlaceFaceoffPuck();
    setState(penaltyShotOrShootout() ? REF_TO_CENTRE : REF_AT_SPOT);
}

std::uint8_t REFEREE_GetState() {
    const CPlayerRole* r = refRole();
    // 0 is none of the REF_ values, so a caller can tell a missing record from a real state.
    return r ? r->refState : 0;
}

void REFEREE_StartPuckDrop(CAIObject* referee) {
    if (!referee)
        return;
    referee->PlayAnim(403, 0, 1.0f, 0.0f, 6.0f, REFEREE_DropHandler, nullptr);
    PUCK_SetVisible(true);
}

void REFEREE_DropForFaceoff(CAIObject* referee) {
    REFEREE_StartPuckDrop(referee);
}

// The drop animation's handler runs every animation step: a drop whose AI
// event never came (a bank without it) happens when the animation is done.
void REFEREE_DropHandler(CAnimCtrl* ctrl) {
    if (!ctrl || ctrl->next)
        return;
    // Frames count from 0, so a 30-frame animation is at its end from frame 29 on.
    if (ctrl->IsDone() || ctrl->currentFrame >= ctrl->frameCount - 1.0f)
        if (FACEOFF_GetSpotKind() == 4)
            REFEREE_OnPuckDrop();
}

// The match flow drops the puck before he goes live, and the state changes even when he has no
// actor.
void REFEREE_OnPuckDrop() {
    AI_MatchFlow().RefereeDrop();
    REFEREE_SetLivePlay();
    if (tRefereeActor* a = refActor())
        endAction(a);
}

// The animation callbacks' names for the whole-state walk.
namespace {
ANIMCALLBACK_NAMED(REFEREE_DropHandler);
} // namespace
