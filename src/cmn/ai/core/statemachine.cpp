/*
 * Keeps one behaviour state machine per actor handle in a single array and moves each between
 * shared state objects. In a tick Update lets the current state aim and decide, and Move lets it
 * travel; the completion handlers bring an actor back to an idle state when his action ends. The
 * states must exist before the machines that point to them, and the machines must be bound to
 * actors before a state that needs its owner is entered. For saving, pointers are exchanged for
 * numbers through a static image.
 */
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/aistate.h"

#include <new>

#include "cmn/ai/airecords.h"
#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/fieldtable.h"
#include "lib/anim/anim_request.h"
#include "lib/platform/core/statevisitor.h"

namespace {
CAIStateMachine* s_machines = nullptr;

// The order matters: Exit still sees the old state as current, Aim already sees the new one, and
// the blend asked for beforehand takes effect before Enter. Entering the current state again runs
// its Exit and Enter too. The new state must not be null.
void leave(CAIStateMachine& m, CAIState* state) {
    m.previous = m.current;
    if (m.current)
        m.current->Exit(m);
    m.current = state;
    state->Aim(m);
    m.currentBlend = m.nextBlend;
    state->Enter(m);
}

CAIObject* actorOf(const CAnimCtrl* event) {
    const CAnimRequest* r = event ? event->request : nullptr;
    return r ? AI_GetObject(r->index) : nullptr;
}
} // namespace

void CAIStateMachine::ChangeState(CAIState* state) {
    requested = state;
    // A null state only drops a pending request; the current state stays.
    if (!state) {
        requested = nullptr;
        return;
    }
    leave(*this, state);
    // Cleared after the change, so a request made inside Exit, Aim or Enter does not survive it.
    requested = nullptr;
}

void CAIStateMachine::RequestState(CAIState* state) {
    if (!requested) {
        requested = state;
        return;
    }
    // A different request cancels the pending one without replacing it. Glide, brake, brake leaves
    // brake pending, and only a third brake enters it.
    if (requested == state && state)
        leave(*this, state);
    requested = nullptr;
}

CAIStateMachine* CAIStateMachine::ChangeToDefaultState() {
    if (CPlayAnimState* s = CPlayAnimState::Get())
        ChangeState(s);
    return this;
}

void CAIStateMachine::ChangeToIdle() {
    moveCallback = nullptr;
    if (owner && owner->kind == 1) {
        ChangeState(CGoalieIdleState::Get());
    } else {
        AITrajView tr = AI_Traj(owner);
        // A facing more than 90 degrees from the direction of travel means he moves backwards, so
        // he pivots instead of gliding.
        const bool about = CAngle::Magnitude(tr.Facing() - tr.Heading()) > kAnglePi / 2;
        ChangeState(about ? static_cast<CAIState*>(CPivotState::Get())
                          : static_cast<CAIState*>(CGlideState::Get()));
    }
    // Cleared again so that a callback set while the idle state was being entered does not stay.
    moveCallback = nullptr;
}

void CAIStateMachine::HoldAim() {
    requested = nullptr;
    // With no previous state, tests such as the stride's check for a slow start see none.
    previous = nullptr;
    // Lets three calls of Update pass without Aim for an actor with a controller; the fourth aims
    // again.
    if (SAIControl* c = owner ? AI_GetControlRecord(owner->handle) : nullptr)
        c->aimHold = 3;
}

void CAIStateMachine::PlayAnim(std::int32_t id, std::uint32_t flags, float rate, float start,
                               float blend, AnimCallback end, AIMoveCallback move) {
    // The current state carries out the play; without one the call is dropped.
    if (current)
        current->PlayAnim(*this, id, flags, rate, start, blend, end, move);
}

std::uint8_t CAIStateMachine::IsLocomotion() const {
    return current ? current->IsLocomotion() : 0;
}

bool CAIStateMachine::Refresh() {
    return current && current->Refresh(*this);
}

void CAIStateMachine::Update() {
    if (!current || !owner)
        return;
    SAIControl* c = AI_GetControlRecord(owner->handle);
    if (owner->controller < 0 || !c) {
        // An actor without a controller aims on every update, so a hold left over is ended at
        // once.
        if (c)
            c->aimHold = 0;
        current->Aim(*this);
        current->Update(*this);
        return;
    }
    // Tests the value before the decrement: a hold of 1 still skips Aim and leaves 0. At 0 the
    // decrement gives -1, which is put back to 0 below.
    const std::int32_t was = c->aimHold--;
    if (was > 0) {
        current->Update(*this);
        return;
    }
    c->aimHold = 0;
    current->Aim(*this);
    current->Update(*this);
}

void CAIStateMachine::Move() {
    // Handles 41 to 43 have owners and are updated, but are not moved from here.
    if (current && owner && owner->handle < 41)
        current->Move(*this);
}

CAIStateMachine* AI_GetStateMachine(int handle) {
    return s_machines && handle >= 0 && handle < AI_HANDLES ? &s_machines[handle] : nullptr;
}

bool AI_CreateStateMachines() {
    if (s_machines)
        return true;
    // The states come first because the machines below take their pointers.
    if (!AI_CreateBehaviourStates())
        return false;
    s_machines = new (std::nothrow) CAIStateMachine[AI_HANDLES];
    if (!s_machines)
        return false;
    // Assigned directly, so Enter does not run for this first state.
    for (int h = 0; h < AI_HANDLES; ++h)
        s_machines[h].current = CGlideState::Get();
    // Binding comes before the state changes below, so Enter finds an owner.
    AI_BindStateMachines(true);
    for (int h = 41; h <= 43; ++h)
        s_machines[h].ChangeState(CPlayAnimState::Get());
    return true;
}

void AI_BindStateMachines(bool bind) {
    if (!s_machines)
        return;
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIStateMachine& m = s_machines[h];
        // An actor's link is cleared only if it still leads to this machine, so a link to another
        // one is kept.
        if (m.owner && m.owner->stateMachine == &m)
            m.owner->stateMachine = nullptr;
        // Machines 44 to 46 never get an owner, and with bind false none does.
        m.owner = bind && h <= 43 ? AI_GetObject(h) : nullptr;
        if (m.owner)
            m.owner->stateMachine = &m;
    }
}

void AI_DestroyStateMachines() {
    AI_DestroyBehaviourStates();
    // Unbinding writes into the actors, so they must still exist when this is called. It has to
    // come before the array is freed.
    AI_BindStateMachines(false);
    delete[] s_machines;
    s_machines = nullptr;
}

void AI_ResetStateMachines() {
    AI_Trace("AI_ResetStateMachines");
    if (!s_machines)
        return;
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIStateMachine& m = s_machines[h];
        CAIObject* owner = m.owner;
        // Resets every field to its default without running Exit or Enter. The owner is saved
        // around it because the actor still points back to this machine.
        m = CAIStateMachine();
        m.owner = owner;
        m.current = CGlideState::Get();
    }
}

bool CHOREO_initialize() {
    // The choreography replay provider comes with the replay records.
    return AI_CreateStateMachines();
}

// Completion handlers

void AIACTION_EndNormally(CAnimCtrl* event) {
    // An event with another one after it is ignored, so only the last of a chain ends the action.
    if (!event || event->next)
        return;
    AIACTION_EndNormallyFor(actorOf(event));
}

void AIACTION_EndNormallyFor(CAIObject* a) {
    if (!a)
        return;
    // The idle state is entered first, so its Exit and Enter calls still see the flags, link and
    // solver node of the action.
    if (CAIStateMachine* m = AI_GetStateMachine(a->handle))
        m->ChangeToIdle();
    if (SAIControl* c = AI_GetControlRecord(a->handle))
        c->flags &= ~(AICTL_CONTACT_PENDING | AICTL_DEKE);
    AI_ClearLink(a);
    if (a->kind == 0 || a->kind == 1)
        a->solverNode = nullptr;
}

void AIACTION_EndOnFlag(CAnimCtrl* event) {
    if (event && !event->next && (event->flags & 0x200))
        AIACTION_EndNormally(event);
}

void AIACTION_EndOnTime(CAnimCtrl* event) {
    if (!event || event->next)
        return;
    // Ends the action once few enough frames are left: with an end time of 5, a 40 frame clip ends
    // it from frame 35 on.
    if (event->frameCount - event->currentFrame <= AI_GetTuning().actionEndTime)
        AIACTION_EndNormally(event);
}

void AIACTION_StoppageMotion(CAIObject* actor) {
    if (!actor)
        return;
    AITrajView tr = AI_Traj(actor);
    const float s = *tr.speed;
    const AICurrentAnim cur = AI_GetCurrentAnim(actor);
    const AITuning& t = AI_GetTuning();
    // Speed shrinks by a factor on each call until it is within the margin of the clip's own
    // speed; then the clip drives, which avoids a jump at the handover.
    if (s < cur.driveSpeed + t.stoppageDriveMargin) {
        AIMOTION_AnimDriven(actor);
        return;
    }
    tr.SetSpeed(s * t.stoppageSlowdown);
    AIMOTION_Step(actor);
}

void AIACTION_StoppageEnd(CAnimCtrl* event) {
    CAIObject* a = actorOf(event);
    if (!a || a->scriptDriven)
        return;
    // The busy flag drops on the first call, well before the clip needs to be over.
    if (SAIControl* c = AI_GetControlRecord(a->handle))
        c->flags &= ~AICTL_BUSY;
    // EndOnTime applies its own limit as well, so the smaller of the two end times decides. The
    // event cannot be null here, since actorOf would have given no actor.
    if (event->frameCount - event->currentFrame <= AI_GetTuning().stoppageEndTime)
        AIACTION_EndOnTime(event);
}

// The shared motion steps

void AIMOTION_Step(CAIObject* actor) {
    CAIStateMachine* m = actor ? AI_GetStateMachine(actor->handle) : nullptr;
    if (m)
        AI_StepWithRinkClamp(*m);
}

void AIMOTION_AnimDriven(CAIObject* actor) {
    if (!actor)
        return;
    // The animation's drive: its turn (not while a goalie holds a save
    // pose), its travel direction from the facing, and its speed.
    AITrajView tr = AI_Traj(actor);
    const AICurrentAnim cur = AI_GetCurrentAnim(actor);
    // Without a clip the actor just steps on with the heading and speed he has.
    if (cur.has) {
        const SAIControl* c = AI_GetControlRecord(actor->handle);
        if (!c || !(c->flags & AICTL_SAVE_POSE))
            tr.SetFacing(tr.Facing() + CAngle(cur.driveTurn));
        // Measured from the facing after the turn above. In a save pose the facing is held, but
        // the clip still sets the travel direction and speed.
        tr.SetHeading(tr.Facing() + CAngle(cur.driveDirection));
        tr.SetSpeed(cur.driveSpeed > 0 ? cur.driveSpeed : 0.0f);
    }
    AIMOTION_Step(actor);
}

// The motion host

namespace {
AIMotionHost s_defaultHost;
// Never null, as clearing the host puts the default back, so AI_MotionHost can return a reference.
// An installed host is not owned and must live until it is replaced.
AIMotionHost* s_host = &s_defaultHost;
} // namespace

AIMotionHost& AI_MotionHost() {
    return *s_host;
}

void AI_SetMotionHost(AIMotionHost* host) {
    s_host = host ? host : &s_defaultHost;
}

// The whole-state walk's image of the 47 machines: states and move callbacks
// by number, -1 none; the owners are the actors' bindings and stay.
namespace {
// Saved as one raw block, so the order and size of the fields are the saved layout. The assignment
// in AI_DescribeStateMachines fills them by position and must follow the same order.
struct MachineImage {
    std::int32_t current, requested, previous;
    float turnAngle, desiredHeading, facingAtExit, startFrame;
    std::int32_t word9;
    float endFrame;
    std::int32_t word11;
    float currentBlend, nextBlend;
    std::int32_t move;
};
} // namespace

void AI_DescribeStateMachines(CStateVisitor* visitor) {
    if (!s_machines)
        return;
    static MachineImage image[AI_HANDLES];
    static FieldTableReg reg;
    // The image is static, so its one field is registered on the first call and the table is
    // reused afterwards.
    if (reg.full.empty()) {
        const FieldDesc whole{FIELD_BLOCK, FIELD_WHOLE_ONLY, 0, sizeof image};
        FIELDTABLE_Register(&reg, &whole, 1);
    }
    // Saving fills the image before the visit; loading reads it after the visit has written it.
    if (visitor->Mode() == CStateVisitor::SAVE)
        for (int h = 0; h < AI_HANDLES; ++h) {
            const CAIStateMachine& m = s_machines[h];
            image[h] = {AISTATE_Number(m.current),
                        AISTATE_Number(m.requested),
                        AISTATE_Number(m.previous),
                        m.turnAngle.value,
                        m.desiredHeading.value,
                        m.facingAtExit.value,
                        m.startFrame,
                        m.word9,
                        m.endFrame,
                        m.word11,
                        m.currentBlend,
                        m.nextBlend,
                        AIMOVE_Number(m.moveCallback)};
        }
    visitor->PushObject("StateMachines", image);
    visitor->Visit(&reg);
    visitor->PopObject();
    if (visitor->Mode() != CStateVisitor::LOAD)
        return;
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIStateMachine& m = s_machines[h];
        const MachineImage& i = image[h];
        // States are put back directly, without Exit or Enter, because the rest of each machine is
        // restored with them.
        m.current = AISTATE_OfNumber(i.current);
        m.requested = AISTATE_OfNumber(i.requested);
        m.previous = AISTATE_OfNumber(i.previous);
        m.turnAngle.value = i.turnAngle;
        m.desiredHeading.value = i.desiredHeading;
        m.facingAtExit.value = i.facingAtExit;
        m.startFrame = i.startFrame;
        m.word9 = i.word9;
        m.endFrame = i.endFrame;
        m.word11 = i.word11;
        m.currentBlend = i.currentBlend;
        m.nextBlend = i.nextBlend;
        m.moveCallback = AIMOVE_OfNumber(i.move);
    }
}

// The move callbacks' names for the whole-state walk.
namespace {
AIMOVE_NAMED(AIMOTION_AnimDriven);
AIMOVE_NAMED(AIACTION_StoppageMotion);
} // namespace
