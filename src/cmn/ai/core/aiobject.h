// The AI actors: the class tree under CAIObject, the tables through which
// the rest of the system finds an actor, and their creation and teardown.
#pragma once

#include <cstdint>

#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/core/aisolver.h"
#include "cmn/ai/core/shoot_machine.h"
#include "cmn/ai/fieldtable.h"
#include "lib/anim/trajectory.h"
#include "lib/platform/core/classcast.h"

class CAIObject;
class CAnimCtrl;
struct Skater;

// One frame of an animation, as the animation code reports it to a frame
// callback.
struct AnimFrame {
    std::int32_t anim; // animation id
    float frame;       // current frame
    bool last;         // the animation has reached its last frame
    float length;      // frames in the animation
};

// An animation request as CAIObject::PlayAnim was given it: the end
// callback runs when the animation ends, the move callback every tick it
// plays (null: the animation drives the actor).
struct AnimRequest {
    std::int32_t anim;
    std::int32_t mode; // the request's flags
    float rate;
    float start; // start frame
    float blend;
    void (*end)(CAnimCtrl*) = nullptr;
    void (*move)(CAIObject*) = nullptr;
};

// The actor's current animation as the animation code keeps it, and the
// last request made of it (taken up when the animation code is built).
struct CAnimPlay {
    bool playing = false; // a current animation exists
    std::int32_t id = -1; // its animation id
    float frame = 0;      // current frame
    float endframe = 0;
    AnimRequest request{-1, 0, 0, 0, 0};
};

// What the match flow and the player AI keep on an actor between ticks: its
// controller, reception, facing, animation play and shot machine; reset as
// one block by AIOBJ_ResetAll.
struct AIObjectPlay {
    std::int32_t controller = -1;                 // human controller index, -1 computer
    bool receiving = false;                       // a reception of the puck runs
    float facing = 0;                             // radians, 0 along +z, growing towards +x
    const tISolverAnimData* solverNode = nullptr; // running reception, none when null
    CAnimPlay anim;
    CShootMachine shoot;
    // The last orders given to his reception and his shot, as given.
    struct {
        std::int32_t kind = 0, filter = 0;
    } reception;
    struct {
        std::int32_t powerclass = 0;
        float charge = 0;
    } shotorder;
};

struct CTactician;
struct CAIStateMachine;
struct SAIControl;
class CRenderActor;
class CAITrajectory;
class CStateVisitor;

// Every participant the AI moves, animates or tests (handles 0..46).
class CAIObject : public AIObjectPlay {
public:
    // The class bits of the tree below, for CLASS_cast.
    enum : std::uint16_t {
        kClass = 0,
        kBiped = 0x1,
        kCanSkate = 0x2,
        kPlayer = 0x4,
        kSkater = 0x8,
        kGoalie = 0x10,
        kCoach = 0x20,
        kCrowd = 0x40,
        kReferee = 0x80,
        kPuck = 0x100,
        kNet = 0x200,
    };
    std::uint16_t classes = 0; // one bit per class built, set by the constructors
    Skater* skater = nullptr;
    CTactician* tactician = nullptr;
    CRenderActor* renderActor = nullptr;
    void* collision = nullptr;
    void* prediction = nullptr; // the bound actor of the embedded prediction
    float radius = 0;           // quarter inches
    std::uint8_t team = 0;
    std::uint8_t scriptDriven = 0;
    std::uint8_t shown = 0;
    std::uint8_t offIce = 0;
    // The trajectory the actor moves by: the one it owns, unless a test or a
    // script drives it through another for a while (none while unset).
    CAITrajectory* trajectory = nullptr;
    CAIStateMachine* stateMachine = nullptr;
    FieldTableReg fieldTable;
    SAIControl* control = nullptr;
    std::int32_t word15 = 0;
    std::int32_t kind = -1;       // 0 skater, 1 goalie, 2 coach, 3 puck, 4 net, 5 referee, 6 crowd
    std::int32_t pickupDelay = 0; // ticks before he may reach for the puck
    std::uint8_t handle = 0;
    std::uint8_t offIce2 = 0;
    // Kept by the puck code and the contact pass, outside the field tables.
    std::int32_t puckLockout = 0;     // ticks before the pickup code lets him reach
    std::uint8_t touchedThisTick = 0; // cleared and set by the player-contact pass
    std::uint8_t reboundControl = 0;  // goalies: a save that may control the puck runs
    std::uint8_t touchedByLoosePuck = 0;
    // The trajectory the actor's class created, freed with the actor.
    CAITrajectory* ownTrajectory = nullptr;

    explicit CAIObject(std::uint8_t h = 0);
    virtual ~CAIObject();
    CAIObject(const CAIObject&) = delete;
    CAIObject& operator=(const CAIObject&) = delete;

    // Pushes the class names and visits the field tables, base part first.
    virtual void Describe(CStateVisitor* visitor);
    virtual void Reinit();
    virtual void Init();
    virtual void Reset();
    // His skater is the current puck carrier.
    bool HasPuck() const;
    // Slot 18 of the players; false for every actor that cannot hold the puck.
    virtual bool CanReachPuck() const { return false; }
    // Whether the actor holds its position: 0 no, 1 keep the last answer,
    // 2 hold. Actors that never hold answer 0.
    virtual int EvaluatePosition() { return 0; }

    static std::int32_t GetOctantTo(const CAIObject* actor, const float point[3]);
    // Distance to a point on the ice plane (height not counted).
    float DistanceTo(const CFVector3& point) const;
    // Where straight motion takes him in t ticks, never below the ice.
    CFVector3 PredictPosition(float t) const;
    // The rating of the actor's record: current, or base with useBase.
    static int GetRating(const CAIObject* actor, int index, int useBase);
    // Plays an animation through the actor's state machine, which changes to
    // the playing state; a null move callback lets the animation drive. The
    // request is kept on the actor and reported to the AI trace sink.
    void PlayAnim(std::int32_t id, std::uint32_t flags, float rate, float start, float blend,
                  void (*end)(CAnimCtrl*), void (*move)(CAIObject*));
    // The current animation's frame; false when none plays.
    bool GetCurrentAnim(AnimFrame* frame) const;
    // Leaves the action he is in (the face-off stance): the machine goes idle.
    void StopAction();
    // The puck leaves its carrier: the shot cleared unless mode is set, the
    // puck shown and loose, its pickup delay set, a skater's shoot machine
    // told.
    void ReleasePuck(std::int32_t mode);

protected:
    void DescribeBase(CStateVisitor* visitor);
    // The class's trajectory becomes the owned and current one.
    void Own(CAITrajectory* t);
};

inline CAIObject* AIOBJ_Get(std::int32_t handle); // 0..46, null otherwise and before AI_InitObjects
void AIOBJ_ResetAll();
bool AIOBJ_IsReceivingPuck(const CAIObject* actor);
// The team brain's follow-up once a carrier's planned shot has started.
void AIOBJ_ShotFollowUp(CAIObject* actor);
// The actor follows his controller (on) or the AI again (off).
void AIOBJ_SetHumanControl(std::int32_t handle, bool on);

constexpr int AI_HANDLES = 47;
constexpr int AI_HANDLE_REFEREE = 40;
constexpr int AI_HANDLE_CROWD = 41;
constexpr int AI_HANDLE_COACH0 = 42;
constexpr int AI_HANDLE_NET_NEG = 44; // the net at the negative end
constexpr int AI_HANDLE_NET_POS = 45;
constexpr int AI_HANDLE_PUCK = 46;

class tThinkingBiped : public CAIObject {
public:
    static constexpr std::uint16_t kClass = kBiped;
    FieldTableReg bipedFieldTable;
    void* animRequest = nullptr;
    std::uint8_t attacksPositive = 0;

    explicit tThinkingBiped(std::uint8_t h);
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    void Init() override;
    void Reset() override;
    virtual int StickSide() const { return 0; }
    virtual CAIObject* GetAttackNet() const;
    virtual CAIObject* GetDefendNet() const;

protected:
    void TakeRenderActor();
    void AttachAnimRequest();
    // The side flag and, for teams 0 and 1, the coach's nets.
    void ApplySide(std::uint8_t flag);
};

// A reach-zone vertex: a point and the unit normal of the edge to the next.
struct ReachVertex {
    float point[3];
    float normal[3];
};

// The reach zone from the stick: tip at least 96 units ahead of the actor.
void AI_ReachFromStick(const float position[3], const float bone[3], ReachVertex zone[3]);
// The referee's reach zone from his facing (radians).
void AI_ReachFromFacing(const float position[3], float facing, ReachVertex zone[3]);

class tCanSkate : public tThinkingBiped {
public:
    static constexpr std::uint16_t kClass = kCanSkate | tThinkingBiped::kClass;
    float bodyCentre[4] = {0, 0, 0, 1};
    float bodyExtents[4] = {0, 0, 0, 0};
    float bodyAxes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ReachVertex reachZone[3] = {};
    FieldTableReg canSkateFieldTable;
    std::uint8_t actionActive = 0;
    std::uint8_t actionMask = 0;
    std::uint8_t actionKind = 0;
    std::int32_t animFrame = 0;
    float netContact[6] = {};
    std::int32_t netContactEdge = -1;
    float checkScale = 1.0f;
    std::int32_t actionTicks = 0;
    std::uint8_t touched = 0;
    // Outside the field tables: the move order's speed factor and the
    // animation part's reach scale.
    float speedFactor = -1.0f;
    float reachScale = 1.0f;

    explicit tCanSkate(std::uint8_t h);
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    void Init() override;
    void Reset() override;
    virtual float GetMass() const { return 0; }
    virtual void UpdateReach();
    virtual bool CanAct() const { return false; }
    virtual bool CanStartAction() const { return false; }
    virtual void UpdateEnergy() {}
    virtual float GetPuckDistance() const;
    virtual float GetPuckDistanceSq() const;

protected:
    void DescribeSkating(CStateVisitor* visitor);
    void SetBody();
    void ClearActionAndContact();
};

class tPlayer : public tCanSkate {
public:
    static constexpr std::uint16_t kClass = kPlayer | tCanSkate::kClass;
    FieldTableReg playerFieldTable;
    std::int32_t word2 = 0;
    std::uint8_t fightFlag = 0;
    std::int32_t words[4] = {1, 3, 0, 0};

    explicit tPlayer(std::uint8_t h);
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    void Init() override;
    void Reset() override;
    bool CanReachPuck() const override;
    CAIObject* GetAttackNet() const override;
    CAIObject* GetDefendNet() const override;
    // A player's energy drains as he skates (the line changes' drain).
    void UpdateEnergy() override;
    virtual bool HasHighRating4() const { return false; }
    virtual bool HasHighRating5() const { return false; }
    virtual bool HasHighRating11() const { return false; }
    virtual bool HasHighRating0() const { return false; }
    virtual int GetBestRating4or5() const { return 0; }
    void SetSide(std::uint8_t flag) { ApplySide(flag); }
};

class tSkater : public tPlayer {
public:
    static constexpr std::uint16_t kClass = kSkater | tPlayer::kClass;
    std::int32_t words2[2] = {0, 0};
    std::uint32_t skaterFlags = 2;
    std::int32_t effectSlot = -1;
    std::int32_t shotDirOctant = 0; // the prepared shot's absolute octant
    std::int32_t shotTarget = 0;    // goal-mouth zone 0..8 (8 none), or the dump's octant
    std::int32_t shotWords[14] = {};
    FieldTableReg skaterFieldTable;

    explicit tSkater(std::uint8_t h);
    ~tSkater() override; // gives his body set back
    void Describe(CStateVisitor* visitor) override;
    int StickSide() const override;
    float GetMass() const override;
    bool CanAct() const override;
    bool CanStartAction() const override;
    bool CanReachPuck() const override;
    int EvaluatePosition() override;
    bool HasHighRating4() const override;
    bool HasHighRating5() const override;
    bool HasHighRating11() const override;
    bool HasHighRating0() const override;
    int GetBestRating4or5() const override;
    // A slot of the effect-object pool for his hit effect, kept in
    // effectSlot; -1 when none is free (defined with the effect objects).
    std::int32_t AcquireEffectSlot();
};

struct SGoalieAI;

// goalieFlags bits.
constexpr std::uint32_t GOALIE_SAVE_RUNNING = 0x01;
constexpr std::uint32_t GOALIE_MOVE_CHOSEN = 0x02;
constexpr std::uint32_t GOALIE_STANCE_RUNNING = 0x04;
constexpr std::uint32_t GOALIE_SAVE_SCHEDULED = 0x08;
constexpr std::uint32_t GOALIE_OUT_OF_NET = 0x10;
constexpr std::uint32_t GOALIE_FIDGET = 0x20;
constexpr std::uint32_t GOALIE_PUCK_ANIM = 0x40;

// The goalies (handles 18, 19, 38, 39); operations in cmn/ai/team/goaliepose.
class tGoalie : public tPlayer {
public:
    static constexpr std::uint16_t kClass = kGoalie | tPlayer::kClass;
    SGoalieAI* goalieAI = nullptr; // owned
    FieldTableReg goalieFieldTable;
    std::int32_t netMode = 0; // human goalie: 0 none, 1 out of the net, 2 in it
    std::uint32_t goalieFlags = 0;
    std::int32_t moveMode = 0;
    std::int32_t postSide = 0;
    std::int32_t goalieState = 0; // stance state 0..9
    std::int32_t stateAfterSave = 0;
    std::int8_t saveSucceeds = 0;
    std::int8_t holdAfterContact = 0;
    std::int8_t assistHeld = 0;
    std::int8_t eventFlag60 = 0;

    explicit tGoalie(std::uint8_t h);
    ~tGoalie() override;
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    void Reset() override;
    void CreateFieldTable();
    void DestroyFieldTable();
    int StickSide() const override;
    float GetMass() const override { return 50000.0f; }
    bool CanAct() const override { return false; }
    bool CanStartAction() const override { return true; }
    int EvaluatePosition() override { return 0; }
    bool CanReachPuck() const override;
};

class tCoach : public tThinkingBiped {
public:
    static constexpr std::uint16_t kClass = kCoach | tThinkingBiped::kClass;
    FieldTableReg coachFieldTable;
    CAIObject* attackNet = nullptr;
    CAIObject* defendNet = nullptr;

    explicit tCoach(std::uint8_t h);
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    CAIObject* GetAttackNet() const override { return attackNet; }
    CAIObject* GetDefendNet() const override { return defendNet; }
};

class tCrowdGuy : public tThinkingBiped {
public:
    static constexpr std::uint16_t kClass = kCrowd | tThinkingBiped::kClass;
    void* crowdFieldTable = nullptr; // none
    explicit tCrowdGuy(std::uint8_t h) : tThinkingBiped(h) {
        classes = kClass;
        kind = 6;
    }
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
};

class tRefereeActor : public tCanSkate {
public:
    static constexpr std::uint16_t kClass = kReferee | tCanSkate::kClass;
    FieldTableReg refereeFieldTable;
    std::uint8_t whistleFlag = 0;

    explicit tRefereeActor(std::uint8_t h = AI_HANDLE_REFEREE);
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    void Init() override;
    void Reset() override;
    float GetMass() const override { return 45.0f; }
    void UpdateReach() override;
    int EvaluatePosition() override;
};

class tPuckActor : public CAIObject {
public:
    static constexpr std::uint16_t kClass = kPuck;
    float stagePositions[8][3] = {};
    FieldTableReg puckFieldTable;
    std::int32_t zoneLatch = 0;
    std::int32_t visible = 1;
    std::int32_t ownerHandle = -1;
    std::int32_t possessionCounter = 0;
    std::int32_t airTicks = 0;
    std::int16_t possessionCode = 0;
    std::uint8_t outOfRink = 0;
    // Outside the field tables: the flight touched a goalie since its launch.
    std::uint8_t bodyTouchedGoalie = 0;
    // Where the puck is drawn: the trajectory's target for the match, read
    // by the scene and the replay, never by the simulation.
    CTrajectory drawn;

    explicit tPuckActor(std::uint8_t h = AI_HANDLE_PUCK);
    // The owner's handle; the puck-control meter starts again for a
    // negative one, else the owner's record receives the puck.
    void SetOwnerHandle(std::int32_t h);
    // The player now holds the puck: the carrier every role and decision
    // reads, and a person's controller follows him.
    void Give(CAIObject* player);
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    void Init() override;
    void Reset() override;
};

class tNetActor : public CAIObject {
public:
    static constexpr std::uint16_t kClass = kNet;
    // Where the net is drawn, as the puck's.
    CTrajectory drawn;

    explicit tNetActor(std::uint8_t h);
    ~tNetActor() override;
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    void Init() override;
};

// The carrier's handle (-1 loose) through the puck actor, or into the match
// record alone while no actors exist.
void PUCK_SetOwnerHandle(std::int32_t h);
// CAIObject::HasPuck for callers whose actor may be missing (false then).
inline bool AI_HasPuck(const CAIObject* actor) {
    return actor && actor->HasPuck();
}
// A carrier exists and plays for the actor's team.
bool AI_IsTeamInPossession(const CAIObject* actor);
// The float at a is at least the float at b.
bool AI_CompareGreaterEqual(const float* a, const float* b);

// Creates the 47 actors and fills the tables; false when one cannot be
// allocated (nothing is left allocated then). True at once when they exist.
bool AI_InitObjects();
// Deletes every actor and clears the tables.
void AI_DestroyObjects();
bool AI_ObjectsExist();

// The tables behind the lookups below, which the tick makes thousands of
// times: inline, and written only by the actor set-up in aiobject.cpp.
namespace aiobject_tables {
constexpr int kTeamEntries = 2 * 20 + 7;
constexpr int kSkating = 41;
extern CAIObject* actors[AI_HANDLES];
extern CAIObject* byteam[kTeamEntries];
extern tCanSkate* skating[kSkating];
} // namespace aiobject_tables

inline CAIObject* AI_GetObject(int handle) { // 0..46
    return handle >= 0 && handle < AI_HANDLES ? aiobject_tables::actors[handle] : nullptr;
}
// 0..46: 2 x 20 players, then the trailing entries
inline CAIObject* AI_GetTeamEntry(int index) {
    return index >= 0 && index < aiobject_tables::kTeamEntries ? aiobject_tables::byteam[index]
                                                               : nullptr;
}
inline CAIObject* AIOBJ_Get(std::int32_t handle) {
    return AI_GetObject(handle);
}
tPlayer* AI_GetPlayer(int handle);            // 0..39
inline tCanSkate* AI_GetSkating(int handle) { // 0..40
    return handle >= 0 && handle < aiobject_tables::kSkating ? aiobject_tables::skating[handle]
                                                             : nullptr;
}
tSkater* AI_GetSkater(int team, int i); // 0..17
tGoalie* AI_GetGoalie(int team, int i); // 0..1
tCoach* AI_GetCoachActor(int team);     // 0..1
tNetActor* AI_GetNet(int handle);       // 44, 45
// Each net's collision volume, made anew from the net template where the net
// stands; a net goes without while no template is loaded.
void AI_CreateNetVolumes();
tRefereeActor* AI_GetReferee();
tPuckActor* AI_GetPuck();

// Reset then Init on every actor in handle order (a new game); Reinit on
// every actor in handle order (after a snapshot restore).
void AI_ResetAndInitObjects();
void AI_ReinitAllObjects();

// The allocation hook for tests of a failed creation: the n-th actor
// allocation from now fails (0 none).
void AI_FailAllocationAfter(int n);
