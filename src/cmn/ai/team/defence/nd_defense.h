// Team defence: which team attacks, the defensive slots of both teams, the
// manpower code, zone censuses, the penalty-kill box, formations, swaps and
// the defenders' marks; the rush count and the attacking team's offence
// phase and strategy code.
#pragma once

#include <cstdint>

struct Coach;
struct Skater;

// The current offensive strategy code: 1 during a penalty-shot or shoot-out
// attempt, else the attacking team's power-play or line strategy.
extern std::int32_t g_TeamAIStrategyCode;

// The rush count, refreshed every live tick: attackers up with the play, and
// opponents close behind them plus defenders level with them. Both 0 is a
// clear scoring chance.
struct BreakawayCounts {
    std::uint8_t attackers = 0; // first counter
    std::uint8_t defenders = 0; // second counter
};
BreakawayCounts& TEAMAI_GetBreakawayCounts();

// Formation lists: up to three attacking slots (1..6, -1 none) per defending
// slot 1..6.
class CTeamDefence {
public:
    std::int32_t formation[6][3];
    std::int32_t working[6][3]; // in the order of defending slots 1, 3, 2, 4, 6, 5
    std::int32_t mode = 0;      // 0, 1 or 2 (diamond)

    CTeamDefence();
    void SetFormation(int code);
    void ResolveSwaps();
    bool ShouldSwap(int a, int b, int u, int v) const;
    void AssignMarks();
    void RefreshWorkingLists();
    void AssignForward(int i, int j, int k);
    void AssignDefenceman(int i, int j);
    void AssignBoxMarks();
    void AssignDiamondMarks();
    // The working list of a defending slot 1..6.
    std::int32_t* Working(int slot);
};

// The one instance, made with the AI objects; null before and after.
void DEFENCE_Create();
void DEFENCE_Destroy();
CTeamDefence* DEFENCE_Get();

// Per-tick steps of the AI post step.
void DEFENCE_SelectTeams();
void DEFENCE_Update();
// Slots, censuses, box, manpower code and counters back to their start.
void DEFENCE_Reset();

// What the other defence files and the referee read.
enum { DEFENCE_ATTACKING = 0, DEFENCE_DEFENDING = 1 };
Skater* DEFENCE_Slot(int side, int slot); // side 0 attacking, 1 defending; slot 0..6
Skater* DEFENCE_BoxMember(int i);         // 0..3
std::int32_t DEFENCE_GetManpowerCode();
std::int32_t DEFENCE_GetRefreshCounter();
const std::int32_t* DEFENCE_Census(int side); // six counters
Coach* DEFENCE_AttackingCoach();
Coach* DEFENCE_DefendingCoach();
// The puck's z in the attacking team's frame (0 without an attacking team).
float DEFENCE_PuckDepth();
// The slot (1..6) a skater holds on a side, -1 none.
int DEFENCE_SlotOf(int side, const Skater* s);
// (field + 1) x 0.2 from the team's strategy word: the offensive-half field
// when the puck and his attack net lie on the same side of centre.
float DEFENCE_PressureLevel(const Skater* s);

// Steps of the update, exposed for the tests of their cases.
void DEFENCE_AssignSlots(Coach* team, bool attacking);
bool DEFENCE_LineupChanged(const Coach* team, int side);
void DEFENCE_TakeCensus(int side);
std::int32_t DEFENCE_ManpowerCode();
void DEFENCE_SetupBox(Coach* defending);
void DEFENCE_OrderBoxForwards();
void DEFENCE_CountRush();
// The attacking team's phase (1 attacking zone, 2 neutral, 3 own zone).
int DEFENCE_UpdateOffencePhase(Coach* coach);
void DEFENCE_RunOffenceStrategy(Coach* coach);
void DEFENCE_SwitchOffencePhase(Coach* coach);

// Mark predicates (attacking slot numbers; see the marks file).
float DEFENCE_ThreatValue(int slot);
bool DEFENCE_CanCover(int d, int a);
bool DEFENCE_IsBetweenLaterally(int a, int b, int c);
int DEFENCE_CarrierSlot();
int DEFENCE_FreeListEntry(const std::int32_t* list);
bool DEFENCE_AnyThreat(const std::int32_t* list);
bool DEFENCE_CarrierOnlyRule(int slot, const std::int32_t* list);
bool DEFENCE_ChaserPressure(int slot);
bool DEFENCE_NotNearer(int d, int e, int a);
bool DEFENCE_IsMarkedBy(const Skater* defender, const Skater* attacker);
bool DEFENCE_InOffensiveHalf(const Skater* s);
bool DEFENCE_IsDeep(const Skater* s);
int DEFENCE_BoxRegion(const Skater* attacker, int mode, bool withMember3);
// Bit r set for each diamond region r the attacker lies in.
int DEFENCE_DiamondRegion(const Skater* attacker);

// The team defence's state carried from tick to tick (the slot and box
// players, the manpower word, the census and the rush counts) and its table,
// players as skater handles, for the whole-state walk.
struct FieldTable;
void* TEAMAI_DefenceState();
FieldTable TEAMAI_DefenceFieldTable();
