// The per-tick motion step of the skating actors.
#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aitrajectory.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/match/fight.h"
#include "cmn/ai/match/tick.h"
#include "cmn/ai/team/bench.h"
#include "cmn/ai/team/ctrlplayer.h"
#include "cmn/ai/team/defence/ccheck.h"
#include "cmn/ai/team/defence/cstickcheck.h"
#include "cmn/ai/team/pcld.h"
#include "lib/anim/player_request.h"
#include "lib/platform/core/fieldtable.h"
#include "lib/platform/threads/msgchannel.h"

namespace {
// 0 only while the state machines update and move; 1 before the first step, after a step and when
// a step is skipped.
std::int32_t s_motionDone = 1;

bool moving(const CAIObject* a) {
    return a && a->shown && a->renderActor;
}

// Input, pending action, order and look-at of one skating actor; then its
// animation advances by one tick.
void prepare(tCanSkate* a, bool fight) {
    CONTROL_UpdatePlayer(a);
    if (a->actionActive)
        AI_RunAction(a);
    if (a->pickupDelay > 0)
        --a->pickupDelay;
    if (CTactician* t = AI_GetTactician(a->handle))
        t->Update();
    EVSetTarget(a->handle, AI_Traj(a).position);
    CAnimRequest* request = AI_GetAnimRequest(a);
    if (!fight) {
        // The cast fails for a null request and for other request types; those get no look-at
        // target, but a request that exists is still updated below.
        if (auto* pr = dynamic_cast<CPlayerAnimRequest*>(request)) {
            const AICurrentAnim cur = AI_GetCurrentAnim(a);
            const tPuck* puck = PUCK_Get();
            // The head follows the puck only while the actor does not hold it and an unfinished
            // animation carries node flag 0x1000; otherwise the look-at goes to mode 2.
            if (!AI_HasPuck(a) && cur.has && !cur.done && (cur.nodeFlags & 0x1000) && puck)
                pr->lookAt.SetTargetPoint(puck->position, 1.0f);
            else
                pr->lookAt.SetMode2(1.0f);
        }
    }
    if (request)
        request->Update();
}
} // namespace

void AI_BeginTrajectorySteps() {
    // Covers every handle with a trajectory, shown or not, and must run before the first Move of
    // the tick.
    for (int h = 0; h < AI_HANDLES; ++h)
        if (CAIObject* a = AI_GetObject(h); a && a->trajectory)
            a->trajectory->BeginStep();
}

void AIMotionHost::StepTrajectories() {
    AI_BeginTrajectorySteps();
}

std::int32_t AI_GetMotionStepDone() {
    return s_motionDone;
}

void AI_MotionStep() {
    AIMotionHost& host = AI_MotionHost();
    // During a replay or a held scene nothing moves, but the step still reports itself as done.
    if (host.ReplayPlaying() || host.SceneHolding()) {
        s_motionDone = 1;
        return;
    }
    const bool fight = FIGHT_IsActive();
    // Every skating actor is prepared before the first state machine updates, so none decides
    // while others still lack this tick's input.
    for (int h = 0; h <= AI_HANDLE_REFEREE; ++h) {
        tCanSkate* a = AI_GetSkating(h);
        if (moving(a))
            prepare(a, fight);
    }
    s_motionDone = 0;
    host.StepTrajectories();
    for (int h = 0; h <= AI_HANDLE_REFEREE; ++h) {
        tCanSkate* a = AI_GetSkating(h);
        // An actor in a locked move skips Update but still gets its Move below.
        if (!moving(a) || AI_IsInLockedMove(a))
            continue;
        if (CAIStateMachine* m = AI_GetStateMachine(h))
            m->Update();
    }
    // Locked-move partners move before everyone else.
    for (int pass = 0; pass < 2; ++pass) {
        for (int h = 0; h < AI_HANDLES; ++h) {
            CAIObject* a = AI_GetObject(h);
            const SAIControl* c = AI_GetControlRecord(h);
            if (!moving(a) || !c)
                continue;
            const bool partner = (c->flags & AICTL_LOCK_PARTNER) != 0;
            // Pass 0 takes only lock partners and pass 1 only the others, so each actor moves
            // exactly once.
            if (partner != (pass == 0))
                continue;
            if (CAIStateMachine* m = AI_GetStateMachine(h))
                m->Move();
        }
    }
    s_motionDone = 1;
    // Mirrored once here after the moves, before PCLD_Step, and again after the body and stick
    // checks, before the puck update, so that each stage starts from records that follow the last
    // changes.
    AI_MirrorAllToRecords();
    PCLD_Step();
    for (int i = 0; i < 40; ++i) {
        CAIObject* a = AI_GetTeamEntry(i);
        const SAIControl* c = a ? AI_GetControlRecord(a->handle) : nullptr;
        if (!c)
            continue;
        if (c->flags & AICTL_BODY_CHECK)
            CCHECK_Step(a);
        if (c->flags & AICTL_STICK_CHECK)
            CSTICK_Step(a);
    }
    AI_MirrorAllToRecords();
    PUCK_Update();
    // The second net first.
    for (int h : {AI_HANDLE_NET_POS, AI_HANDLE_NET_NEG})
        if (CAIObject* net = AI_GetObject(h))
            if (auto* t = dynamic_cast<CNetTrajectory*>(net->trajectory)) {
                // The trajectory is updated first and its position then copied, so the net record
                // holds this tick's place.
                t->Update();
                if (tNet* record = NET_Get(h))
                    for (int i = 0; i < 3; ++i)
                        record->position[i] = (&t->position.x)[i];
            }
    DOORS_Update();
}

StateBlock MOTIONSTEP_State(int index) {
    return index == 0 ? StateBlock{&s_motionDone, sizeof s_motionDone} : StateBlock{};
}
