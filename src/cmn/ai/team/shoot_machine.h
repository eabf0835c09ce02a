// The shoot machine: a skater's queue of shot actions, one state at a time.
#pragma once

class CAIObject;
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

// The shooting state machine's global words, set up when the controller
// assignment starts; there are none until its states are built.
void SHOOTMACHINE_InitTables();
