// The players' role records, the possession of the puck and the new game's
// set-up of the player records.
#pragma once

#include <cstdint>

struct Coach;
struct FieldTable;
struct RoleSlot;
struct Skater;
class tCanSkate;

// The player's pending action (CPlayerRole::RunPendingAction): 0 none, 1
// change the player, 2 nothing, 3 hold position.
struct PendingAction {
    std::int32_t action = 0;
    std::uint8_t started = 0;
};

// One shot line: slope and intercept, then two words.
struct ShotLine {
    float slope = 0;
    float intercept = 0;
    std::int32_t words[2] = {0, 0};
};

// A player's role record (one per handle 0..40).
class CPlayerRole {
public:
    const float* frame = nullptr; // the team frame of the puck this player uses (A or B)
    Skater* skater = nullptr;
    tCanSkate* actor = nullptr;
    RoleSlot* strategy = nullptr;       // his stack of roles
    CPlayerRole* checkTarget = nullptr; // set by the checking decisions, pursued by the actor
    std::int32_t assignment = 0;        // the role code's assignment word, 0 none
    std::uint8_t assignmentFresh = 1;
    float posX = 0, posZ = 0; // in his own attack frame
    float oppX = 0, oppZ = 0; // in the opponent's frame
    float floats[2] = {0, 0};
    std::int32_t marks[3] = {-1, -1, -1}; // marked handles
    Skater* markActors[3] = {};
    Skater* prevMarks[3] = {};
    std::uint32_t zoneFlags = 0;
    std::int32_t strategyKey = 0;        // the strategy role assigned to him
    std::uint8_t position = 0;           // on-ice position code; 255 for the referee
    std::uint8_t strategyPosition = 255; // the strategy position he holds
    std::uint8_t faceoffState = 0;       // 0 to the spot, 1 set, 2 ready, 3 taker ready
    std::uint8_t nearOctants = 0, farOctants = 0;
    std::uint8_t refState = 0;     // the referee's state 1..6
    std::uint8_t checkCounter = 0; // the check pursuit's counter
    float receiverScore = 0;
    float float10 = 0;
    ShotLine shotLines[3]; // kinds 1, 2 and 3
    const FieldTable* fieldTable = nullptr;
    PendingAction pending;

    void Reset();
    // After a restore: Reset, then the record, actor and frame of handle h.
    void Rebind(int h);
    // At a team's reset: the first float cleared and the team's frame.
    void ResetForTeam(int team);
    void ClearFloat() { floats[0] = 0; }
    // Runs the pending action once, then clears its started flag.
    void RunPendingAction();
    // The role code's check of the assignment, each tick: a computer player
    // on the ice whom a line change sends off (assignment 1) changes, one
    // kept on drops the change; then the pending action runs.
    void UpdateAssignment();
    void SetMarks(std::int32_t a, std::int32_t b, std::int32_t c);
    void SetMark(std::int32_t a) { SetMarks(a, -1, -1); }
    bool IsMarking(const Skater* s) const;
    bool WasMarking(const Skater* s) const;
    const ShotLine* GetShotLine(int kind) const; // 1..3, null otherwise
    // The three lines from the tuning's (speed, factor, reference, divisor)
    // and the player's current ratings 4 and 5.
    void UpdateShotLines();
    // Line kind (1..3) at x: g x reference at 0, g x speed x factor at the
    // divisor; 0 for another kind.
    float EvalShotLine(float x, int kind) const;
    // (posX, posZ) and (oppX, oppZ) from the actor's position and side.
    void UpdateFramePosition();
    // The frame position refreshed and zoneFlags set from it.
    void ClassifyZone();
    // The zone flag of a point in a team's attack frame (the defensive gap
    // from the tuning record).
    static std::uint32_t ZoneOf(float x, float z);
};

CPlayerRole* ROLE_Get(int handle); // 0..40; null otherwise

// Possession. The carrier and the last carrier are the rules block's
// handles, the teams its team indices, the frames its selectors.
void AI_SetPuckCarrier(Skater* s);
void AI_ClearPuckCarrier();
Skater* AI_GetPuckCarrier();
void AI_SetTeamInPossession(Coach* c);
Coach* AI_GetPossessionCoach(); // null none
Coach* AI_GetDefendingCoach();  // null none
// The possession gauge of the puck carrier, 0..1: his own puck-control
// meter until the core keeps a gauge of its own.
float AI_GetPossessionGauge();
// Frames A and B from the puck, and the two selectors for the team in
// possession.
void AI_UpdatePuckFrames();
const float* AI_GetFrame(int which); // 0 frame A, 1 frame B
const float* AI_GetAttackFrame();
const float* AI_GetDefendFrame();
void AI_ResetFramePointer(); // the defend frame becomes A
// The frame of a team's players: B when the team attacks at positive z
// after the ends switch, as the actors' sides give it.
const float* AI_FrameForTeam(int team);

// Every player's side for the period (team 0 the ends flag, team 1 its
// inverse), then every role's frame by his actor's side.
void AI_AssignSides();

// Both teams frozen (neutral) and no team in possession.
void COACH_ClearBoth();

// At gameplay start: every handle's player record and role record made
// afresh and linked (nothing of an earlier match in this process stays).
void AIACTOR_CreateSkaters();

// The new game's player records: every record rebuilt, the referee's bound
// to actor 40, the goalies' ratings and everybody's loaded, possession
// cleared.
void AIACTOR_ResetForGame();

// The player record of handle h linked among the records and to its actor
// and role, both ways.
void AI_BindSkaterLinks(int h);
