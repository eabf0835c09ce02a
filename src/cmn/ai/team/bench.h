// Benches and penalty boxes during play: seated players held at their seats,
// the doors, the match log and the online position checksum.
#pragma once

#include "lib/platform/math/vector.h"

#include <cstdint>

class CAIObject;
class CAnimCtrl;
struct Skater;

// The scene's six bench and penalty-box doors (0..5): which door is nearest
// a point, and the swing. The simulation only keeps the door's number for the
// swing back, so the answer never changes play. The default has no arena: the
// lookup answers door 0 and nothing swings.
class IArenaDoors {
public:
    virtual ~IArenaDoors() = default;
    virtual int FindDoorAt(const CFVector3&) { return 0; }
    // Opens (1) or closes (0) the door over the given frames (0 at once).
    virtual void SetDoor(int, int, int) {}
};
// Null restores the default.
void DOOR_SetArena(IArenaDoors* doors);
int RENDER_FindDoorAt(const CFVector3& point);
// A door outside 0..5 is ignored.
void RENDER_SetDoor(int door, int open, int frames);

// Door records: group 0 the bench doors, 1 the penalty-box doors; one per
// team in each.
struct DoorRecord {
    std::int32_t state = 0;      // 0 closed, 1 open
    std::int32_t closeTick = -1; // match tick at which it shuts, -1 none
    std::int32_t doorId = 0;     // the render door
};
DoorRecord& DOOR_Get(int group, int team);
void DOORS_Reset();
void DOOR_Open(DoorRecord& door, const Skater* s);
void DOOR_OpenForActor(const Skater* s, int kind); // kind 0 bench, 1 penalty box
void DOORS_Update();
// The six doors shut at once (a restart).
void DOORS_CloseAll();

// The players at their seats after the gaps are closed.
void BENCH_PlaceAll();
// Per tick while play runs: players entered on the ice leave the bench,
// seated players are held at their seats, the box's players walk to theirs.
void BENCH_Update();

// The seated pose (animation 404).
void BENCH_PlaySitDown(CAIObject* actor);
// Out on the ice through the bench door (animation 225), or out of the
// penalty box through its door (animation 227, the box door opening). While
// the walk plays the player is busy and on the bench's path; the bench walk's
// end lets go of the busy flag.
void BENCH_EnterFromBench(Skater* s);
void BENCH_LeavePenaltyBox(Skater* s);
void BENCH_WalkEnd(CAnimCtrl* event);
// Over the boards to the bench (animation 210 for a goalie, 228 for a
// skater): in transit (place 5), busy and on the bench's path until the jump
// ends and seats him, unless play has stopped by then. A jump whose animation
// cannot play is over at once.
void BENCH_JumpBoards(CAIObject* actor);
// The jump's first ten frames: turning towards the bench and drawn to the
// board line; the animation moves him after that.
void BENCH_JumpMotion(CAIObject* actor);
void BENCH_JumpEnd(CAnimCtrl* event);

// The match log; each refuses an entry once 256 are stored (false).
bool MATCHLOG_AddGoal(std::int32_t seconds, int v1, int v2, int v3, int v4, int v5, int kind);
bool MATCHLOG_AddPenalty(std::int32_t seconds, int v1, int v2, int v3, int code,
                         std::uint32_t flags);
bool MATCHLOG_AddMarker(int value, std::uint16_t byteValue);

// The position checksum of online games: -1 unless armed and the game is in
// a state that counts (3..5).
void SYNC_ArmPositionChecksum(bool on);
std::int32_t SYNC_PositionChecksum();

// The file's state carried from tick to tick (the doors and the checksum flag), 2 blocks for the
// whole-state walk.
struct StateBlock;
StateBlock DOORS_State(int index);
