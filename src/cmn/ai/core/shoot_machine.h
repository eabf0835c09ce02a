// The shoot machine: every skater's small state machine that carries him
// from skating to a shot (wind-up, loaded stance, holds, recovery). It plays
// the stick animations and asks the puck reception solver for a shooting
// move; it never releases the puck itself.
#pragma once

#include <cstdint>

class CAIObject;
class CShootMachine;

// One state of a shoot machine. The idle, wind-up, load and recovery states
// are process-wide singletons without data; the two holds live inside each
// machine.
class CShootState {
public:
    virtual ~CShootState() = default;
    virtual void Exit(CShootMachine& machine) = 0;
    virtual void Enter(CShootMachine& machine) = 0;
    virtual void Update(CShootMachine& machine) = 0;
};

// A hold state: its ticks count the updates since it was entered.
class ShootHoldState : public CShootState {
public:
    std::int32_t ticks = 0;
    void Exit(CShootMachine&) override { ticks = 0; }
};
class ShootWindUpHoldState final : public ShootHoldState {
public:
    void Enter(CShootMachine& m) override;
    void Update(CShootMachine& m) override;
};
class ShootLoadHoldState final : public ShootHoldState {
public:
    void Enter(CShootMachine& m) override;
    void Update(CShootMachine& m) override;
};

class CShootMachine {
public:
    CShootState* current;
    CShootState* next;           // the pending change, none when null
    std::int32_t armed = 1;      // 1: a shot is wanted (keeps the idle state), 0 free
    std::int32_t armedTime = -1; // game-timer time the idle hold began, -1 not started
    ShootWindUpHoldState windUpHold;
    ShootLoadHoldState loadHold;
    CAIObject* owner = nullptr;

    CShootMachine();
    // A copy points at its own holds, never at the source's.
    CShootMachine(const CShootMachine& other) { *this = other; }
    CShootMachine& operator=(const CShootMachine& other);

    // Pending changes first (an Enter may ask for another), then one update.
    void Step();
    // The leave transition: idle, or recovery from the load or its hold;
    // always idle while a shooting reception runs.
    void OnPuckReleased();
    // Whether the state must be left; may arm the shot and start the
    // shooting reception with filter mode (0 hold, 1 wind-up, 2 load).
    bool TryStartShot(std::int32_t mode);
    bool IsIdle() const;
    // After a snapshot restore: idle next, armed, no hold time.
    void ResetAfterRestore();
};

// The shared states.
CShootState* SHOOTMACHINE_Idle();
CShootState* SHOOTMACHINE_WindUp();
CShootState* SHOOTMACHINE_Load();
CShootState* SHOOTMACHINE_Recover();

// Creates the four shared states once.
void SHOOTMACHINE_InitTables();
// Frees the idle hold: at once for the puck's owner, otherwise once 1980
// game-timer units have passed since the first call. Only while idle.
void SHOOTMACHINE_Release(CAIObject* skater);
// As SHOOTMACHINE_Release, unless the skater's order lock is set.
void SHOOTMACHINE_ReleaseIfFree(CAIObject* skater);
// A person's shot request: armed again, and the team's one-timer request
// raised for his controller while its timer has run out.
void SHOOTMACHINE_RequestShot(CAIObject* skater, std::int32_t target);

// The shot preference (0 none, 1 wrist or forced, 2 slap) and the rating
// factor of a skater's shot from where he stands.
struct ShotRating {
    std::int32_t preference = 0;
    float factor = 1.0f;
};
ShotRating SHOOTMACHINE_RateShot(const CAIObject* skater);

// The movement callback of the machine's animations.
void SHOOTMACHINE_Motion(CAIObject* actor);
