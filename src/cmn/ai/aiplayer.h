// The least of the player AI that the per-tick puck play drives: the AI
// actors of the players with their shoot machines, reception data and
// behaviour queues, and the team order list by distance to the puck. The AI
// grows these; the calls it has not built go through PlayerAIHooks.
#pragma once

#include <cstdint>

struct CAIObject;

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

struct CAnimPlay {
    bool playing = false; // a current animation exists
    float frame = 0;      // current frame
    float endframe = 0;
};

// The AI actor of a player (handles 0..40).
struct CAIObject {
    std::int32_t handle = 0;
    std::int32_t team = 0;
    std::int32_t kind = 0;                        // 0 skater, 1 goalie
    std::int32_t controller = -1;                 // human controller index, -1 computer
    std::int32_t pickupDelay = 0;                 // ticks before he may reach for the puck
    float facing = 0;                             // radians, 0 along +z, growing towards +x
    const tISolverAnimData* solverNode = nullptr; // running reception, none when null
    CAnimPlay anim;
    CShootMachine shoot;
    BehaviourQueue queue;

    static std::int32_t GetOctantTo(const CAIObject* actor, const float point[3]);
};

CAIObject* AIOBJ_Get(std::int32_t handle); // 0..40, null otherwise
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

// Calls into the player AI that are not built yet; a null entry does the
// least (no reception, no action).
struct PlayerAIHooks {
    bool (*canreachpuck)(const CAIObject* actor);          // null: pickupDelay < 1
    std::int32_t (*receptionkind)(const CAIObject* actor); // null: 0
    bool (*startpuckreception)(CAIObject* actor, std::int32_t kind, std::int32_t filter);
    bool (*startpickup)(CAIObject* actor);
    bool (*isreceivingpuck)(const CAIObject* actor); // null: false
    void (*shottake)(CAIObject* actor, std::int32_t powerclass, float charge);
    void (*followup)(CAIObject* actor); // the team brain after a planned shot starts
};
void AI_SetPlayerHooks(const PlayerAIHooks* hooks);

bool AIOBJ_CanReachPuck(const CAIObject* actor);
std::int32_t COACH_GetReceptionKind(const CAIObject* actor);
// True while a reception runs (one-timer data already held) or one starts.
bool AISOLVER_StartPuckReception(CAIObject* actor, std::int32_t kind, std::int32_t filter);
bool AISOLVER_StartPickup(CAIObject* actor);
bool AIOBJ_IsReceivingPuck(const CAIObject* actor);
void SHOT_Take(CAIObject* actor, std::int32_t powerclass, float charge);
// The team brain's follow-up once a carrier's planned shot has started.
void AIOBJ_ShotFollowUp(CAIObject* actor);
