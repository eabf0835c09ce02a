/*
 * Builds, resets, restores and destroys the AI's actors, and holds the tables that find them by
 * handle or by team and index. AI_InitObjects makes the whole set in heap blocks and fills the
 * handle table only once all of them exist; AI_DestroyObjects detaches what points at the actors
 * before freeing them. A new game runs Reset and then Init on the actors, a restored one runs
 * Reinit, and both end by letting the match records place them. Puck ownership is shared by the
 * puck actor, the tPuck record and g_PuckPossession, which SetOwnerHandle updates together.
 */
#include "cmn/ai/core/aiobject.h"
#include "cmn/ai/core/flowcalls.h"
#include "cmn/ai/core/teamcalls.h"

#include "cmn/ai/core/aiactor.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/aistate.h"
#include "cmn/ai/core/locomotion.h"
#include "cmn/ai/core/onice.h"
#include "cmn/ai/core/suspension.h"

#include <new>
#include <vector>

#include "cmn/ai/airecords.h"
#include "cmn/ai/aitrace.h"
#include "cmn/ai/core/motiontemp.h"
#include "cmn/ai/core/nettrajectory.h"
#include "cmn/ai/core/puckphys.h"
#include "cmn/ai/core/pucktrajectory.h"
#include "cmn/ai/core/shotrecord.h"
#include "cmn/ai/core/skeltrajectory.h"
#include "cmn/ai/core/statemachine.h"
#include "cmn/ai/core/tactician.h"
#include "cmn/ai/core/teamlist.h"
#include "cmn/ai/core/tension.h"
#include "cmn/ai/core/twoplayeranim.h"
#include "cmn/ai/faceoffstate.h"
#include "cmn/ai/flowstate.h"
#include "cmn/ai/matchstate.h"
#include "cmn/ai/physics/bodycoll.h"
#include "cmn/ai/statevisitor.h"
#include "cmn/render_zqgl/actors/renderactor.h"
#include "cmn/shell/gametimer.h"
#include "lib/geomlib/physics.h"
#include "lib/platform/math/angle.h"
#include "lib/platform/math/trig.h"
#include "lib/platform/memory/heap.h"
#include "lib/platform/memory/mem.h"

namespace aiobject_tables {
CAIObject* actors[AI_HANDLES] = {};
// Filled in creation order, not by handle: the two teams' twenty players each, then referee,
// coaches, crowd, nets and puck.
CAIObject* byteam[kTeamEntries] = {};
tCanSkate* skating[kSkating] = {};
} // namespace aiobject_tables

namespace {
// References, not copies: what is written through these names is what readers of aiobject_tables
// see.
CAIObject* (&s_main)[AI_HANDLES] = aiobject_tables::actors;
CAIObject* (&s_byteam)[aiobject_tables::kTeamEntries] = aiobject_tables::byteam;
tPlayer* s_players[40] = {};
tCanSkate* (&s_skating)[aiobject_tables::kSkating] = aiobject_tables::skating;
tSkater* s_skaters[2][18] = {};
// A team's twenty handles are 18 skaters followed by 2 goalies, so handle 38 is s_goalies[1][0].
tGoalie* s_goalies[2][2] = {};
tNetActor* s_nets[2] = {};
tRefereeActor* s_referee = nullptr;
tPuckActor* s_puck = nullptr;
int s_failafter = 0;

// Actors live in the program's heap, inside the arena, so that their
// members have 32-bit addresses.
template <class T> T* make(std::uint8_t handle) {
    if (s_failafter > 0 && --s_failafter == 0)
        return nullptr;
    // Pool heaps align small blocks to 4 only.
    static_assert(alignof(T) <= 16);
    void* block = MEM_alloc("AIObject", sizeof(T), HEAP_LARGEALIGN);
    return block ? new (block) T(handle) : nullptr;
}

// The counterpart of make: the object was built by placement new in a MEM_alloc block, so its
// destructor is called by hand and the block goes back through MEM_freebuffer. Null is accepted,
// which lets a partly built set be torn down.
void destroy(CAIObject* a) {
    if (!a)
        return;
    a->~CAIObject();
    MEM_freebuffer(a);
}

// The heaps are forgotten only after the actors in them have ended.
class CActorMemory : public IMemResetListener {
public:
    void OnMemReset() override { AI_DestroyObjects(); }
};
CActorMemory s_actormemory;

// Team 2, which CAIObject::Reinit gives to handles from 40 up, has no coach and yields null. So
// does either team until AI_InitObjects has filled s_main.
tCoach* coachOf(std::uint8_t team) {
    return team < 2 ? AI_GetCoachActor(team) : nullptr;
}

float length3(const float v[3]) {
    return MATH_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Each normal is the edge's unit direction turned a quarter in the ice plane: (x, z) becomes (-z,
// x). With the corner order used by both reach builders the normals point out of the triangle;
// swapping two corners would turn them inward. An edge of zero length gets a zero normal.
void edgeNormals(ReachVertex zone[3]) {
    for (int i = 0; i < 3; ++i) {
        const float* a = zone[i].point;
        const float* b = zone[(i + 1) % 3].point;
        float e[3] = {b[0] - a[0], 0, b[2] - a[2]};
        const float len = length3(e);
        if (len > 0) {
            e[0] /= len;
            e[2] /= len;
        }
        zone[i].normal[0] = -e[2];
        zone[i].normal[1] = 0;
        zone[i].normal[2] = e[0];
    }
}
} // namespace

// Field tables: each class builds its descriptor once, from the offsets of
// its members in the first object made, and registers it for every object.
namespace {
template <class T, class F> void Table(const T* object, FieldTableReg& reg, F fill) {
    // One static table exists for each pair of T and F, and since every constructor passes its own
    // lambda, each class gets its own. Only addresses are taken from the object, so this may run
    // before its members hold values. Being static, the entries outlive the objects whose
    // registrations point at them.
    static std::vector<FieldDesc> table = [&] {
        FieldTableBuilder b(static_cast<const CAIObject*>(object));
        fill(b, object);
        return b.Entries();
    }();
    FIELDTABLE_Register(&reg, table.data(), int(table.size()));
}
} // namespace

// CAIObject

CAIObject::CAIObject(std::uint8_t h) : handle(h) {
    Table(this, fieldTable, [](FieldTableBuilder& b, const CAIObject* o) {
        b.Handle(&o->skater, FIELD_SKATER, 2);
        b.Add(&o->radius, FIELD_FLOAT, 2);
        b.Add(&o->pickupDelay, FIELD_INT, 2);
        b.Add(&o->handle, FIELD_CHAR, 2);
        b.Add(&o->team, FIELD_CHAR, 2);
        b.Add(&o->scriptDriven, FIELD_CHAR, 2);
        b.Add(&o->shown, FIELD_CHAR, 2);
        b.Add(&o->offIce, FIELD_CHAR, 2);
        b.Add(&o->offIce2, FIELD_CHAR, 2);
        b.Add(&o->kind, FIELD_INT, 2);
    });
}

// Only ownTrajectory is deleted. The plain trajectory pointer starts out equal to it but is not
// the owner, so pointing it elsewhere neither leaks nor frees anything.
CAIObject::~CAIObject() {
    FIELDTABLE_Unregister(&fieldTable);
    delete ownTrajectory;
}

void CAIObject::Own(CAITrajectory* t) {
    ownTrajectory = trajectory = t;
}

// Class names are pushed from the derived class inward and tables visited from the base outward.
// For a tSkater the names tSkater, tPlayer, tCanSkate, tThinkingBiped and CAIObject are all pushed
// before the first table, this one, is visited. Overrides have to keep push and pop paired.
void CAIObject::DescribeBase(CStateVisitor* v) {
    v->PushObject("CAIObject", this);
    v->Visit(&fieldTable);
    v->PopObject();
}

void CAIObject::Describe(CStateVisitor* v) {
    DescribeBase(v);
}

// The handle, kind, classes and both trajectory pointers survive, so an actor can be reset again
// and again without being rebuilt.
void CAIObject::Reset() {
    team = scriptDriven = shown = offIce = offIce2 = 0;
    control = nullptr;
    radius = 0;
    pickupDelay = 0;
    word15 = 0;
    skater = nullptr;
    prediction = nullptr;
    tactician = nullptr;
    renderActor = nullptr;
}

void CAIObject::Init() {
    control = AI_GetControl(handle);
    tactician = AI_GetTactician(handle);
    shown = offIce = offIce2 = 1;
    scriptDriven = 0;
    // Apart from the first coach, every handle from 20 up becomes team 1 here, including the
    // referee, the nets and the puck.
    team = handle < 20 || handle == AI_HANDLE_COACH0 ? 0 : 1;
    prediction = this;
}

void CAIObject::Reinit() {
    Reset();
    control = AI_GetControl(handle);
    prediction = this;
    // Twenty handles to a team: 17 gives 0, 25 gives 1, and 40 or more gives 2, which belongs to
    // neither side. The coaches set their own team afterwards.
    team = static_cast<std::uint8_t>(handle / 20);
    scriptDriven = 0;
    pickupDelay = 0;
    offIce = offIce2 = 0;
}

// tThinkingBiped

tThinkingBiped::tThinkingBiped(std::uint8_t h) : CAIObject(h) {
    // Constructors run base first and each sets classes again, so the value from the most derived
    // one is what remains.
    classes = kClass;
    Own(new CSkelTrajectory(h, &g_ZRVTimer.m_sim, 1.0f));
    AttachAnimRequest();
    Table(this, bipedFieldTable, [](FieldTableBuilder& b, const tThinkingBiped* o) {
        b.Add(&o->attacksPositive, FIELD_CHAR, 1);
    });
}

// The trajectory reads bones and the motion drive from the handle's request;
// its Init forgets it, so the owner hands it over again.
void tThinkingBiped::AttachAnimRequest() {
    if (auto* skel = CLASS_cast<CSkelTrajectory*>(ownTrajectory))
        skel->animPart = AI_GetAnimRequest(this);
}

void tThinkingBiped::Describe(CStateVisitor* v) {
    v->PushObject("tThinkingBiped", this);
    DescribeBase(v);
    v->Visit(&bipedFieldTable);
    v->PopObject();
}

// Stores the side on the actor and passes it on to the coach of his team, whose two nets come out
// opposite. All players of a team write to the same coach, so the last call for that team decides.
// The actor's team must be set before this runs, since it selects the coach.
void tThinkingBiped::ApplySide(std::uint8_t flag) {
    attacksPositive = flag;
    if (tCoach* c = coachOf(team)) {
        c->attackNet = AI_GetNet(flag ? AI_HANDLE_NET_POS : AI_HANDLE_NET_NEG);
        c->defendNet = AI_GetNet(flag ? AI_HANDLE_NET_NEG : AI_HANDLE_NET_POS);
    }
}

CAIObject* tThinkingBiped::GetAttackNet() const {
    return AI_GetNet(AI_HANDLE_NET_NEG);
}

CAIObject* tThinkingBiped::GetDefendNet() const {
    return AI_GetNet(AI_HANDLE_NET_NEG);
}

void tThinkingBiped::Reset() {
    CAIObject::Reset();
    attacksPositive = 0;
}

void tThinkingBiped::TakeRenderActor() {
    CRenderActorList* list = RENDER_GetActorList();
    renderActor = list ? list->Get(handle) : nullptr;
}

// CAIObject::Init has to come before ApplySide because it sets the team that ApplySide looks up. A
// new game gives flag 0 to team 0, so its coach attacks AI_HANDLE_NET_NEG, and flag 1 to team 1,
// whose coach attacks AI_HANDLE_NET_POS.
void tThinkingBiped::Init() {
    TakeRenderActor();
    radius = 72.0f;
    CAIObject::Init();
    if (trajectory)
        trajectory->Init();
    AttachAnimRequest();
    ApplySide(handle < 20 || handle == AI_HANDLE_COACH0 ? 0 : 1);
}

void tThinkingBiped::Reinit() {
    CAIObject::Reinit();
    if (trajectory) {
        trajectory->Init();
        // Speed and velocity are zeroed as well, so that a restored actor does not carry on with
        // motion from before the restore.
        trajectory->SetSpeed(0);
        trajectory->SetVelocity(CFVector3(0, 0, 0));
    }
    AttachAnimRequest();
    radius = 72.0f;
    TakeRenderActor();
    // Handles above the referee's, such as the coaches' and the crowd's, get no skater record.
    skater = handle <= AI_HANDLE_REFEREE ? SKATER_Get(handle) : nullptr;
    const bool ends = GAME_GetEndsFlag() != 0;
    // With the ends flag set team 0 gets 1 and team 1 gets 0; with it clear the two are reversed.
    // Team 2 gets 0 either way, and ApplySide then finds no coach to change.
    ApplySide((team == 0 && ends) || (team == 1 && !ends) ? 1 : 0);
}

// tCanSkate

void AI_ReachFromStick(const float position[3], const float bone[3], ReachVertex zone[3]) {
    float d[3] = {bone[0] - position[0], 0, bone[2] - position[2]};
    float len = length3(d);
    if (len > 0) {
        d[0] /= len;
        d[2] /= len;
    } else {
        d[2] = 1; // no stick offset: straight ahead along +z
    }
    // This is a minimum, not a fixed length: a stick 30 units out still reaches 96 in its own
    // direction, while one 120 out reaches 120.
    if (len < 96.0f)
        len = 96.0f;
    const float n[3] = {-d[2], 0, d[0]};
    // The step of 2 visits x and z only; the height is taken from the actor in the next loop.
    for (int k = 0; k < 3; k += 2) {
        // With the stick on an actor at the origin, d is (0, 1) and len is 96. In x and z the tip
        // is then (0, 96) and the rear corners are (-60, -48) and (60, -48), so the zone also
        // covers a little ice behind him.
        zone[1].point[k] = position[k] + len * d[k];
        zone[0].point[k] = position[k] + 60 * n[k] - 48 * d[k];
        zone[2].point[k] = position[k] - 60 * n[k] - 48 * d[k];
    }
    for (int i = 0; i < 3; ++i)
        zone[i].point[1] = position[1];
    edgeNormals(zone);
}

// At facing 0 and the origin the corners are (-48, 0), (0, 48) and (48, 0) in x and z. Unlike the
// stick version, the base runs through the actor himself, so nothing behind him lies in the zone.
// The left, front, right order is what edgeNormals needs.
void AI_ReachFromFacing(const float position[3], float facing, ReachVertex zone[3]) {
    const float u[3] = {MATH_sin(facing), 0, MATH_cos(facing)};
    const float r[3] = {MATH_cos(facing), 0, -MATH_sin(facing)};
    for (int k = 0; k < 3; ++k) {
        zone[0].point[k] = position[k] - 48 * r[k];
        zone[1].point[k] = position[k] + 48 * u[k];
        zone[2].point[k] = position[k] + 48 * r[k];
    }
    edgeNormals(zone);
}

tCanSkate::tCanSkate(std::uint8_t h) : tThinkingBiped(h) {
    classes = kClass;
    // The controller is kept as a whole word (-1 computer).
    Table(this, canSkateFieldTable, [](FieldTableBuilder& b, const tCanSkate* o) {
        b.Add(&o->checkScale, FIELD_FLOAT, 2);
        b.Add(&o->actionTicks, FIELD_INT, 2);
        b.Add(&o->touched, FIELD_BOOL, 2);
        b.Add(&o->controller, FIELD_INT, 3);
        b.Add(&o->actionActive, FIELD_CHAR, 3);
        b.Add(&o->actionMask, FIELD_CHAR, 3);
        b.Add(&o->actionKind, FIELD_CHAR, 3);
        b.Add(&o->animFrame, FIELD_INT, 2);
    });
}

void tCanSkate::DescribeSkating(CStateVisitor* v) {
    // The animation frame is refreshed from the animation node when the
    // animation requests are built.
    tThinkingBiped::Describe(v);
    v->Visit(&canSkateFieldTable);
}

void tCanSkate::Describe(CStateVisitor* v) {
    v->PushObject("tCanSkate", this);
    DescribeSkating(v);
    v->PopObject();
}

void tCanSkate::ClearActionAndContact() {
    actionTicks = 0;
    touched = 0;
    actionActive = actionMask = actionKind = 0;
    animFrame = 0;
    checkScale = 1.0f;
    for (float& f : netContact)
        f = 0;
    netContactEdge = -1;
}

void tCanSkate::SetBody() {
    // Without a render actor (no list made), or one whose size was never
    // set, the body keeps its own size.
    const float scale = renderActor && renderActor->sizeA > 0 ? renderActor->sizeA : 1.0f;
    // The three box sizes scale together: a sizeA of 1.1 gives 105.6, 39.6 and 48.4. The centre
    // stays at the origin and the axes are the identity, so the box is described relative to the
    // actor.
    const float extents[4] = {96 * scale, 36 * scale, 44 * scale, 0};
    const float centre[4] = {0, 0, 0, 1};
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        bodyExtents[i] = extents[i];
        bodyCentre[i] = centre[i];
    }
    for (int i = 0; i < 9; ++i)
        bodyAxes[i] = axes[i];
}

void tCanSkate::Reset() {
    tThinkingBiped::Reset();
    controller = 0;
    ClearActionAndContact();
}

// SetBody has to come last because it scales by renderActor, which tThinkingBiped::Init fetches.
// The controller starts at -1, the computer, until AIOBJ_SetHumanControl says otherwise.
void tCanSkate::Init() {
    controller = -1;
    tThinkingBiped::Init();
    SetBody();
}

void tCanSkate::Reinit() {
    tThinkingBiped::Reinit();
    const std::uint8_t was = touched;
    ClearActionAndContact();
    touched = was;
    controller = -1;
    SetBody();
}

void tCanSkate::UpdateReach() {
    // The stick bone comes from the pose cache; until it is built the stick
    // is taken to lie on the actor, which gives the minimum reach.
    const Skater* s = SKATER_Get(handle);
    if (!s)
        return;
    AI_ReachFromStick(s->position, s->position, reachZone);
}

// A missing skater record or puck gives 0, the same as contact, so a caller that must tell the two
// apart has to check the records itself.
float tCanSkate::GetPuckDistanceSq() const {
    const Skater* s = SKATER_Get(handle);
    const tPuck* p = PUCK_Get();
    return s && p ? AIUTIL_DistSq(s->position, p->position) : 0.0f;
}

float tCanSkate::GetPuckDistance() const {
    return MATH_sqrt(GetPuckDistanceSq());
}

// tPlayer

tPlayer::tPlayer(std::uint8_t h) : tCanSkate(h) {
    classes = kClass;
    Table(this, playerFieldTable,
          [](FieldTableBuilder& b, const tPlayer* o) { b.Add(&o->fightFlag, FIELD_CHAR, 2); });
}

void tPlayer::Describe(CStateVisitor* v) {
    v->PushObject("tPlayer", this);
    tCanSkate::Describe(v);
    v->Visit(&playerFieldTable);
    v->PopObject();
}

void tPlayer::Reset() {
    tCanSkate::Reset();
    fightFlag = 0;
    const std::int32_t w[4] = {1, 3, 0, 0};
    for (int i = 0; i < 4; ++i)
        words[i] = w[i];
}

void tPlayer::Init() {
    tThinkingBiped::Init();
    solverNode = nullptr;
    const std::int32_t w[4] = {1, 3, 0, 0};
    for (int i = 0; i < 4; ++i)
        words[i] = w[i];
}

void tPlayer::Reinit() {
    tCanSkate::Reinit();
    solverNode = nullptr;
    fightFlag = 0;
}

// The nets are read from the coach and not stored per player, so one ApplySide call changes ends
// for the whole team. Null when the player's team has no coach.
CAIObject* tPlayer::GetAttackNet() const {
    const tCoach* c = coachOf(team);
    return c ? c->attackNet : nullptr;
}

CAIObject* tPlayer::GetDefendNet() const {
    const tCoach* c = coachOf(team);
    return c ? c->defendNet : nullptr;
}

// A chain of refusals in which each test can only take the puck away: his own pickup delay,
// blocking control flags or actions, a locked move, or an active action of kind 2. Without a
// control record the flag and action tests are skipped, not failed.
bool tPlayer::CanReachPuck() const {
    if (pickupDelay >= 1)
        return false;
    if (control) {
        const std::uint32_t f = control->flags;
        const std::int32_t k = control->actionKind;
        if (f & (0x04 | 0x10 | 0x02 | 0x100))
            return false;
        if (k == 1 || k == 9 || k == 10 || k == 4 || k == 8 || k == 7)
            return false;
    }
    if (AI_IsInLockedMove(this))
        return false;
    if (actionKind == 2 && actionActive)
        return false;
    // A computer player with an assignment (leaving for the bench, pending
    // a change) leaves the puck to the others.
    const Skater* s = SKATER_Get(handle);
    // A person's player passes whatever his assignment. A computer player is held back only by a
    // nonzero assignment; a missing record or role does not count against him.
    return controller >= 0 || !s || !s->role || s->role->assignment == 0;
}

// tSkater

tSkater::tSkater(std::uint8_t h) : tPlayer(h) {
    classes = kClass;
    kind = 0;
    shoot.owner = this;
    Table(this, skaterFieldTable,
          [](FieldTableBuilder& b, const tSkater* o) { b.Add(&o->effectSlot, FIELD_INT, 2); });
}

tSkater::~tSkater() {
    BODYCOLL_Release(static_cast<CBodyCollision*>(collision));
    collision = nullptr;
}

void tSkater::Describe(CStateVisitor* v) {
    v->PushObject("tSkater", this);
    tPlayer::Describe(v);
    v->Visit(&skaterFieldTable);
    v->PopObject();
}

// Side 1 needs a record with hand 0. Another hand value, or no record at all, gives 0.
int tSkater::StickSide() const {
    return skater && skater->hand == 0 ? 1 : 0;
}

// A nonzero place returns a fixed 15000. That is more than twenty times what the record can
// produce, since 1023 pounds come to 465 and about 698 with the factor of 1.5.
float tSkater::GetMass() const {
    const Skater* s = SKATER_Get(handle);
    // No move locks a skater until the state machines are built.
    if (s && s->place != 0)
        return 15000.0f;
    // Bits 10 to 19 hold the weight in pounds, and the factor turns it into kilograms. 220 pounds
    // give 100, or 150 while control flag 0x04 is set.
    const std::uint32_t pounds = (SKATER_SetupWord0(handle) >> 10) & 0x3FF;
    float mass = static_cast<float>(pounds) * 0.45454544f;
    if (control && control->flags & 0x04)
        mass *= 1.5f;
    return mass;
}

namespace {
// Whether the skater is free to act; a start also refuses while he is busy
// (0x40) even with a shot or deke under way (0x400).
bool FreeToAct(const tSkater& a, bool start) {
    // The team-assignment update raises the suspension while it runs a
    // person's player: his roles may plan but not act.
    if (a.scriptDriven || AI_GetSuspended() || (a.actionMask & (a.controller < 0 ? 2 : 1)))
        return false;
    if (AI_IsInLockedMove(&a) || (a.control && a.control->link & 1))
        return false;
    const std::uint32_t f = a.control ? a.control->flags : 0;
    // Flag 0x40 marks him busy and 0x400 lifts that for acting but not for starting. With flags
    // 0x440 CanAct can still be true while CanStartAction is false; with 0x40 alone both are
    // false.
    const bool idle = start ? !(f & 0x40) : !(f & 0x40) || (f & 0x400);
    const Skater* s = SKATER_Get(a.handle);
    // A skater record with a role is required, and any of the flags 0x04, 0x08, 0x10 and 0x20
    // refuses regardless of the idle result.
    return idle && s && s->role && !(f & (0x04 | 0x10 | 0x08 | 0x20));
}
} // namespace

// The actionMask test in FreeToAct uses bit 2 for a computer player and bit 1 for a person's. A
// mask of 2 therefore stops the computer's players only, and a mask of 3 stops both.
bool tSkater::CanAct() const {
    return FreeToAct(*this, false);
}

bool tSkater::CanStartAction() const {
    return FreeToAct(*this, true);
}

// The tuned reach counts 48 units to the foot, so a value of 4 gives 192, and a puck at exactly
// 192 is out of reach. The player's other conditions are asked only once the distance fits.
bool tSkater::CanReachPuck() const {
    const float reach = AI_GetTuning().puckReachFeet * 48.0f;
    return GetPuckDistance() < reach && tPlayer::CanReachPuck();
}

namespace {
// The base set (set B) of the actor's record.
int ratingB(const CAIObject* a, int index) {
    return CAIObject::GetRating(a, index, 1);
}
} // namespace

// The bar here is 90 or better, as it is for ratings 5 and 11; rating 0 needs 92.
bool tSkater::HasHighRating4() const {
    return ratingB(this, 4) > 89;
}
bool tSkater::HasHighRating5() const {
    return ratingB(this, 5) > 89;
}
bool tSkater::HasHighRating11() const {
    return ratingB(this, 11) > 89;
}
bool tSkater::HasHighRating0() const {
    return ratingB(this, 0) > 91;
}

// Returns 1 when rating 4 leads, 2 when rating 5 does, and 0 when neither reaches 90. Ratings of
// 95 and 92 give 5 and 2, so 1; 91 and 96 give 1 and 6, so 2. A tie at 90 or above goes to rating
// 4.
int tSkater::GetBestRating4or5() const {
    const int a = ratingB(this, 4) - 90;
    const int b = ratingB(this, 5) - 90;
    if (a >= 0 && a >= b)
        return 1;
    if (b >= 0 && a < b)
        return 2;
    return 0;
}

// tCoach, tCrowdGuy, tRefereeActor

tCoach::tCoach(std::uint8_t h) : tThinkingBiped(h) {
    classes = kClass;
    kind = 2;
    Table(this, coachFieldTable, [](FieldTableBuilder& b, const tCoach* o) {
        b.Handle(&o->attackNet, FIELD_AIOBJECT, 1);
        b.Handle(&o->defendNet, FIELD_AIOBJECT, 1);
    });
}

void tCoach::Describe(CStateVisitor* v) {
    v->PushObject("tCoach", this);
    tThinkingBiped::Describe(v);
    v->Visit(&coachFieldTable);
    v->PopObject();
}

void tCrowdGuy::Describe(CStateVisitor* v) {
    v->PushObject("tCrowdGuy", this);
    tThinkingBiped::Describe(v);
    v->PopObject();
}

// During the base Reinit the coach's team is still 2, so its ApplySide call leaves both coaches'
// nets alone; those are set by the players. Only afterwards does he get his real team.
void tCoach::Reinit() {
    tThinkingBiped::Reinit();
    shown = 1;
    team = handle == AI_HANDLE_COACH0 ? 0 : 1;
}

void tCrowdGuy::Reinit() {
    tThinkingBiped::Reinit();
    shown = 0;
}

tRefereeActor::tRefereeActor(std::uint8_t h) : tCanSkate(h) {
    classes = kClass;
    kind = 5;
    Table(this, refereeFieldTable, [](FieldTableBuilder& b, const tRefereeActor* o) {
        b.Add(&o->whistleFlag, FIELD_BOOL, 2);
    });
}

void tRefereeActor::Describe(CStateVisitor* v) {
    v->PushObject("tReferee", this);
    tCanSkate::Describe(v);
    v->Visit(&refereeFieldTable);
    v->PopObject();
}

void tRefereeActor::Reset() {
    whistleFlag = 0;
    CAIObject::Reset();
}

void tRefereeActor::Init() {
    tThinkingBiped::Init();
}

void tRefereeActor::Reinit() {
    tCanSkate::Reinit();
    shown = 1;
    team = 2;
}

void tRefereeActor::UpdateReach() {
    const Skater* s = SKATER_Get(handle);
    if (s)
        AI_ReachFromFacing(s->position, s->heading, reachZone);
}

// tPuckActor, tNetActor

tPuckActor::tPuckActor(std::uint8_t h) : CAIObject(h) {
    classes = kClass;
    kind = 3;
    Own(new CPuckTrajectory(h, &g_ZRVTimer.m_sim));
    ownTrajectory->Attach(&drawn);
    Table(this, puckFieldTable, [](FieldTableBuilder& b, const tPuckActor* o) {
        // Each vector gets its own entry, so the table follows the size of stagePositions.
        for (const auto& v : o->stagePositions)
            b.Add(&v, FIELD_VECTOR3, 2);
        b.Add(&o->zoneLatch, FIELD_INT, 2);
        b.Add(&o->visible, FIELD_INT, 2);
        b.Add(&o->ownerHandle, FIELD_INT, 2);
        b.Add(&o->possessionCounter, FIELD_INT, 2);
        b.Add(&o->airTicks, FIELD_INT, 3);
        b.Add(&o->possessionCode, FIELD_SHORT, 2);
    });
}

void tPuckActor::Describe(CStateVisitor* v) {
    v->PushObject("tPuck", this);
    DescribeBase(v);
    v->Visit(&puckFieldTable);
    v->PopObject();
}

tNetActor::tNetActor(std::uint8_t h) : CAIObject(h) {
    classes = kClass;
    kind = 4;
    Own(new CNetTrajectory(h, &g_ZRVTimer.m_sim));
    ownTrajectory->Attach(&drawn);
}

tNetActor::~tNetActor() {
    delete static_cast<CBodyCollision*>(collision);
    collision = nullptr;
}

// Can be called again: the old volume is deleted before a new one is made. The new volume takes
// the matrix the net has at the time of the call, so the nets should stand in their places first.
// Without a net template the collision becomes null, and a net without a CNetTrajectory keeps what
// it has.
void AI_CreateNetVolumes() {
    for (const std::int32_t h : {AI_HANDLE_NET_NEG, AI_HANDLE_NET_POS}) {
        tNetActor* net = AI_GetNet(h);
        const auto* placed = net ? CLASS_cast<const CNetTrajectory*>(net->trajectory) : nullptr;
        if (!placed)
            continue;
        delete static_cast<CBodyCollision*>(net->collision);
        net->collision =
            BODYCOLL_GetTemplates().net ? BODYCOLL_CreateNet(placed->ModelMatrix()) : nullptr;
    }
}

void tNetActor::Describe(CStateVisitor* v) {
    v->PushObject("tNet", this);
    DescribeBase(v);
    v->PopObject();
}

// An ownerHandle of -1 means nobody, because 0 is a real player's handle.
void tPuckActor::Reset() {
    CAIObject::Reset();
    possessionCounter = 0;
    possessionCode = 0;
    airTicks = 0;
    outOfRink = 0;
    ownerHandle = -1;
    zoneLatch = 0;
    visible = 1;
    for (auto& v : stagePositions)
        v[0] = v[1] = v[2] = 0;
}

namespace {
// The puck's own physics constants come from the tuning record at every
// initialisation: the fall rate as a negative gravity.
void takePuckPhysics(CAITrajectory* t) {
    auto* puck = CLASS_cast<CPuckTrajectory*>(t);
    if (!puck)
        return;
    const AITuning& tune = AI_GetTuning();
    puck->gravity = -tune.PuckFallRate;
    puck->iceFriction = tune.IceFriction;
    puck->iceRestitution = tune.IceRestitution;
}

// On its goal line. A new game also puts the match flow's net record there;
// after a restore the record keeps the snapshot's value until the net steps.
void placeNet(CAIObject* net, bool record) {
    auto* t = CLASS_cast<CNetTrajectory*>(net->trajectory);
    if (!t)
        return;
    t->Init();
    // The flag chooses the end of the rink: true for AI_HANDLE_NET_POS, false for the other net.
    t->ResetToGoalLine(net->handle == AI_HANDLE_NET_POS);
    // The copy reads x, y and z as three floats in a row, so it depends on the position keeping
    // them adjacent and in that order.
    if (tNet* r = record ? NET_Get(net->handle) : nullptr)
        for (int i = 0; i < 3; ++i)
            r->position[i] = (&t->position.x)[i];
}
} // namespace

void tPuckActor::Init() {
    radius = 12.0f;
    outOfRink = 0;
    CAIObject::Init();
    if (trajectory) {
        // Init runs first so that it cannot undo the tuning values or the record's placement, both
        // of which are applied on top of it.
        trajectory->Init();
        takePuckPhysics(trajectory);
        PUCK_TakeRecordPlacement(CLASS_cast<CPuckTrajectory*>(trajectory));
    }
    zoneLatch = 0;
    airTicks = 0;
    visible = 1;
}

void tPuckActor::Reinit() {
    CAIObject::Reinit();
    ownerHandle = -1;
    possessionCode = 0;
    airTicks = 0;
    outOfRink = 0;
    possessionCounter = 0;
    renderActor = nullptr;
    radius = 12.0f;
    shown = 1;
    if (trajectory) {
        trajectory->Init();
        takePuckPhysics(trajectory);
        trajectory->SetPosition3(FACEOFF_GetSpotX(), 0.0f, FACEOFF_GetSpotZ());
        // The restored record leads.
        PUCK_TakeRecordPlacement(CLASS_cast<CPuckTrajectory*>(trajectory));
    }
    zoneLatch = 0;
    skater = nullptr;
    visible = 1;
}

void tNetActor::Init() {
    CAIObject::Init();
    placeNet(this, true);
}

void tNetActor::Reinit() {
    CAIObject::Reinit();
    renderActor = nullptr;
    shown = 1;
    placeNet(this, false);
    skater = nullptr;
}

// Changes owner in all three places that store it: this actor, the puck record and
// g_PuckPossession. A negative handle means a loose puck and resets the possession; otherwise it
// is told which skater received it. Writing ownerHandle directly would leave the other two behind.
void tPuckActor::SetOwnerHandle(std::int32_t h) {
    ownerHandle = h;
    if (tPuck* record = PUCK_Get())
        record->owner = h;
    if (h < 0)
        g_PuckPossession.Reset();
    else
        g_PuckPossession.OnReceived(SKATER_Get(h));
}

// The possession counter restarts even when the puck then goes to nobody. The referee, kind 5, and
// actors without a skater record are turned away. Otherwise the team's possession is noted and the
// carrier set before control switches to him.
void tPuckActor::Give(CAIObject* player) {
    possessionCounter = 0;
    if (!player || player->kind == 5 || !player->skater)
        return;
    AI_MatchFlow().NoteTeamPossession(player->skater);
    AI_SetPuckCarrier(player->skater);
    AI_MatchFlow().SwitchControlToCarrier(player->handle);
}

// Before the actors exist only the record can be written, and g_PuckPossession is not touched on
// that path.
void PUCK_SetOwnerHandle(std::int32_t h) {
    if (tPuckActor* puck = AI_GetPuck())
        puck->SetOwnerHandle(h);
    else if (tPuck* record = PUCK_Get())
        record->owner = h;
}

// Compares skater records rather than handles. Testing skater first keeps an actor without a
// record from matching a carrier whose lookup gave null.
bool CAIObject::HasPuck() const {
    return skater && g_PuckPossession.carrier >= 0 &&
           skater == SKATER_Get(g_PuckPossession.carrier);
}

// The teams are compared through their coach records. An actor with team 2 or above gets false
// before COACH_Get is asked about him.
bool AI_IsTeamInPossession(const CAIObject* actor) {
    const Skater* carrier = SKATER_Get(g_PuckPossession.carrier);
    return actor && carrier && actor->team < 2 &&
           COACH_Get(carrier->team) == COACH_Get(actor->team);
}

bool AI_CompareGreaterEqual(const float* a, const float* b) {
    return *a >= *b;
}

// Creation and tables

bool AI_ObjectsExist() {
    // s_main is filled in one pass at the end of a successful creation and emptied on destruction,
    // so its first entry can answer for the whole set.
    return s_main[0] != nullptr;
}

// With n at 3 the third actor, handle 2, fails to allocate; AI_InitObjects then destroys the two
// already made and returns false. A creation run puts the count back to 0, so it does not reach
// into the next one.
void AI_FailAllocationAfter(int n) {
    s_failafter = n;
}

bool AI_InitObjects() {
    // Existing actors are kept with their state, and only the tacticians are created.
    if (AI_ObjectsExist())
        return AI_CreateTacticians();
    // Actors are collected here first, so that a failure halfway never shows in s_main or the
    // typed tables. Only s_byteam is written as they are made, which is why the failure path
    // clears it.
    CAIObject* made[AI_HANDLES] = {};
    bool ok = true;
    int order = 0;
    for (int team = 0; team < 2 && ok; ++team) {
        for (int j = 0; j < 20 && ok; ++j) {
            // The handle follows from team and place: team 1, j of 18 is handle 38, the first
            // goalie of that team.
            const auto h = static_cast<std::uint8_t>(20 * team + j);
            CAIObject* a = j < 18 ? static_cast<CAIObject*>(make<tSkater>(h))
                                  : static_cast<CAIObject*>(make<tGoalie>(h));
            ok = a != nullptr;
            made[h] = a;
            s_byteam[order++] = a;
        }
    }
    // This order is kept in s_byteam and differs from the handle order; made is indexed by handle,
    // so s_main does not depend on it.
    const int tail[] = {AI_HANDLE_REFEREE, 42, 43, AI_HANDLE_CROWD, 44, 45, AI_HANDLE_PUCK};
    for (int h : tail) {
        if (!ok)
            break;
        const auto hb = static_cast<std::uint8_t>(h);
        CAIObject* a = nullptr;
        if (h == AI_HANDLE_REFEREE)
            a = make<tRefereeActor>(hb);
        else if (h == 42 || h == 43)
            a = make<tCoach>(hb);
        else if (h == AI_HANDLE_CROWD)
            a = make<tCrowdGuy>(hb);
        else if (h == 44 || h == 45)
            a = make<tNetActor>(hb);
        else
            a = make<tPuckActor>(hb);
        ok = a != nullptr;
        made[h] = a;
        s_byteam[order++] = a;
    }
    s_failafter = 0;
    MEM_addresetlistener(&s_actormemory);
    if (!ok) {
        for (CAIObject* a : made)
            destroy(a);
        for (CAIObject*& a : s_byteam)
            a = nullptr;
        return false;
    }
    for (int h = 0; h < AI_HANDLES; ++h)
        s_main[h] = made[h];
    for (int team = 0; team < 2; ++team) {
        // The casts rely on the creation loop above: places 0 to 17 were made as tSkater, 18 and
        // 19 as tGoalie. Changing the split there means changing it here.
        for (int j = 0; j < 18; ++j)
            s_skaters[team][j] = static_cast<tSkater*>(made[20 * team + j]);
        for (int j = 0; j < 2; ++j)
            s_goalies[team][j] = static_cast<tGoalie*>(made[20 * team + 18 + j]);
    }
    // Goalies are included, so these tables cover handles 0 to 39. s_skating has the referee in
    // addition, the one tCanSkate here who is not a tPlayer.
    for (int h = 0; h < 40; ++h) {
        s_players[h] = static_cast<tPlayer*>(made[h]);
        s_skating[h] = s_players[h];
    }
    s_referee = static_cast<tRefereeActor*>(made[AI_HANDLE_REFEREE]);
    s_skating[AI_HANDLE_REFEREE] = s_referee;
    s_nets[0] = static_cast<tNetActor*>(made[44]);
    s_nets[1] = static_cast<tNetActor*>(made[45]);
    s_puck = static_cast<tPuckActor*>(made[AI_HANDLE_PUCK]);
    // The new trajectories hold nothing yet: the records lead.
    AI_TakeRecordPlacements();
    AI_BindStateMachines(true);
    AI_TeamAI().CreateDefence();
    return AI_CreateTacticians();
}

void AI_DestroyObjects() {
    PHYSICS_ResetPairs(); // its records point at the boxes destroyed here
    AI_TeamAI().DestroyDefence();
    AI_ClearActorList(); // it points at the actors destroyed here
    AI_DestroyTacticians();
    AI_BindStateMachines(false);
    // Entries are nulled as their actors go, so a second call destroys nothing twice. With
    // s_main[0] null, AI_InitObjects will build a fresh set.
    for (CAIObject*& a : s_main) {
        destroy(a);
        a = nullptr;
    }
    for (CAIObject*& a : s_byteam)
        a = nullptr;
    for (tPlayer*& p : s_players)
        p = nullptr;
    for (tCanSkate*& p : s_skating)
        p = nullptr;
    for (auto& t : s_skaters)
        for (tSkater*& p : t)
            p = nullptr;
    for (auto& t : s_goalies)
        for (tGoalie*& p : t)
            p = nullptr;
    s_nets[0] = s_nets[1] = nullptr;
    s_referee = nullptr;
    s_puck = nullptr;
    // What the files keep per actor goes with the actors: the next match's
    // start from none, as the first did.
    LOCOMOTION_ClearTurnModes();
    AISOLVER_ClearContacts();
}

// Like the lookups below that take a handle or an index, this gives null outside its range, so -1
// for nobody can be passed straight in.
tPlayer* AI_GetPlayer(int handle) {
    return handle >= 0 && handle < 40 ? s_players[handle] : nullptr;
}
tSkater* AI_GetSkater(int team, int i) {
    return team >= 0 && team < 2 && i >= 0 && i < 18 ? s_skaters[team][i] : nullptr;
}
tGoalie* AI_GetGoalie(int team, int i) {
    return team >= 0 && team < 2 && i >= 0 && i < 2 ? s_goalies[team][i] : nullptr;
}
// Coaches have no table of their own; handles 42 and 43 are read from s_main.
tCoach* AI_GetCoachActor(int team) {
    return team == 0 || team == 1 ? static_cast<tCoach*>(s_main[42 + team]) : nullptr;
}
tNetActor* AI_GetNet(int handle) {
    return handle == 44 || handle == 45 ? s_nets[handle - 44] : nullptr;
}
tRefereeActor* AI_GetReferee() {
    return s_referee;
}
tPuckActor* AI_GetPuck() {
    return s_puck;
}

void AI_ResetAndInitObjects() {
    // A new game's players meet with nothing cached of the last game's.
    PHYSICS_ResetPairs();
    // Two passes, so that all actors are cleared before the first Init runs. Init reaches beyond
    // its own actor, as ApplySide does when it writes to the coach.
    for (CAIObject* a : s_main)
        if (a)
            a->Reset();
    for (CAIObject* a : s_main)
        if (a)
            a->Init();
    // The new game's records place the players.
    AI_TakeRecordPlacements();
}

void AI_ReinitAllObjects() {
    // No separate Reset pass is needed here, because CAIObject::Reinit begins with one.
    for (CAIObject* a : s_main)
        if (a)
            a->Reinit();
    // The restored records place the players. A facing is in no snapshot:
    // each faces his restored heading, or a loaded save would turn him as
    // the new match's actor last faced.
    for (int h = 0; h <= AI_HANDLE_REFEREE; ++h)
        if (CAIObject* a = AI_GetObject(h); a && SKATER_Get(h))
            a->facing = SKATER_Get(h)->heading;
    AI_TakeRecordPlacements();
}

// The match flow's calls on an actor

int CAIObject::GetRating(const CAIObject* actor, int index, int useBase) {
    return actor ? Skater::GetRating(SKATER_Get(actor->handle), index, useBase) : 0;
}

// Replaces only the AIObjectPlay part of each actor; trajectories, tables and identity stay. The
// shoot owner is set again after that assignment, and the team is worked out from the handle for
// the players only, so other actors keep theirs.
void AIOBJ_ResetAll() {
    PHYSICS_ResetPairs();
    AI_InitObjects();
    for (int h = 0; h < AI_HANDLES; ++h) {
        CAIObject* a = AI_GetObject(h);
        if (!a)
            continue;
        static_cast<AIObjectPlay&>(*a) = AIObjectPlay();
        a->shoot.owner = a;
        if (h < AI_SKATER_HANDLES)
            a->team = static_cast<std::uint8_t>(h / AI_SKATERS_PER_TEAM);
    }
    TEAMLIST_Clear();
    g_FightAIBlocked = false;
}

// True while the receiving flag is set, or while a solver node of kind 0 is held and the puck has
// not been his for long. Once he owns it, whether by the actor's or the record's account, the
// answer stays true through frameswithpuck 5 and turns false at 6.
bool AIOBJ_IsReceivingPuck(const CAIObject* actor) {
    if (actor->receiving)
        return true;
    // A one-timer's reception, until he has carried the puck for long.
    if (!actor->solverNode || actor->solverNode->kind != 0)
        return false;
    const tPuckActor* puck = AI_GetPuck();
    const tPuck* record = PUCK_Get();
    const bool owns =
        (puck && puck->ownerHandle == actor->handle) || (record && record->owner == actor->handle);
    return !owns || g_PuckPossession.frameswithpuck <= 5;
}

void AIOBJ_ShotFollowUp(CAIObject* actor) {
    AI_Trace("AIOBJ_ShotFollowUp", actor->handle);
}

void AIOBJ_SetHumanControl(std::int32_t handle, bool on) {
    // The controller index is the player's controller slot.
    const Skater* s = SKATER_Get(handle);
    // Turning control on for a handle without a skater record also gives -1, so the computer keeps
    // the player.
    if (tCanSkate* a = AI_GetSkating(handle))
        a->controller = on && s ? s->controllerslot : -1;
}

// The request is stored on the actor first and then handed to the state machine, which goes to its
// default state to play it. Without a state machine the stored request is all that happens.
void CAIObject::PlayAnim(std::int32_t id, std::uint32_t flags, float rate, float start, float blend,
                         void (*end)(CAnimCtrl*), void (*move)(CAIObject*)) {
    anim.request = AnimRequest{id, static_cast<std::int32_t>(flags), rate, start, blend, end, move};
    AI_Trace("CAIObject::PlayAnim", handle);
    if (CAIStateMachine* m = AI_GetStateMachine(handle))
        m->ChangeToDefaultState()->PlayAnim(id, flags, rate, start, blend, end, move);
}

// An animation counts as done once its frame reaches its length, so frame 30 of 30 is done even if
// the node has not said so. When neither source is playing, the result is false and the caller's
// frame is left unwritten.
bool CAIObject::GetCurrentAnim(AnimFrame* frame) const {
    // The animation request's node when it plays one; the match flow's own
    // record of the last play otherwise.
    const AICurrentAnim cur = AI_GetCurrentAnim(this);
    if (cur.has) {
        *frame = AnimFrame{cur.id, cur.frame, cur.done || cur.frame >= cur.length, cur.length};
        return true;
    }
    if (!anim.playing)
        return false;
    *frame = AnimFrame{anim.id, anim.frame, anim.frame >= anim.endframe, anim.endframe};
    return true;
}

// Goes to idle only from CPlayAnimState; a machine in another state is left running.
void CAIObject::StopAction() {
    AI_Trace("CAIObject::StopAction", handle);
    CAIStateMachine* m = AI_GetStateMachine(handle);
    if (m && m->current == CPlayAnimState::Get())
        m->ChangeToIdle();
    if (kind == 0)
        solverNode = nullptr; // the reception, if any, is over
}

// Mode 0 also clears the shot record, and mode 1 also tells the game state who owns the puck;
// other values do neither. In every mode the puck is shown, the flow told and the carrier cleared
// before the owner becomes -1.
void CAIObject::ReleasePuck(std::int32_t mode) {
    tPuckActor* puck = AI_GetPuck();
    if (!mode)
        SHOT_Clear();
    PUCK_SetVisible(true);
    AI_MatchFlow().NotePuckReleased();
    AI_ClearPuckCarrier();
    if (puck) {
        puck->SetOwnerHandle(-1);
        // Setting the owner does not touch the puck's own pickup delay, so it is started here.
        puck->pickupDelay = 2;
    } else {
        PUCK_SetOwnerHandle(-1);
    }
    if (mode == 1)
        GAME_SetPuckOwner(GAMESTATE_Get() == GAME_STATE_FACEOFF && FACEOFF_GetSpotKind() == 4 ? 6
                                                                                              : 0);
    // Only skaters, kind 0, have their shooting state told of the release.
    if (kind == 0)
        shoot.OnPuckReleased();
}

void tPlayer::UpdateEnergy() {
    AI_TeamAI().DrainEnergy(this);
}
