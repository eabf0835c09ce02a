// The AI actors: the class tree under CAIObject, the tables through which
// the rest of the system finds an actor, and their creation and teardown.
#pragma once

#include <cstdint>

#include "cmn/ai/aiplayer.h"
#include "cmn/ai/core/aicontrol.h"
#include "cmn/ai/snapshot/fieldtable.h"

constexpr int AI_HANDLES = 47;
constexpr int AI_HANDLE_REFEREE = 40;
constexpr int AI_HANDLE_CROWD = 41;
constexpr int AI_HANDLE_COACH0 = 42;
constexpr int AI_HANDLE_NET_NEG = 44; // the net at the negative end
constexpr int AI_HANDLE_NET_POS = 45;
constexpr int AI_HANDLE_PUCK = 46;

class tThinkingBiped : public CAIObject {
public:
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
    virtual bool HasHighRating4() const { return false; }
    virtual bool HasHighRating5() const { return false; }
    virtual bool HasHighRating11() const { return false; }
    virtual bool HasHighRating0() const { return false; }
    virtual int GetBestRating4or5() const { return 0; }
    void SetSide(std::uint8_t flag) { ApplySide(flag); }
};

class tSkater : public tPlayer {
public:
    std::int32_t words2[2] = {0, 0};
    std::uint32_t skaterFlags = 2;
    std::int32_t effectSlot = -1;
    std::int32_t shotWords[16] = {};
    FieldTableReg skaterFieldTable;

    explicit tSkater(std::uint8_t h);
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
};

class tGoalie : public tPlayer {
public:
    explicit tGoalie(std::uint8_t h) : tPlayer(h) { kind = 1; }
    bool CanStartAction() const override { return true; }
};

class tCoach : public tThinkingBiped {
public:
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
    void* crowdFieldTable = nullptr; // none
    explicit tCrowdGuy(std::uint8_t h) : tThinkingBiped(h) { kind = 6; }
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
};

class tRefereeActor : public tCanSkate {
public:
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
    float stagePositions[8][3] = {};
    FieldTableReg puckFieldTable;
    std::int32_t zoneLatch = 0;
    std::int32_t visible = 1;
    std::int32_t ownerHandle = -1;
    std::int32_t possessionCounter = 0;
    std::int32_t airTicks = 0;
    std::int16_t possessionCode = 0;
    std::uint8_t outOfRink = 0;

    explicit tPuckActor(std::uint8_t h = AI_HANDLE_PUCK);
    // The owner's handle; the puck-control meter starts again for a
    // negative one, else the owner's record receives the puck.
    void SetOwnerHandle(std::int32_t h);
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    void Init() override;
    void Reset() override;
};

class tNetActor : public CAIObject {
public:
    explicit tNetActor(std::uint8_t h) : CAIObject(h) { kind = 4; }
    void Describe(CStateVisitor* visitor) override;
    void Reinit() override;
    void Init() override;
};

// The actor's record is the puck carrier's.
bool AI_HasPuck(const CAIObject* actor);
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

CAIObject* AI_GetObject(int handle);    // 0..46
CAIObject* AI_GetTeamEntry(int index);  // 0..48: 2 x 20 players, then the trailing entries
tPlayer* AI_GetPlayer(int handle);      // 0..39
tCanSkate* AI_GetSkating(int handle);   // 0..40
tSkater* AI_GetSkater(int team, int i); // 0..17
tGoalie* AI_GetGoalie(int team, int i); // 0..1
tCoach* AI_GetCoachActor(int team);     // 0..1
tNetActor* AI_GetNet(int handle);       // 44, 45
tRefereeActor* AI_GetReferee();
tPuckActor* AI_GetPuck();

// Reset then Init on every actor in handle order (a new game); Reinit on
// every actor in handle order (after a snapshot restore).
void AI_ResetAndInitObjects();
void AI_ReinitAllObjects();

// The allocation hook for tests of a failed creation: the n-th actor
// allocation from now fails (0 none).
void AI_FailAllocationAfter(int n);
