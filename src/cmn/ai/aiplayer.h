// The least of the player AI that the per-tick puck play drives: the AI
// actors of the players with their shoot machines, reception data and
// behaviour queues, and the team order list by distance to the puck. The
// calls into the player AI that is not built yet are its least forms here,
// grown in place when the AI is built.
#pragma once

#include <cstdint>

#include "cmn/ai/snapshot/fieldtable.h"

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
using AnimFrameCallback = void (*)(Skater* s, const AnimFrame& f);

// An animation request (CAIObject::PlayAnim).
struct AnimRequest {
    std::int32_t anim;
    std::int32_t mode;
    float rate;
    float start; // start frame
    float blend;
    AnimFrameCallback onframe;
    bool realign = false; // the fight's second fighter is turned to face the first
};

// A reception animation chosen by the solver (the one-timer's planned move).
struct tISolverAnimData {
    std::int32_t kind = 0;      // 0 one-timer data, 1 pickup data
    std::int32_t animation = 0; // animation id
    float endframe = 0;         // one-timers: the frame on which the shot starts
    float lastframe = 0;        // one-timers: the shot's charge
    std::int32_t filterid = 0;  // one-timers: the shot's power class
};

class CShootMachine;

// One state of a shoot machine.
class CShootState {
public:
    virtual ~CShootState() = default;
    virtual void Exit(CShootMachine& machine) = 0;
    virtual void Enter(CShootMachine& machine) = 0;
    virtual void Update(CShootMachine& machine) = 0;
};

class CShootMachine {
public:
    CShootState* current = nullptr;
    CShootState* next = nullptr; // the pending change, none when null
    CAIObject* owner = nullptr;

    // Pending changes first (an Enter may ask for another), then one update.
    void Step();
    // Chooses the next state once the skater has lost the puck; no state is
    // built yet, so it only reports itself to the AI trace sink.
    void OnPuckReleased();
    bool IsIdle() const { return current == nullptr && next == nullptr; }
};

// States pushed by number; the queue step clears the skip flag and stops its
// walk once.
struct BehaviourQueue {
    static constexpr int kCapacity = 8;
    std::int32_t states[kCapacity] = {};
    std::int32_t count = 0;
    std::uint8_t skiponce = 0;
    void Push(std::int32_t state);
};

// The actor's current animation as the animation code keeps it, and the
// last request made of it (taken up when the animation code is built).
struct CAnimPlay {
    bool playing = false; // a current animation exists
    std::int32_t id = -1; // its animation id
    float frame = 0;      // current frame
    float endframe = 0;
    AnimRequest request{-1, 0, 0, 0, 0, nullptr};
};

// What the match flow keeps on an actor until the AI Parts that own these
// values are built; reset as one block by AIOBJ_ResetAll.
struct AIObjectPlay {
    std::int32_t controller = -1;                 // human controller index, -1 computer
    std::int32_t receptionKind = 0;               // the coach's reception for him, 0 none
    bool receiving = false;                       // a reception of the puck runs
    std::int32_t passtarget = -1;                 // the teammate picked for his next pass
    float facing = 0;                             // radians, 0 along +z, growing towards +x
    const tISolverAnimData* solverNode = nullptr; // running reception, none when null
    CAnimPlay anim;
    CShootMachine shoot;
    BehaviourQueue queue;
    // The last orders given to his solver and shot; the solver and the shot
    // code take them when they are built.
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
    CAITrajectory* trajectory = nullptr; // none until the actor moves by one
    CAIStateMachine* stateMachine = nullptr;
    FieldTableReg fieldTable;
    SAIControl* control = nullptr;
    std::int32_t word15 = 0;
    std::int32_t kind = -1;       // 0 skater, 1 goalie, 2 coach, 3 puck, 4 net, 5 referee, 6 crowd
    std::int32_t pickupDelay = 0; // ticks before he may reach for the puck
    std::uint8_t handle = 0;
    std::uint8_t offIce2 = 0;

    explicit CAIObject(std::uint8_t h = 0);
    virtual ~CAIObject();
    CAIObject(const CAIObject&) = delete;
    CAIObject& operator=(const CAIObject&) = delete;

    // Pushes the class names and visits the field tables, base part first.
    virtual void Describe(CStateVisitor* visitor);
    virtual void Reinit();
    virtual void Init();
    virtual void Reset();
    // Slot 18 of the players; false for every actor that cannot hold the puck.
    virtual bool CanReachPuck() const { return false; }
    // Whether the actor holds its position: 0 no, 1 keep the last answer,
    // 2 hold. Actors that never hold answer 0.
    virtual int EvaluatePosition() { return 0; }

    static std::int32_t GetOctantTo(const CAIObject* actor, const float point[3]);
    // Plays an animation through the actor's state machine, which changes to
    // the playing state; a null move callback lets the animation drive.
    void PlayAnim(std::int32_t id, std::uint32_t flags, float rate, float start, float blend,
                  void (*end)(CAnimCtrl*), void (*move)(CAIObject*));
    // The match flow's request: kept on the actor, reported to the AI trace
    // sink and played as above.
    void PlayAnim(const AnimRequest& request);
    // The current animation's frame; false when none plays.
    bool GetCurrentAnim(AnimFrame* frame) const;
    // Leaves the action he is in (the face-off stance): the machine goes idle.
    void StopAction();

protected:
    void DescribeBase(CStateVisitor* visitor);
};

CAIObject* AIOBJ_Get(std::int32_t handle); // 0..46, null otherwise and before AI_InitObjects
void AIOBJ_ResetAll();

// List 1 of a team's order lists: the team's players on the ice, nearest to
// the puck first, with their distances (quarter inches).
struct TeamOrderList {
    static constexpr int kSlots = 7;
    std::int32_t count = 0;
    std::int32_t handle[kSlots] = {};
    float puckdist[kSlots] = {};
};
TeamOrderList& TEAMLIST_PuckList(int team); // team 0 or 1

// The current offensive strategy code of the team defence AI: 1 during a
// penalty-shot or shoot-out attempt.
extern std::int32_t g_TeamAIStrategyCode;

// The player AI's operations that the puck play calls. Each does the least
// its callers need and reports its name and the actor's handle to the AI
// trace sink (cmn/ai/core/gamestate.h): no solver starts a reception yet.
std::int32_t COACH_GetReceptionKind(const CAIObject* actor);
// True while a reception runs (one-timer data already held) or one starts.
bool AISOLVER_StartPuckReception(CAIObject* actor, std::int32_t kind, std::int32_t filter);
bool AISOLVER_StartPickup(CAIObject* actor);
bool AIOBJ_IsReceivingPuck(const CAIObject* actor);
void SHOT_Take(CAIObject* actor, std::int32_t powerclass, float charge);
// The team brain's follow-up once a carrier's planned shot has started.
void AIOBJ_ShotFollowUp(CAIObject* actor);
// The shooting state machine's global words, set up when the controller
// assignment starts; there are none until its states are built.
void SHOOTMACHINE_InitTables();
// The actor follows his controller (on) or the AI again (off).
void AIOBJ_SetHumanControl(std::int32_t handle, bool on);
// The indicator's role questions: a special role (none is given yet) and
// the rating tests 0..2 (no test is defined until the AI rates its players).
bool AI_IsSpecialRole(std::int32_t handle);
std::int32_t AI_IndicatorRatingTest(std::int32_t handle, std::int32_t test);
// The AI core's possession gauge of the puck carrier, 0..1: his own
// puck-control meter until the core keeps a gauge of its own.
float AI_GetPossessionGauge();
// The puck to a player (the puck code's hand-over; reported to the AI trace
// sink until the puck code is built).
void PUCK_GiveTo(Skater* s);
// The face-off winner's draw play in a direction: the teammate picked to
// receive it (the actor's pass target), -1 none.
std::int32_t AI_DrawPlay(Skater* s, int direction);

// The fight's calls into the AI: a fighter's AI locked (on) or released, his
// per-tick update, every other skater leaving his action, and the fight AI's
// block flag (set by the fight AI while it holds its choices back).
void AI_FightLock(std::int32_t handle, bool on);
void AI_FightUpdate(std::int32_t handle);
void AI_OthersLeaveAction();
extern bool g_FightAIBlocked;
bool AI_IsFightBlocked();

// A team's emotion code (1-17, by the situation that raised it); the team AI
// applies it to its tuning when it is built. The latest code is kept per
// team (0 none) and the call reported to the AI trace sink with the team.
void AI_TeamEmotion(std::int32_t code, int team);
std::int32_t AI_GetTeamEmotion(int team);
