/*
 * Steps the shoot machines and keeps the state that the match flow shares with the player AI: the
 * two puck lists, the two emotion codes and the strategy and fight-block globals. AIOBJ_ResetAll
 * creates the actors, then clears all of this together with their match-flow blocks. Reception and
 * shot orders are stored on the actor and reported to the trace sink. Animation requests go on to
 * the actor's state machine, and GetCurrentAnim looks at the running request first when it reads
 * the frame back.
 */
#include "cmn/ai/aiplayer.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/gamestate.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/matchstate.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/trig.h"

namespace {
TeamOrderList s_pucklists[2];
} // namespace

std::int32_t g_TeamAIStrategyCode = 0;
bool g_FightAIBlocked = false;

namespace {
std::int32_t s_emotion[2] = {0, 0};
} // namespace

// The loop ends only when an Enter leaves next null, so states must not keep asking for one
// another.
void CShootMachine::Step() {
    // An Enter may ask for a further change; it is taken before the update.
    while (next) {
        if (current)
            current->Exit(*this);
        current = next;
        // Cleared before Enter runs, so that a change requested inside Enter stays pending for the
        // next pass instead of being wiped.
        next = nullptr;
        current->Enter(*this);
    }
    if (current)
        current->Update(*this);
}

// With kCapacity at 8, a ninth push is dropped without notice to the caller.
void BehaviourQueue::Push(std::int32_t state) {
    if (count < kCapacity)
        states[count++] = state;
}

CAIObject* AIOBJ_Get(std::int32_t handle) {
    return AI_GetObject(handle);
}

void AIOBJ_ResetAll() {
    AI_InitObjects();
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIObject* a = AI_GetObject(h);
        if (!a)
            continue;
        // Assigns only the AIObjectPlay base, so links such as skater and stateMachine survive. It
        // also nulls shoot.owner, which is why the owner is set again straight after.
        static_cast<AIObjectPlay&>(*a) = AIObjectPlay();
        a->shoot.owner = a;
        if (h < AI_SKATER_HANDLES)
            a->team = static_cast<std::uint8_t>(h / AI_SKATERS_PER_TEAM);
    }
    s_pucklists[0] = TeamOrderList();
    s_pucklists[1] = TeamOrderList();
    g_TeamAIStrategyCode = 0;
    g_FightAIBlocked = false;
    s_emotion[0] = s_emotion[1] = 0;
}

// Any value other than 1 selects team 0's list, so no index reaches outside the array.
TeamOrderList& TEAMLIST_PuckList(int team) {
    return s_pucklists[team == 1 ? 1 : 0];
}

std::int32_t COACH_GetReceptionKind(const CAIObject* actor) {
    return actor->receptionKind;
}

// Gives true only when one-timer data (kind 0) is already held. Otherwise the order replaces the
// last one in reception and the answer is false.
bool AISOLVER_StartPuckReception(CAIObject* actor, std::int32_t kind, std::int32_t filter) {
    if (actor->solverNode && actor->solverNode->kind == 0)
        return true;
    actor->reception = {kind, filter};
    AI_Trace("AISOLVER_StartPuckReception", actor->handle);
    return false;
}

bool AISOLVER_StartPickup(CAIObject* actor) {
    if (actor->solverNode)
        return false;
    AI_Trace("AISOLVER_StartPickup", actor->handle);
    return false;
}

bool AIOBJ_IsReceivingPuck(const CAIObject* actor) {
    return actor->receiving;
}

void SHOT_Take(CAIObject* actor, std::int32_t powerclass, float charge) {
    actor->shotorder = {powerclass, charge};
    AI_Trace("SHOT_Take", actor->handle);
}

void AIOBJ_ShotFollowUp(CAIObject* actor) {
    AI_Trace("AIOBJ_ShotFollowUp", actor->handle);
}

void CShootMachine::OnPuckReleased() {
    AI_Trace("CShootMachine::OnPuckReleased", owner ? owner->handle : -1);
}

void SHOOTMACHINE_InitTables() {
    AI_Trace("SHOOTMACHINE_InitTables");
}

void AIOBJ_SetHumanControl(std::int32_t handle, bool on) {
    AI_Trace(on ? "AIOBJ_SetHumanControl on" : "AIOBJ_SetHumanControl off", handle);
}

bool AI_IsSpecialRole(std::int32_t) {
    return false;
}

std::int32_t AI_IndicatorRatingTest(std::int32_t, std::int32_t) {
    return 0;
}

float AI_GetPossessionGauge() {
    const Skater* carrier = SKATER_Get(g_PuckPossession.carrier);
    return carrier ? carrier->puckcontrol : 0.0f;
}

void CAIObject::PlayAnim(std::int32_t id, std::uint32_t flags, float rate, float start, float blend,
                         void (*end)(CAnimCtrl*), void (*move)(CAIObject*)) {
    // An actor without a state machine drops the request.
    if (CAIStateMachine* m = AI_GetStateMachine(handle))
        m->ChangeToDefaultState()->PlayAnim(id, flags, rate, start, blend, end, move);
}

// Only anim, rate, start and blend travel on; mode, onframe and realign stay behind in
// anim.request.
void CAIObject::PlayAnim(const AnimRequest& request) {
    anim.request = request;
    AI_Trace("CAIObject::PlayAnim", handle);
    PlayAnim(request.anim, 0, request.rate, request.start, request.blend, nullptr, nullptr);
}

bool CAIObject::GetCurrentAnim(AnimFrame* frame) const {
    // The animation request's node when it plays one; the match flow's own
    // record of the last play otherwise.
    const AICurrentAnim cur = AI_GetCurrentAnim(this);
    // Reaching the length counts as the last frame even without the done flag: frame 30 of 30
    // gives last = true.
    if (cur.has) {
        *frame = AnimFrame{cur.id, cur.frame, cur.done || cur.frame >= cur.length, cur.length};
        return true;
    }
    if (!anim.playing)
        return false;
    *frame = AnimFrame{anim.id, anim.frame, anim.frame >= anim.endframe, anim.endframe};
    return true;
}

void CAIObject::StopAction() {
    AI_Trace("CAIObject::StopAction", handle);
    CAIStateMachine* m = AI_GetStateMachine(handle);
    // Any state other than the animation one is left running.
    if (m && m->current == CPlayAnimState::Get())
        m->ChangeToIdle();
}

void PUCK_GiveTo(Skater* s) {
    AI_Trace("PUCK_GiveTo", s ? s->handle : -1);
}

std::int32_t AI_DrawPlay(Skater* s, int direction) {
    // A null skater becomes handle -1, which has no actor, so the answer is -1.
    const CAIObject* actor = AIOBJ_Get(s ? s->handle : -1);
    (void)direction;
    AI_Trace("AI_DrawPlay", s ? s->handle : -1);
    return actor ? actor->passtarget : -1;
}

void AI_FightLock(std::int32_t handle, bool on) {
    AI_Trace(on ? "AI_FightLock on" : "AI_FightLock off", handle);
}

void AI_FightUpdate(std::int32_t handle) {
    AI_Trace("AI_FightUpdate", handle);
}

void AI_OthersLeaveAction() {
    AI_Trace("AI_OthersLeaveAction");
}

bool AI_IsFightBlocked() {
    return g_FightAIBlocked;
}

void AI_TeamEmotion(std::int32_t code, int team) {
    if (team != 0 && team != 1)
        return;
    s_emotion[team] = code;
    AI_Trace("AI_TeamEmotion", team);
}

std::int32_t AI_GetTeamEmotion(int team) {
    return team == 0 || team == 1 ? s_emotion[team] : 0;
}

// Goalies by four of their ratings, skaters by four others.
bool Skater::IsElite(const Skater* s) {
    if (!s)
        return false;
    const CAIObject* actor = AIOBJ_Get(s->handle);
    const std::uint8_t* r = s->rating;
    const int sum =
        actor && actor->kind == 1 ? r[0] + r[2] + r[3] + r[12] : r[2] + r[5] + r[7] + r[12];
    return sum > 359;
}
