/*
 * Drives a skater's stick states from idle through wind-up and load to their holds, trying in each
 * to start a shooting move in the reception solver. States never switch directly: they set next,
 * and Step carries out the change. The armed flag ties it together: while 1 it pins the idle
 * state, and outside idle it lets TryStartShot call the solver. Release clears it, while a
 * person's request, a computer skater's draw or entering idle sets it again. TryStartShot returns
 * true both for a started move and for conditions that rule a shot out.
 */
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/core/aistate.h"

#include "cmn/ai/airecords.h"
#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/aiutil.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/rink.h"
#include "cmn/shell/gametimer.h"
#include "lib/platform/math/trig.h"

#include <cmath>

namespace {

// Tuning values of the machine.
constexpr float kWristChanceRange = 100.0f;
constexpr float kSlapChanceRange = 110.0f;
constexpr float kFarZoneFactor = 0.45f;
constexpr float kPoorAngleFactor = 0.35f;
constexpr float kDistanceOffsetFeet = 35.0f;
// Compared after an integer division by 4, so the working limit is 2 counted updates.
constexpr std::int32_t kHoldLimit = 10;
constexpr float kMotionDecay = 0.994f;
constexpr float kBlend = 3.0f;
constexpr float kNearlyDoneFrames = 4.0f;
constexpr std::int32_t kReleaseWait = 1980; // six ticks of the game timer

// Halves round upwards (2.5 gives 3, -2.5 gives -2). NaN becomes 0 and huge values are clamped
// first, because casting them to an integer would be undefined.
std::int32_t Nearest(float x) {
    if (!(x == x))
        return 0;
    const float r = std::floor(x + 0.5f);
    return r > 2.0e9f ? 2000000000 : r < -2.0e9f ? -2000000000 : static_cast<std::int32_t>(r);
}

std::int32_t Now() {
    return g_ZRVTimer.m_sim.GetRaw();
}

bool IsComputer(const CAIObject* a) {
    return a->controller < 0;
}

bool OwnsPuck(const CAIObject* a) {
    const tPuckActor* p = AI_GetPuck();
    return p && p->ownerHandle >= 0 && p->ownerHandle == a->handle;
}

// False when no animation plays, so a caller that must not wait forever has to test for that
// itself, as the recovery state does.
bool NearlyDone(const CAIObject* a) {
    AnimFrame f{};
    return a->GetCurrentAnim(&f) && f.length - f.frame <= kNearlyDoneFrames;
}

// Without a puck the answer is 4, which the wind-up state takes as a reason to go on to the load.
std::int32_t OctantToPuck(const CAIObject* a) {
    const tPuckActor* p = AI_GetPuck();
    if (!p)
        return 4;
    const CFVector3 at = AIOBJ_GetPosition(p);
    const float v[3] = {at.x, at.y, at.z};
    return CAIObject::GetOctantTo(a, v);
}

const CAIObject* AttackNet(const CAIObject* a) {
    const auto* b = CLASS_cast<const tThinkingBiped*>(a);
    return b ? b->GetAttackNet() : nullptr;
}

std::int32_t OctantToAttackNet(const CAIObject* a) {
    const CAIObject* net = AttackNet(a);
    if (!net)
        return 4;
    const CFVector3 at = AIOBJ_GetPosition(net);
    const float v[3] = {at.x, at.y, at.z};
    return CAIObject::GetOctantTo(a, v);
}

void Play(CAIObject* a, std::int32_t id) {
    a->PlayAnim(id, 1, 1.0f, 0.0f, kBlend, AIACTION_EndOnFlag, SHOOTMACHINE_Motion);
}

class ShootIdleState final : public CShootState {
public:
    void Exit(CShootMachine&) override {}
    void Enter(CShootMachine& m) override {
        // Entering idle always pins it and restarts the hold time, so a fresh Release is needed
        // before the next wind-up.
        m.armed = 1;
        m.armedTime = -1;
    }
    void Update(CShootMachine& m) override {
        // Here a true result from TryStartShot means stay, the reverse of the other states. Past
        // this test the puck's owner winds up, while a skater without it goes straight to the
        // load.
        if (m.armed || m.TryStartShot(1))
            return;
        m.next = OwnsPuck(m.owner) ? SHOOTMACHINE_WindUp() : SHOOTMACHINE_Load();
    }
};

std::int32_t ChooseWindUp(const CAIObject* a) {
    const CPlayerRole* r = ROLE_Get(a->handle);
    switch (OctantToAttackNet(a)) {
    case 0: {
        const CAIObject* net = AttackNet(a);
        const tPuckActor* p = AI_GetPuck();
        const Skater* s = SKATER_Get(a->handle);
        // 28224 is 168 squared, so the puck must lie within 168 units of the net, 3.5 feet at the
        // 48 units per foot that the shot rating uses.
        const bool near =
            net && p && AIUTIL_DistSqVec(AIOBJ_GetPosition(p), AIOBJ_GetPosition(net)) <= 28224.0f;
        // A posX of exactly 0 counts with the negative side.
        const bool side =
            r && s && ((r->posX > 0 && s->hand == 1) || (r->posX <= 0 && s->hand == 0));
        return near && side ? 248 : 250;
    }
    case 1:
        return r && (r->zoneFlags & 6) ? 248 : 250;
    case 2:
    case 3:
        return 248;
    default:
        return 250;
    }
}

// Returns -1 when no stance fits, which makes Enter leave the state: octants 4 to 7 with the puck,
// 5 and 6 without it.
std::int32_t ChooseLoad(const CAIObject* a) {
    const std::int32_t o = OctantToPuck(a);
    if (OwnsPuck(a))
        return o <= 3 ? 267 : -1;
    if (o == 0 || o == 1 || o == 7)
        return 546;
    if (o >= 2 && o <= 4)
        return 239;
    return -1;
}

class ShootWindUpState final : public CShootState {
public:
    void Exit(CShootMachine&) override {}
    void Enter(CShootMachine& m) override {
        // The shot is tried before any animation is chosen. ChooseWindUp never returns a negative
        // id, so leaving here always comes from TryStartShot.
        const std::int32_t anim = m.TryStartShot(1) ? -1 : ChooseWindUp(m.owner);
        if (anim < 0)
            m.OnPuckReleased();
        else
            Play(m.owner, anim);
    }
    void Update(CShootMachine& m) override {
        if (m.TryStartShot(1)) {
            m.OnPuckReleased();
            return;
        }
        // Octants 0 to 4 go on to the load; with the puck in 5 to 7 the skater waits in the
        // wind-up hold.
        if (NearlyDone(m.owner))
            m.next = OctantToPuck(m.owner) <= 4 ? SHOOTMACHINE_Load()
                                                : static_cast<CShootState*>(&m.windUpHold);
    }
};

class ShootLoadState final : public CShootState {
public:
    void Exit(CShootMachine&) override {}
    void Enter(CShootMachine& m) override {
        const std::int32_t anim = m.TryStartShot(2) ? -1 : ChooseLoad(m.owner);
        // Both a true TryStartShot and an unsuitable puck position end up here. Step has already
        // made this state current, so OnPuckReleased can pick recovery.
        if (anim < 0)
            m.OnPuckReleased();
        else
            Play(m.owner, anim);
    }
    void Update(CShootMachine& m) override {
        if (m.TryStartShot(2)) {
            m.OnPuckReleased();
            return;
        }
        if (NearlyDone(m.owner))
            m.next = &m.loadHold;
    }
};

class ShootRecoverState final : public CShootState {
public:
    void Exit(CShootMachine&) override {}
    void Enter(CShootMachine& m) override { Play(m.owner, 273); }
    void Update(CShootMachine& m) override {
        AnimFrame f{};
        // The missing animation is tested separately because NearlyDone reports false for it,
        // which would leave the skater stuck in recovery.
        if (!m.owner->GetCurrentAnim(&f) || NearlyDone(m.owner))
            m.OnPuckReleased();
    }
};

// The holds share their walk; only the filter and the animation differ.
void HoldEnter(CShootMachine& m, ShootHoldState& hold, std::int32_t mode, std::int32_t anim) {
    // Arming a computer skater first makes the TryStartShot below skip the ownership test and the
    // random draw and go to the solver. A person's flag stays as it is.
    if (IsComputer(m.owner)) {
        m.armed = 1;
        m.armedTime = -1;
    }
    if (m.TryStartShot(mode)) {
        m.OnPuckReleased();
        return;
    }
    hold.ticks = 0;
    Play(m.owner, anim);
}

void HoldUpdate(CShootMachine& m, ShootHoldState& hold, std::int32_t mode) {
    ++hold.ticks;
    // The shot is tried before the limit is applied, so the third counted update still gets its
    // attempt and then leaves the hold.
    if (m.TryStartShot(mode) || hold.ticks > kHoldLimit / 4) {
        m.OnPuckReleased();
        return;
    }
    // Only updates with a shot wanted count, so an unarmed person can stay in the stance without
    // running into the limit.
    if (m.armed == 0)
        hold.ticks = 0;
    // Naming the same state as next makes Step run its Exit and Enter again, which replays the
    // animation and zeroes the ticks.
    if (NearlyDone(m.owner))
        m.next = &hold; // the stance starts again
}

ShootIdleState* s_idle = nullptr;
ShootWindUpState* s_windUp = nullptr;
ShootLoadState* s_load = nullptr;
ShootRecoverState* s_recover = nullptr;

} // namespace

void ShootWindUpHoldState::Enter(CShootMachine& m) {
    HoldEnter(m, *this, 0, 249);
}
void ShootWindUpHoldState::Update(CShootMachine& m) {
    HoldUpdate(m, *this, 0);
}
void ShootLoadHoldState::Enter(CShootMachine& m) {
    HoldEnter(m, *this, 2, AI_HasPuck(m.owner) ? 268 : 547);
}
void ShootLoadHoldState::Update(CShootMachine& m) {
    HoldUpdate(m, *this, 2);
}

// Repeated calls only store the same addresses again. Those must stay stable, since IsIdle and
// OnPuckReleased recognise states by comparing pointers.
void SHOOTMACHINE_InitTables() {
    // Created once for the process; every machine points at them.
    static ShootIdleState idle;
    static ShootWindUpState windUp;
    static ShootLoadState load;
    static ShootRecoverState recover;
    s_idle = &idle;
    s_windUp = &windUp;
    s_load = &load;
    s_recover = &recover;
}

CShootState* SHOOTMACHINE_Idle() {
    if (!s_idle)
        SHOOTMACHINE_InitTables();
    return s_idle;
}
CShootState* SHOOTMACHINE_WindUp() {
    if (!s_windUp)
        SHOOTMACHINE_InitTables();
    return s_windUp;
}
CShootState* SHOOTMACHINE_Load() {
    if (!s_load)
        SHOOTMACHINE_InitTables();
    return s_load;
}
CShootState* SHOOTMACHINE_Recover() {
    if (!s_recover)
        SHOOTMACHINE_InitTables();
    return s_recover;
}

// Idle is also pending, so the first Step runs its Enter; the Exit before it does nothing.
CShootMachine::CShootMachine() : current(SHOOTMACHINE_Idle()), next(SHOOTMACHINE_Idle()) {}

CShootMachine& CShootMachine::operator=(const CShootMachine& o) {
    if (this == &o)
        return *this;
    // The holds are members of each machine, so a pointer to the source's hold becomes one to our
    // own; shared states are copied as they are. Without this the copy would run on the other
    // machine's ticks.
    auto map = [&](CShootState* s) -> CShootState* {
        if (s == &o.windUpHold)
            return &windUpHold;
        if (s == &o.loadHold)
            return &loadHold;
        return s;
    };
    current = map(o.current);
    next = map(o.next);
    armed = o.armed;
    armedTime = o.armedTime;
    windUpHold.ticks = o.windUpHold.ticks;
    loadHold.ticks = o.loadHold.ticks;
    owner = o.owner;
    return *this;
}

void CShootMachine::Step() {
    // An Enter may ask for a further change; it is taken before the update.
    while (next) {
        if (current)
            current->Exit(*this);
        // Both assignments must precede Enter: OnPuckReleased looks at current, and a change
        // requested by Enter would be lost if next were cleared afterwards. Idle and recovery
        // request none on entry, and every early exit leads to one of them, so the loop ends.
        current = next;
        next = nullptr;
        current->Enter(*this);
    }
    if (current)
        current->Update(*this);
}

// Only sets next. Called from an Enter, it takes effect within the same Step; from an Update, on
// the following one.
void CShootMachine::OnPuckReleased() {
    if (owner && owner->solverNode && owner->solverNode->kind == 0) {
        next = SHOOTMACHINE_Idle();
        return;
    }
    next = current == SHOOTMACHINE_Load() || current == &loadHold ? SHOOTMACHINE_Recover()
                                                                  : SHOOTMACHINE_Idle();
}

// Looks at current alone, so a pending change to idle does not count yet.
bool CShootMachine::IsIdle() const {
    return current == SHOOTMACHINE_Idle();
}

// The current state stays until the next Step, whose Exit call then clears a hold's ticks.
void CShootMachine::ResetAfterRestore() {
    next = SHOOTMACHINE_Idle();
    armed = 1;
    armedTime = -1;
}

bool CShootMachine::TryStartShot(std::int32_t mode) {
    CAIObject* a = owner;
    if (!a)
        return true;
    if (FACEOFF_GetSpotKind() > 1)
        return true;
    const tPuckActor* puck = AI_GetPuck();
    // Only an opposing carrier rules the shot out; a loose puck or one held by a teammate passes.
    if (puck && puck->ownerHandle >= 0) {
        const CAIObject* carrier = AI_GetObject(puck->ownerHandle);
        if (carrier && carrier->team != a->team)
            return true;
    }
    AnimFrame f{};
    if (!a->GetCurrentAnim(&f) || !a->CanReachPuck())
        return true;
    // A reception of kind 0 already under way must not be started a second time.
    if (a->solverNode && a->solverNode->kind == 0)
        return true;
    // An unarmed computer skater must own the puck and decides here whether to shoot. Persons, and
    // computer skaters already armed, skip this.
    if (IsComputer(a) && armed == 0) {
        if (!OwnsPuck(a))
            return true;
        const ShotRating r = SHOOTMACHINE_RateShot(a);
        const CPlayerRole* role = ROLE_Get(a->handle);
        const float scale = AI_GetTuning().shotpower;
        if (mode == 0 || mode == 2) {
            // In a hold or load, preference 1 arms without a draw. Any other preference has to
            // beat the shot line value: with a shotpower of 1 the draw is Random(110), and a
            // higher line value makes success rarer.
            if (r.preference == 1) {
                armed = 1;
                armedTime = -1;
            } else {
                const std::int32_t b = role ? Nearest(role->EvalShotLine(r.factor * 9.0f, 2)) : 0;
                const std::int32_t n = Nearest(kSlapChanceRange * scale);
                if (AIUTIL_Random(n) > b) {
                    armed = 1;
                    armedTime = -1;
                }
            }
        } else if (mode == 1 && r.preference == 1) {
            const std::int32_t b = role ? Nearest(role->EvalShotLine(r.factor * 9.0f, 1)) : 0;
            const std::int32_t n = Nearest(scale * kWristChanceRange);
            if (AIUTIL_Random(n) > b) {
                armed = 1;
                armedTime = -1;
            }
        }
    }
    if (armed != 1)
        return false;
    // If the solver finds nothing for the wind-up or load filter, the hold filter 0 is tried as
    // well. When both fail the result is false, so the state continues and the next update can try
    // again.
    if (AISOLVER_StartPuckReception(a, 1, mode))
        return true;
    return mode != 0 && AISOLVER_StartPuckReception(a, 1, 0);
}

ShotRating SHOOTMACHINE_RateShot(const CAIObject* skater) {
    ShotRating out;
    const CPlayerRole* r = skater ? ROLE_Get(skater->handle) : nullptr;
    const Skater* s = skater ? SKATER_Get(skater->handle) : nullptr;
    if (!r || !s)
        return out;
    const RinkDimensions& rink = AIARENA_Get();
    // More than 240 units (5 feet) short of the blue line there is no free choice: the shot is
    // either forced with a reduced factor or gets preference 0.
    if (r->posZ < rink.blueline - 240.0f) {
        if (r->nearOctants || (r->zoneFlags & 0x7400))
            out = {1, kFarZoneFactor};
        else if (std::fabs(r->posX) > rink.halfwidth - 480.0f)
            out = {1, kPoorAngleFactor};
        return out;
    }
    if (r->zoneFlags & 0x40) {
        const std::int32_t o = OctantToAttackNet(skater);
        // A missing net reads as octant 4 and so lands here too.
        if (o >= 3 && o <= 5)
            return {1, kPoorAngleFactor};
    }
    // A better rating lowers the factor: a scaled rating of 0.8 gives 0.6, and farOctants brings
    // that down to 0.5.
    out.factor = (1.0f - Skater::GetRatingScaled(s, 8, 0)) * 0.5f + 0.5f;
    if (r->farOctants)
        out.factor -= 0.1f;
    const float d = s->nodes[TEAMLIST_NET].distance;
    // Feet beyond 35, counted against one rating and for the other. At 45 feet (2160 units) it is
    // 10, so rating 4 must exceed rating 5 by more than 20 for preference 1; at 25 feet it is -10,
    // and rating 4 may trail by up to 19.
    const float o = (d - 48.0f * kDistanceOffsetFeet) / 48.0f;
    out.preference = static_cast<float>(Skater::GetRating(s, 4, 0)) - o >
                             static_cast<float>(Skater::GetRating(s, 5, 0)) + o
                         ? 1
                         : 2;
    return out;
}

void SHOOTMACHINE_Release(CAIObject* skater) {
    if (!skater)
        return;
    CShootMachine& m = skater->shoot;
    if (!m.IsIdle())
        return;
    const std::int32_t now = Now();
    // The first call starts the clock and later ones measure against it: started at 5000, a skater
    // without the puck is freed from 6980 on.
    if (m.armedTime < 0)
        m.armedTime = now;
    if (OwnsPuck(skater) || now - m.armedTime >= kReleaseWait)
        m.armed = 0;
}

void SHOOTMACHINE_ReleaseIfFree(CAIObject* skater) {
    const auto* c = CLASS_cast<const tCanSkate*>(skater);
    if (!c)
        return;
    // Computer and person-controlled skaters are locked by different bits of the same mask.
    const std::uint8_t bit = c->controller < 0 ? 0x2 : 0x1;
    if (c->actionMask & bit)
        return;
    SHOOTMACHINE_Release(skater);
}

void SHOOTMACHINE_RequestShot(CAIObject* skater, std::int32_t target) {
    (void)target; // the shot's target zone is kept by the shot code
    if (!skater || skater->kind != 0)
        return;
    // Works in any state: a stance tries the solver at its next update, while idle is pinned
    // again.
    skater->shoot.armed = 1;
    skater->shoot.armedTime = -1;
    Coach* c = COACH_Get(skater->team);
    if (c && c->oneTimerTimer <= 0) {
        c->SetOneTimerRequest(1);
        c->oneTimerTarget = static_cast<std::int8_t>(skater->controller);
    }
}

void SHOOTMACHINE_Motion(CAIObject* actor) {
    if (!actor)
        return;
    AITrajView tr = AI_Traj(actor);
    // The speed decays on each call, leaving about 55 percent after 100 calls.
    tr.SetSpeed(*tr.speed * kMotionDecay);
    CTactician* t = AI_GetTactician(actor->handle);
    CAIStateMachine* m = AI_GetStateMachine(actor->handle);
    // Only a skater without the puck is turned towards his target; the owner keeps his facing.
    if (!OwnsPuck(actor) && t && m && t->targetActor) {
        const CAngle want(MATH_atan2(t->target[0] - tr.position[0], t->target[2] - tr.position[2]));
        // The machine stores the whole remaining turn, while the facing moves by at most
        // steerDegrees per call.
        m->turnAngle = want - tr.Facing();
        const CAngle limit(AI_GetTuning().steerDegrees * kAngleDegree);
        tr.SetFacing(tr.Facing() + CAngle::ClampSigned(m->turnAngle, limit));
    }
    AIMOTION_Step(actor);
}

// The move callbacks' names for the whole-state walk.
namespace {
AIMOVE_NAMED(SHOOTMACHINE_Motion);
} // namespace
