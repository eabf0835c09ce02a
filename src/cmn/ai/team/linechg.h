// The team AI's line changes: the line tables and the choice of the next
// line, the goalie choice, energy and ice time, and the shoot-out shooters.
#pragma once

#include <cstdint>

// The shoot-out shooter of slot 0..4 (set-up bytes 54..58): the named
// player, or when he is out of the game, serving or a bad byte, the first of
// the team's skaters 0..17 who is none of these and not one of the five
// named shooters. -1 when nobody qualifies.
std::int32_t LINECHG_GetAvailableSkater(int team, int slot);

// The team's four lines of seven handles (entry 0 goalie, 1..2 defence,
// 3..5 forwards, 6 extra attacker) as the last line set copied them into its
// coach; all -1 for a bad team.
void LINECHG_GetLines(int team, std::int32_t* out28);

// The team's players off the ice in three lists, each in position order
// (goalies, the defence pairs, the forward lines, then the rest of the team)
// and filled with -1: [0..13] on the bench (place 1 or 2), [14..17] in the
// penalty box (place 3), [18..21] out of the game (place 4).
void LINECHG_GetOffIceLists(int team, std::int32_t* out22);

// A line change is under way: the pending on-ice table differs from the
// current one.
bool LINECHG_IsChanging();

struct Skater;
// The other team's starting goalie (its set-up's goalie byte).
const Skater* LINECHG_GetOpposingGoalie(int side);

// The side is played by a human who changes lines himself: a person controls
// it and its line-change mode is not "always automatic".
bool LINECHG_IsManualSide(int side);

// Each team's set-up goalie becomes its coach's goalie (in net unless pulled);
// when the team's other goalie stands in the table they swap and the match
// flow's goalie-choice mark is set, otherwise the mark is cleared and the line
// refreshed.
void LINECHG_ApplyGoalieChoice();

class CAIObject;

// The team's line table: 5 lines x 7 handles (0 goalie, 1..2 defence, 3..5
// forwards, 6 extra attacker; -1 empty), rebuilt for the current strengths.
using LineTable = std::int32_t[5][7];
const LineTable& LINECHG_GetLineTable(int team);
// The set-up's line-up byte at an offset 0..63 of the team's block.
std::int32_t LINECHG_LineupByte(int team, int offset);
// Not serving, not out of the game, not ordered to or sitting in the box.
bool LINECHG_IsAvailable(const Skater* s);
std::int32_t LINECHG_PickFromLineup(int team, int line, int slot);
std::int32_t LINECHG_PickExtraSkater(int line, int team);
int LINECHG_ChooseFourthPair(int team);
void LINECHG_BuildLineTable(int team);
// Mean of the ratings 0, 4, 5, 6 and 8 of the first (0) or second (1) set.
std::int32_t LINECHG_AverageRating(const Skater* s, int set);
// Lines 0..4 of the table; 5 the team's skaters on the ice.
std::int32_t LINECHG_GetLineEnergy(int team, int line);
std::int32_t LINECHG_GetLineRating(int team, int line, int set);
// The line 0..4 the computer sends next.
std::int32_t LINECHG_ChooseNextLine(int team);
// What the line-change menu shows, read without changing the match: the
// line the computer would send next and each line's energy (0..4096), from
// a table built for the current strengths. The team's stored table, which
// the state walk hashes, is left as it was.
struct LineMenuView {
    std::int32_t next = 0;
    std::int32_t energy[5] = {};
};
LineMenuView LINECHG_PeekLines(int team);
// Puts the line (special teams only lines 0 and 1) into the coach and, while
// the clock runs, onto the ice; announce resets the shift and tells the
// presentation.
void LINECHG_SetLine(int team, std::int32_t line, int announce = 0);
// Pulls the goalie for an extra attacker or puts him back. A goalie far out
// of his crease during live play is only asked to come (pending); a second
// toggle then cancels the request.
void LINECHG_ToggleGoaliePulled(int team, int announce);
// The user's line: the starting line of the team's settings word, 0..4.
std::int32_t LINECHG_GetUserLine(int team);
// Energy (0..4096 in each player's record): drained per tick from an actor on
// the ice, recovered per tick on the bench.
void LINECHG_DrainEnergy(CAIObject* actor);
void LINECHG_RecoverEnergy();
void LINECHG_RestoreAllEnergy();
// Percent chance that a resting player recovers nothing more this tick, by
// his ice time: 0, 10, 20 or 30.
std::int32_t LINECHG_GetFatigueChance(const Skater* player);
// Advances the player's tick phase (1, 2, 3, 0) and ice time.
void LINECHG_AdvanceTickPhase(Skater* player);

// The file's state carried from tick to tick (the lines), one block for the
// whole-state walk.
struct StateBlock;
StateBlock LINECHG_State(int index);
